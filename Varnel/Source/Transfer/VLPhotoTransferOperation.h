#pragma once

// Builds the preview of a copy, import, merge or rebuild: reads the source
// snapshots and the destination snapshot, then creates inside the
// destination snapshot only the photos, events, keywords, faces, places (and,
// with the album steps, albums) that the task would add to the destination
// library. It never touches iPhoto or a real library: the commit later
// applies the destination snapshot's inserted objects, so what is mapped or
// dropped here is what the library receives.
//
// Run (performOperationWithError(), on the task's worker thread):
//   1. info line "Photo transfer settings: %@" (localizedSettingsDescription());
//   2. loadArchives(): the sources in their order, then the destination, each
//      with an equal share of the "loadArchives" segment; the first read
//      error or cancellation ends the run before any content step;
//   3. transferArchiveContent(), with the destination's object caching off
//      (on again afterwards, also after an error): processDuplicates(),
//      transferPhotos(), transferEvents(), then the album hooks
//      transferAlbums(), updateFlaggedAlbum(), updateSmartAlbums(), each only
//      while no error has come back.
//
// Per-item failures (a group, a photo) go through ZROperation::logError():
// with a task log they are written, counted by the log and the step goes on;
// a cancellation, or any error without a task log, ends the step and the run.
// Cancellation is checked between snapshot loads, after each duplicate group,
// after each copied photo and after each top-level album.
//
// New objects get the destination's temporary identifiers (-1, -2, ... shared
// by photos, events, named faces and places); a new photo keeps its source
// photo's id in originalID. The maps below are the only record of which
// source object became which destination object; the album steps and the
// version forms read them.
//
// Albums come last (VLPhotoTransferOperationAlbums.cpp): copied or combined
// albums, folders and smart albums, then the destination's flagged album and
// its own smart albums. The version forms (photoTransferOperationForSourceArchives():
// VLPhotoTransferVersion8Operation or VLPhotoTransferVersion9Operation, as the
// version table names under "photoTransferClassName" for the installed iPhoto)
// answer the smart-album capability questions; the version-9 form also gives
// the predicate of text conditions.
//
// Options are set before the run (any thread); the maps, the statistics'
// counting and the snapshots are used by the worker thread alone while it
// runs. Held as std::shared_ptr (make_shared).

#include "Varnel/Source/Catalogue/VLOperation.h"
#include "Varnel/Source/VLManagedObject/VLFilterPredicateDelegate.h"

#include "Platform/Foundation/Class.h"

#include <QtCore/QHash>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class VLAlbum;
class VLArchive;
class VLDuplicateAnalysis;
class VLDuplicateGroup;
class VLEvent;
class VLKeyword;
class VLNamedFace;
class VLPhoto;
class VLPlace;
class VLTransferStats;
class VLVersionHelper;
class ZRVersionNumber;

namespace platform {
class ManagedObject;
} // namespace platform

class VLPhotoTransferOperation;

// The segments of the preview's progress and their costs (of 100).
extern const QString VLPhotoTransferSegmentLoadArchives;      // "loadArchives" 25
extern const QString VLPhotoTransferSegmentProcessDuplicates; // "processDuplicates" 20
extern const QString VLPhotoTransferSegmentTransferPhotos;    // "transferPhotos" 40
extern const QString VLPhotoTransferSegmentTransferEvents;    // "transferEvents" 10
extern const QString VLPhotoTransferSegmentTransferAlbums;    // "transferAlbums" 5

// A photo could not be transferred (the cause is its underlying error).
inline constexpr std::int64_t VLPhotoTransferPhotoError = 1602;
// A smart album this form cannot copy.
inline constexpr std::int64_t VLPhotoTransferUnsupportedSmartAlbumError = 1003;
// A smart album's text condition could not be searched (the cause is its
// underlying error).
inline constexpr std::int64_t VLPhotoTransferSmartAlbumPredicateError = 1608;

// Registers the transfer operation and its version forms, so that the version
// table's class names find them.
void registerPhotoTransferClasses();

// The class side of the transfer operations: made by the name the version
// table gives.
class VLPhotoTransferOperationClass : public platform::Class
{
public:
    using Maker = std::function<std::shared_ptr<VLPhotoTransferOperation>(
        const std::vector<std::shared_ptr<VLArchive>>&, const std::shared_ptr<VLArchive>&,
        const std::shared_ptr<VLDuplicateAnalysis>&)>;
    VLPhotoTransferOperationClass(const platform::ClassDescription& description, Maker maker);
    // Null for a class without maker.
    std::shared_ptr<VLPhotoTransferOperation> makeOperation(
        const std::vector<std::shared_ptr<VLArchive>>& sourceArchives,
        const std::shared_ptr<VLArchive>& destinationArchive,
        const std::shared_ptr<VLDuplicateAnalysis>& duplicateAnalysis) const;

private:
    Maker m_maker;
};

