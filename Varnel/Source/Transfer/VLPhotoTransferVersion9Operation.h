#pragma once

// The transfer operation for an installed iPhoto 9: copies smart albums only
// from libraries of version 9 or newer, and answers for their text
// conditions itself. iPhoto 9 searches a photo's text in its library's
// properties database (camera and IPTC fields) as well as in the fields the
// snapshot holds, so a text condition is evaluated against the photos whose
// library found the text:
//   - each version-9 source is searched in its own properties database, and
//     the destination photos its matching photos became are collected;
//   - the destination library's own photos are searched in its properties
//     database too (a destination still to be made has none);
//   - a source (or destination library) of another version cannot be
//     searched, so then the condition's own predicate counts as well.
// A failed search is logged as error 1608 and that library contributes
// nothing; the refresh goes on.
//
// Combination: "id IN found" alone while every library could be searched;
// "id IN found OR own" when one could not; a negated condition ("is not",
// "does not contain") is always "NOT (id IN found) AND own", so that a photo
// holding the text in any field stays out.
//
// The databases are opened read-only through VLReaderDatabase (a private copy
// when iPhoto has left a journal or write-ahead log beside them), once per
// run, and closed when the run ends.

#include "Varnel/Source/Transfer/VLPhotoTransferOperation.h"

#include <QtCore/QHash>

#include <memory>

class VLAnyTextFilter;
class VLReaderDatabase;
class ZRSqliteDatabase;

namespace platform {
class ValueSet;
} // namespace platform

class VLPhotoTransferVersion9Operation : public VLPhotoTransferOperation
{
    PLATFORM_OBJECT_WITH_CLASS(VLPhotoTransferVersion9Operation, VLPhotoTransferOperation,
                               VLPhotoTransferOperationClass)

public:
    VLPhotoTransferVersion9Operation(ArchiveList sourceArchives, std::shared_ptr<VLArchive> destinationArchive,
                                     std::shared_ptr<VLDuplicateAnalysis> duplicateAnalysis);
    ~VLPhotoTransferVersion9Operation() override;

    // True for a major version of 9 or higher.
    bool doesSupportCopyingSmartAlbumFromLibraryWithVersion(const ZRVersionNumber* version) const override;
    // The text-search predicate above for an any-text condition; null for others.
    platform::PredicatePtr customPredicateForFilter(VLFilter* filter) override;

    // Runs the transfer, then closes the databases the searches opened.
    platform::Value performOperationWithError(platform::ErrorPtr* error) override;

private:
    // The ids of the photos of the snapshot's library whose stored text holds
    // the condition's text; none and the error 1608 when the search fails.
    std::optional<platform::ValueSet> matchingPhotoIDs(VLAnyTextFilter& filter, VLArchive& archive,
                                                       platform::ErrorPtr* error);
    // The connection to a properties database, opened on first use.
    std::shared_ptr<ZRSqliteDatabase> propertiesDatabase(const QString& path, platform::ErrorPtr* error);
    void closeDatabases();

    std::unique_ptr<VLReaderDatabase> m_databases;
    QHash<QString, std::shared_ptr<ZRSqliteDatabase>> m_connections;
};
