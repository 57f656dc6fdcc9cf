#pragma once

// A library on disk as the stand-ins own it: one operation per change a peer
// asks of the photo application, whatever the library's format. A concrete
// library (RedRockLibrary: iPhoto 9 and Aperture 3) is made by its create()
// or open(), which take the library's lock for as long as the object lives.
//
// Every operation is one whole change: it is applied completely or, when it
// fails (false and *error), not at all; a process killed in the middle leaves
// the library as it was before the operation or as it is after it.
//
// Threads: one thread at a time.

#include "StandIns/Library/LibraryContents.h"
#include "StandIns/Library/StandInLibraryTypes.h"

namespace standin {

class StandInLibrary
{
public:
    virtual ~StandInLibrary();

    virtual QString path() const = 0;
    virtual LibraryVersion version() const = 0;

    // Imports the image files as one event (or one per capture day). Files
    // that are missing, unreadable or no images are skipped and reported; the
    // rest land in the library. Abandoned through `progress`: nothing is
    // imported, *error says Cancelled.
    virtual std::optional<ImportResult> importFiles(const ImportRequest& request, const ImportProgress& progress,
                                                    platform::ErrorPtr* error) = 0;

    // The keyword of that name (compared exactly), made when missing.
    virtual std::optional<Id> findOrAddKeyword(const QString& name, platform::ErrorPtr* error) = 0;
    // Assigns every keyword to every photo (keywords a photo has stay).
    virtual bool assignKeywords(const std::vector<Id>& keywords, const std::vector<Id>& photos,
                                platform::ErrorPtr* error) = 0;

    // A new album, folder or smart album (with its archived conditions) at the
    // top level, after the albums there. Answers its id.
    virtual std::optional<Id> createAlbum(const QString& name, AlbumKind kind, const QByteArray& conditions,
                                          platform::ErrorPtr* error) = 0;
    // A new album placed where the application adds it, in one operation.
    virtual std::optional<Id> addAlbum(const NewAlbum& album, platform::ErrorPtr* error) = 0;
    // Puts an album (or folder) into a folder (0: the top level) at `index`
    // among its contents (past the end, or negative: last).
    virtual bool moveAlbum(Id album, Id folder, int index, platform::ErrorPtr* error) = 0;
    // Appends the photos that are not in the album yet, in the order given.
    virtual bool addPhotosToAlbum(Id album, const std::vector<Id>& photos, platform::ErrorPtr* error) = 0;
    virtual bool removeAllPhotosFromAlbum(Id album, platform::ErrorPtr* error) = 0;
    // The order the album shows its photos in (the photo application's sort codes).
    virtual bool setAlbumSortOrder(Id album, int order, platform::ErrorPtr* error) = 0;
    virtual bool setAlbumAnnotation(Id album, const QString& annotation, platform::ErrorPtr* error) = 0;

    virtual bool movePhotosToTrash(const std::vector<Id>& photos, platform::ErrorPtr* error) = 0;
    virtual bool changePhoto(Id photo, const PhotoChanges& changes, platform::ErrorPtr* error) = 0;
    virtual bool changeEvent(Id event, const EventChanges& changes, platform::ErrorPtr* error) = 0;
    virtual bool recordEditedVersion(Id photo, const EditedVersion& edit, platform::ErrorPtr* error) = 0;
    virtual bool regenerateImages(const std::vector<Id>& photos, RegenerateKind kind, platform::ErrorPtr* error) = 0;
    // Notes that the photo's place was asked to be looked up from its coordinates.
    virtual bool recordPlaceLookup(Id photo, platform::ErrorPtr* error) = 0;

    // What the library holds that no database of its keeps: event comments and
    // place-lookup requests of this session (no reader reads either).
    virtual QString eventComment(Id event) const = 0;

    // The operations from beginChanges() to endChanges() are written in one
    // transaction, committed by endChanges(): each still applies whole or not
    // at all, and a process killed before the commit leaves the library as
    // before the first of them. Reads in between see them. Imports are never
    // made in between. A failed commit writes none of them. By default each
    // operation commits on its own.
    virtual bool beginChanges(platform::ErrorPtr* error);
    virtual bool endChanges(platform::ErrorPtr* error);

    // Everything the library holds, as one state of its databases.
    virtual std::optional<LibraryContents> readContents(platform::ErrorPtr* error) = 0;
    // Brings `contents`, as this object last read or refreshed them, up to
    // date: reads again only what the changes made through this object since
    // touched, and everything when another connection (another process)
    // changed the library meanwhile. Afterwards `contents` equal what
    // readContents() answers. On failure they are left to a full read.
    virtual bool refreshContents(LibraryContents& contents, platform::ErrorPtr* error);
    virtual std::vector<Id> placeLookupRequests() const = 0;
};

} // namespace standin