class VLPhotoTransferOperation : public VLOperation, public VLFilterPredicateDelegate
{
    PLATFORM_OBJECT_WITH_CLASS(VLPhotoTransferOperation, VLOperation, VLPhotoTransferOperationClass)

public:
    using ArchiveList = std::vector<std::shared_ptr<VLArchive>>;

    // A new operation of the class the version table names
    // ("photoTransferClassName") for iPhoto libraries and the installed
    // iPhoto's version (not the destination's); null when the table has no
    // such value or names no class linked in.
    static std::shared_ptr<VLPhotoTransferOperation> photoTransferOperationForSourceArchives(
        const ArchiveList& sourceArchives, const std::shared_ptr<VLArchive>& destinationArchive,
        const std::shared_ptr<VLDuplicateAnalysis>& duplicateAnalysis);
    // The same with a given table and installed version.
    static std::shared_ptr<VLPhotoTransferOperation> photoTransferOperationForSourceArchives(
        const ArchiveList& sourceArchives, const std::shared_ptr<VLArchive>& destinationArchive,
        const std::shared_ptr<VLDuplicateAnalysis>& duplicateAnalysis, const VLVersionHelper& versionHelper,
        const std::shared_ptr<ZRVersionNumber>& installedVersion);

    // Empty maps, new statistics, every option false, the title "Building
    // Preview", percent complete known, no operation lock.
    VLPhotoTransferOperation(ArchiveList sourceArchives, std::shared_ptr<VLArchive> destinationArchive,
                             std::shared_ptr<VLDuplicateAnalysis> duplicateAnalysis);
    ~VLPhotoTransferOperation() override;

    // ---- snapshots, analysis, statistics

    const ArchiveList& sourceArchives() const { return m_sourceArchives; }
    void setSourceArchives(const ArchiveList& sourceArchives) { m_sourceArchives = sourceArchives; }
    std::shared_ptr<VLArchive> destinationArchive() const { return m_destinationArchive; }
    void setDestinationArchive(const std::shared_ptr<VLArchive>& archive) { m_destinationArchive = archive; }
    // Null when duplicates are not eliminated. Read only.
    std::shared_ptr<VLDuplicateAnalysis> duplicateAnalysis() const { return m_duplicateAnalysis; }
    std::shared_ptr<VLTransferStats> transferStats() const { return m_transferStats; }
    void setTransferStats(const std::shared_ptr<VLTransferStats>& transferStats) { m_transferStats = transferStats; }

    // ---- options (false on creation)

    // Copy detected faces and named faces with each photo.
    bool copyFaces() const { return m_copyFaces; }
    void setCopyFaces(bool copy) { m_copyFaces = copy; }
    // Copy the places of each photo.
    bool copyPlaces() const { return m_copyPlaces; }
    void setCopyPlaces(bool copy) { m_copyPlaces = copy; }
    // Merge a source album into a destination album of the same path (albums).
    bool combineAlbumContents() const { return m_combineAlbumContents; }
    void setCombineAlbumContents(bool combine) { m_combineAlbumContents = combine; }
    // Also copy the flagged, last-months and last-import albums (albums).
    bool copySpecialAlbums() const { return m_copySpecialAlbums; }
    void setCopySpecialAlbums(bool copy) { m_copySpecialAlbums = copy; }
    // Also copy the library album (albums).
    bool copyLibraryAlbum() const { return m_copyLibraryAlbum; }
    void setCopyLibraryAlbum(bool copy) { m_copyLibraryAlbum = copy; }
    // Name copies of special albums "<name> (<library>)" (albums).
    bool addLibraryNameToSpecialAlbums() const { return m_addLibraryNameToSpecialAlbums; }
    void setAddLibraryNameToSpecialAlbums(bool add) { m_addLibraryNameToSpecialAlbums = add; }
    // Also copy photos in the source's trash (and the trash album); their
    // copies are visible.
    bool copyPhotosInTrash() const { return m_copyPhotosInTrash; }
    void setCopyPhotosInTrash(bool copy) { m_copyPhotosInTrash = copy; }

    // The name of a log the operation makes for itself; the task framework's
    // name while none is set.
    QString logFileTaskName() const override;
    void setLogFileTaskName(const QString& name);

