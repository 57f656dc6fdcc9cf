#pragma once

// The task that brings a library's checksum database up to date with the
// library on disk (VLFileListing.h says how): the support request runs it
// before it collects a library's data files, the library-archive task as a
// sub-task with digests for every file outside the image folders. It shows no
// progress messages of its own; it stops at a cancellation between entries,
// as a stopped walk (records kept, nothing pruned).

#include "Varnel/Source/Catalogue/VLOperation.h"
#include "Varnel/Source/Readers/VLFileListing.h"

#include <QtCore/QSet>
#include <QtCore/QString>

#include <memory>

class VLChecksumDatabase;
class VLLibrary;

class VLFileListingOperation : public VLOperation
{
    PLATFORM_OBJECT(VLFileListingOperation, VLOperation)

public:
    VLFileListingOperation();
    explicit VLFileListingOperation(std::shared_ptr<VLLibrary> library);
    ~VLFileListingOperation() override;

    const std::shared_ptr<VLLibrary>& library() const { return m_library; }
    void setLibrary(std::shared_ptr<VLLibrary> library) { m_library = std::move(library); }
    // Made for the library at the start of each run and kept after it.
    const std::shared_ptr<VLChecksumDatabase>& checksumDatabase() const { return m_checksumDatabase; }
    // Without a function no digest is computed.
    const VLFileListing::ShouldCalculateChecksumBlock& shouldCalculateChecksumBlock() const { return m_shouldCalculateChecksumBlock; }
    void setShouldCalculateChecksumBlock(VLFileListing::ShouldCalculateChecksumBlock block) { m_shouldCalculateChecksumBlock = std::move(block); }
    // Absolute paths of folders that are recorded but not entered.
    const QSet<QString>& pathsToSkip() const { return m_pathsToSkip; }
    void setPathsToSkip(const QSet<QString>& paths) { m_pathsToSkip = paths; }

    // Always none; the error is the first one met.
    platform::Value performOperationWithError(platform::ErrorPtr* error) override;

private:
    std::shared_ptr<VLLibrary> m_library;
    std::shared_ptr<VLChecksumDatabase> m_checksumDatabase;
    VLFileListing::ShouldCalculateChecksumBlock m_shouldCalculateChecksumBlock;
    QSet<QString> m_pathsToSkip;
};
