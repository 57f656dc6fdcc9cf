#pragma once

// An iPhoto 8 library as the stand-ins own it: iPhotoMain.db with
// iPhotoAux.db attached to one connection, so that each operation is one
// SQLite transaction over both; Originals, Modified and Data beside them;
// AlbumData.xml and AlbumData2.xml rewritten after changes as the
// application did (see AlbumDataRewriter).
//
//     platform::ErrorPtr error;
//     IPhoto8Library::create(path, {LibraryFormat::IPhoto8, "8.1.2"}, &error);
//     auto library = IPhoto8Library::open(path, {LibraryFormat::IPhoto8, "8.1.2"}, &error);
//
// The library album (999000) lists every photo out of the trash, the
// flagged album (999035) the flagged ones and the last-import album (999001)
// the last import's, as rows of AlbumsPhotosJoin; a photo in the trash is
// invisible (isVisible 0), a hidden one isUserHidden. Every photo names a
// roll (SqEvent).
//
// Open refuses as RedRockLibrary::open does: another format or version, a
// folder without the databases, a damaged or unwritable database, and a
// library whose lock another process holds. Imports keep the journal of
// RedRockLibrary's imports in the library's "Import" folder. Both databases
// are written as RedRockLibrary.h says: a killed stand-in leaves them as
// before or after a change, also one that writes both; only a crash of the
// machine itself could leave them half written. These are the stand-in's
// libraries, never a user's.
//
// Identifiers are the highest of their table plus one; built-in albums keep
// their fixed ids, and new albums take ids below them.

#include "StandIns/Library/StandInLibrary.h"

#include <memory>

namespace standin {

class IPhoto8Library final : public StandInLibrary
{
public:
    static bool create(const QString& path, const LibraryVersion& version, platform::ErrorPtr* error);
    static std::unique_ptr<IPhoto8Library> open(const QString& path, const LibraryVersion& version,
                                                platform::ErrorPtr* error);
    // Writes AlbumData.xml once more if a change is still waiting, then closes.
    ~IPhoto8Library() override;

    QString path() const override;
    LibraryVersion version() const override;

    std::optional<ImportResult> importFiles(const ImportRequest& request, const ImportProgress& progress,
                                            platform::ErrorPtr* error) override;
    std::optional<Id> findOrAddKeyword(const QString& name, platform::ErrorPtr* error) override;
    bool assignKeywords(const std::vector<Id>& keywords, const std::vector<Id>& photos, platform::ErrorPtr* error) override;
    std::optional<Id> createAlbum(const QString& name, AlbumKind kind, const QByteArray& conditions,
                                  platform::ErrorPtr* error) override;
    std::optional<Id> addAlbum(const NewAlbum& album, platform::ErrorPtr* error) override;
    bool moveAlbum(Id album, Id folder, int index, platform::ErrorPtr* error) override;
    bool addPhotosToAlbum(Id album, const std::vector<Id>& photos, platform::ErrorPtr* error) override;
    bool removeAllPhotosFromAlbum(Id album, platform::ErrorPtr* error) override;
    bool setAlbumSortOrder(Id album, int order, platform::ErrorPtr* error) override;
    bool setAlbumAnnotation(Id album, const QString& annotation, platform::ErrorPtr* error) override;
    bool movePhotosToTrash(const std::vector<Id>& photos, platform::ErrorPtr* error) override;
    bool changePhoto(Id photo, const PhotoChanges& changes, platform::ErrorPtr* error) override;
    bool changeEvent(Id event, const EventChanges& changes, platform::ErrorPtr* error) override;
    bool recordEditedVersion(Id photo, const EditedVersion& edit, platform::ErrorPtr* error) override;
    bool regenerateImages(const std::vector<Id>& photos, RegenerateKind kind, platform::ErrorPtr* error) override;
    bool recordPlaceLookup(Id photo, platform::ErrorPtr* error) override;
    QString eventComment(Id event) const override;
    std::vector<Id> placeLookupRequests() const override;
    std::optional<LibraryContents> readContents(platform::ErrorPtr* error) override;
    bool refreshContents(LibraryContents& contents, platform::ErrorPtr* error) override;
    bool beginChanges(platform::ErrorPtr* error) override;
    bool endChanges(platform::ErrorPtr* error) override;

    // Writes AlbumData.xml (and AlbumData2.xml) now if a change waits for it.
    bool flushAlbumData(platform::ErrorPtr* error);

    struct Private;

private:
    IPhoto8Library();

    bool recoverImports(platform::ErrorPtr* error);

    std::unique_ptr<Private> d;
};

} // namespace standin