    // ---- maps (worker thread while running). A lookup of an unmapped object
    // is null; mapping again replaces the entry.

    // By keyword name; only keywords this run created.
    VLKeyword* destinationKeywordForSourceKeyword(VLKeyword* sourceKeyword) const;
    void mapSourceKeyword(VLKeyword* sourceKeyword, VLKeyword* destinationKeyword);
    // By source object identity (unique across snapshots).
    VLPhoto* destinationPhotoForSourcePhoto(VLPhoto* sourcePhoto) const;
    void mapSourcePhoto(VLPhoto* sourcePhoto, VLPhoto* destinationPhoto);
    VLAlbum* destinationAlbumForSourceAlbum(VLAlbum* sourceAlbum) const;
    void mapSourceAlbum(VLAlbum* sourceAlbum, VLAlbum* destinationAlbum);
    VLPlace* destinationPlaceForSourcePlace(VLPlace* sourcePlace) const;
    void mapSourcePlace(VLPlace* sourcePlace, VLPlace* destinationPlace);
    // Source photos this run copied (not those only mapped onto an existing
    // destination photo).
    bool isTransferredSourcePhoto(VLPhoto* sourcePhoto) const;
    void addTransferredSourcePhoto(VLPhoto* sourcePhoto);

    // ---- settings

    // "source libraries = ..., destination library = ..., copy faces = ...,
    // copy places = ..., combine album contents = ..." and, when any
    // qualifies, "photo attributes copied = (...)".
    QString localizedSettingsDescription() const;
    // The user default "preservePhoto<Attribute>" (first letter upper-cased);
    // none when it has no value.
    std::optional<bool> shouldPreservePhotoAttribute(const QString& attribute) const;
    // The version table's "supportedPhotoAttributes" for the installed iPhoto.
    QStringList supportedPhotoAttributes() const;
    // The destination photo entity's copyable attributes less those whose
    // preservation setting is false, or true for an attribute the installed
    // iPhoto does not support ("flagged" counts as supported wherever the
    // destination has a flagged album). Computed once per run.
    const QSet<QString>& photoAttributesToBeCopied();

    // ---- capabilities the version forms answer (base: true, true, null)

    virtual bool doesSupportCopyingSmartAlbumFromLibraryWithVersion(const ZRVersionNumber* version) const;
    virtual bool doesSupportSmartAlbumFaceFilters() const;
    platform::PredicatePtr customPredicateForFilter(VLFilter* filter) override;

    // ---- running

    platform::Value performOperationWithError(platform::ErrorPtr* error) override;

    // ---- steps (worker thread)

    platform::ErrorPtr loadArchives();
    platform::ErrorPtr transferArchiveContent();
    platform::ErrorPtr processDuplicates();
    platform::ErrorPtr processDuplicateGroup(VLDuplicateGroup& group);
    // The target takes over the chosen photo's images, copyable attributes
    // (its id stays) and keywords.
    platform::ErrorPtr replaceDataOfPhoto(VLPhoto& target, VLPhoto& chosen);

    platform::ErrorPtr transferPhotos();
    // A new destination photo for the source photo, or null with the error
    // 1602 around the cause (or a cancellation, unwrapped).
    VLPhoto* transferSourcePhoto(VLPhoto& sourcePhoto, VLArchive& destination, platform::ErrorPtr* error);
    // The destination's library album ('aral') holds every destination photo
    // shown in the library, in store order.
    platform::ErrorPtr updateDestinationLibraryAlbum();
    // The album (when there is one) holds every destination photo whose
    // boolean `key` is YES, in store order; the fetch's error otherwise.
    platform::ErrorPtr setDestinationAlbumPhotosWithTrueValueForKey(VLAlbum* album, const QString& key);
    platform::ErrorPtr transferKeywordsFromPhoto(VLPhoto& sourcePhoto, VLPhoto& destinationPhoto);
    VLKeyword* transferSourceKeyword(VLKeyword& sourceKeyword, VLArchive& destination, platform::ErrorPtr* error);
    platform::ErrorPtr transferFacesFromPhoto(VLPhoto& sourcePhoto, VLPhoto& destinationPhoto);
    VLNamedFace* destinationNamedFaceForSourceNamedFace(VLNamedFace* sourceNamedFace);
    // `source` and `destination` are both photos or both events.
    platform::ErrorPtr transferPlacesFromObject(platform::ManagedObject& source, platform::ManagedObject& destination);
    VLPlace* transferPlace(VLPlace& sourcePlace, VLArchive& destination);
    platform::ErrorPtr transferEvents();
    VLEvent* transferEvent(VLEvent& sourceEvent, VLArchive& destination, platform::ErrorPtr* error);

    // ---- albums (VLPhotoTransferOperationAlbums.cpp)

    // The top-level albums of every source, group by group (0, 1, 4 to 9),
    // each with its children; published albums, slideshows and books are
    // skipped with a line of their own, the trash unless trashed photos are
    // copied. Cancellation is checked after each top-level album.
    virtual platform::ErrorPtr transferAlbums();
    // Albums, folders, smart albums and the trash; the library album only
    // with copyLibraryAlbum(), the flagged, last-months and last-import
    // albums only with copySpecialAlbums().
    bool shouldCopyAlbum(VLAlbum& sourceAlbum) const;
    // The source's name; "<name> (<library>)" for albums other than regular
    // and smart albums and folders when addLibraryNameToSpecialAlbums() is set.
    QString destinationAlbumNameForSourceAlbum(VLAlbum& sourceAlbum) const;
    // The album (and, below it, its children) in the destination: a new copy,
    // or with combineAlbumContents() the destination album of the same path,
    // type and another origin. Null for an album not copied (no error), or
    // for a smart album that may not be copied (its error). The error has
    // been through logError().
    VLAlbum* transferAlbum(VLAlbum& sourceAlbum, VLArchive& destination, platform::ErrorPtr* error);
    // Error 1003 when this form cannot copy the smart album: its library's
    // version, or a top-level place condition (always) or face condition
    // (when face conditions are not supported); the last offending condition wins.
    platform::ErrorPtr performChecksForSmartAlbum(VLAlbum& sourceAlbum);
    bool shouldCopySmartAlbum(VLAlbum& sourceAlbum, const ZRVersionNumber* version, platform::ErrorPtr* error);
    // The destination's flagged album holds every flagged destination photo.
    virtual platform::ErrorPtr updateFlaggedAlbum();
    // Recomputes, in id order, every smart album of the destination that this
    // run did not make and that has a condition, with this operation as the
    // conditions' delegate, over one fetch of the destination's photos. A
    // failed fetch leaves the albums as they were and is logged (returned
    // without a task log).
    virtual platform::ErrorPtr updateSmartAlbums();

protected:
    // Sets the five segments' costs (the base's are not added).
    void calculateSegmentCosts() override;

    // The installed iPhoto's value of a version-table key for iPhoto libraries.
    static platform::Value versionInfoValueForKey(const QString& key);

private:
    // Source folders being copied, from the top album down: a folder met again
    // (a loop of parents in damaged data) is not entered a second time.
    std::vector<VLAlbum*> m_albumsBeingTransferred;

    // The destination snapshot's library version; the installed iPhoto's for
    // a library still to be made.
    std::shared_ptr<ZRVersionNumber> destinationVersion() const;

    // Whether the path lies inside the destination library's folder, links
    // and ".." resolved on both sides.
    bool isInsideDestinationLibrary(const QString& path);
    platform::ErrorPtr photoTransferError(VLPhoto& sourcePhoto, const platform::ErrorPtr& cause) const;

    ArchiveList m_sourceArchives;
    std::shared_ptr<VLArchive> m_destinationArchive;
    const std::shared_ptr<VLDuplicateAnalysis> m_duplicateAnalysis;
    std::shared_ptr<VLTransferStats> m_transferStats;

    std::atomic<bool> m_copyFaces{false};
    std::atomic<bool> m_copyPlaces{false};
    std::atomic<bool> m_combineAlbumContents{false};
    std::atomic<bool> m_copySpecialAlbums{false};
    std::atomic<bool> m_copyLibraryAlbum{false};
    std::atomic<bool> m_addLibraryNameToSpecialAlbums{false};
    std::atomic<bool> m_copyPhotosInTrash{false};
    mutable std::mutex m_logFileTaskNameMutex;
    QString m_logFileTaskName;

    QHash<QString, VLKeyword*> m_keywordMap;
    std::unordered_map<const VLPhoto*, VLPhoto*> m_photoMap;
    std::unordered_map<const VLAlbum*, VLAlbum*> m_albumMap;
    std::unordered_map<const VLPlace*, VLPlace*> m_placeMap;
    std::optional<QHash<QString, VLNamedFace*>> m_destinationNamedFacesByName;
    std::optional<QSet<QString>> m_photoAttributesToBeCopied;
    std::unordered_set<const VLPhoto*> m_transferredSourcePhotoIDs;
    // Resolved paths for the inside-the-destination test, made on first use.
    QString m_destinationCanonicalPath;
    QHash<QString, QString> m_canonicalFolders;
};
