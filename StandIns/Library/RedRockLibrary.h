#pragma once

// An iPhoto 9 or Aperture 3 library as the stand-ins own it: Library.apdb
// with Properties.apdb, ImageProxies.apdb and (where the version has it)
// History.apdb attached to one connection, so that each operation is one
// SQLite transaction over all of them; Masters, Previews and Thumbnails
// beside them.
//
//     platform::ErrorPtr error;
//     RedRockLibrary::create(path, {LibraryFormat::IPhoto9, "9.4.3"}, &error);
//     auto library = RedRockLibrary::open(path, {LibraryFormat::IPhoto9, "9.4.3"}, &error);
//     auto keyword = library->findOrAddKeyword("Beach", &error);
//
// Open refuses (with a LibraryErrorDomain error): a library of another format
// than the version it is opened for (it never upgrades one), a folder
// without the databases, a database that fails its check (never repaired), a
// folder or database it cannot write, and a library whose "iPhotoLock.data"
// another process holds. It keeps that lock until the object goes, and
// journal_mode=DELETE on every database: libraries are copied as plain
// files, and a write-ahead log beside a database would be lost by a copy.
// The databases are written through a VFS that never waits for the disk
// (UnsyncedSqliteVfs.h), with synchronous=NORMAL: a killed stand-in (what a
// peer meets and the kill tests check) leaves every database as before or
// after a change, also one that spans several of them, since the system
// keeps what was handed to it; only a crash of the machine itself could leave
// one half written. Waiting for the disk took 5 to 25 ms a change on a busy
// machine, more than every command of the plug-in may take.
//
// An iPhoto library's AlbumData.xml, and before 9.4 its
// iLifeShared/AlbumData2.xml, are rewritten after changes as the application
// did (see AlbumDataRewriter and writeRedRockAlbumData).
//
// Imports keep a small journal in the library's "Import" folder while their
// files move into Masters; opening removes the files of an import that never
// committed, so the database never names a file that is not in place and
// Masters holds no file the database does not name.
//
// Identifiers come from the library's own counters (RKAdminData
// "nextModelId" where the table has a row for it, else the highest plus one),
// so rows that Varnel writes later never collide with the stand-in's.

#include "StandIns/Library/StandInLibrary.h"

#include <memory>

namespace standin {

struct RedRockLayout;

class RedRockLibrary final : public StandInLibrary
{
public:
    // A new, empty library (see createRedRockLibrary).
    static bool create(const QString& path, const LibraryVersion& version, platform::ErrorPtr* error);
    static std::unique_ptr<RedRockLibrary> open(const QString& path, const LibraryVersion& version,
                                                platform::ErrorPtr* error);
    ~RedRockLibrary() override;

    QString path() const override;
    LibraryVersion version() const override;
    const RedRockLayout& layout() const;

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
    // The photo's edit as its version, master and proxy state keep it.
    std::optional<VersionEdit> versionEdit(Id photo, platform::ErrorPtr* error);
    bool regenerateImages(const std::vector<Id>& photos, RegenerateKind kind, platform::ErrorPtr* error) override;
    bool recordPlaceLookup(Id photo, platform::ErrorPtr* error) override;
    QString eventComment(Id event) const override;
    std::vector<Id> placeLookupRequests() const override;
    std::optional<LibraryContents> readContents(platform::ErrorPtr* error) override;
    bool refreshContents(LibraryContents& contents, platform::ErrorPtr* error) override;
    bool beginChanges(platform::ErrorPtr* error) override;
    bool endChanges(platform::ErrorPtr* error) override;

    // Returns once AlbumData.xml (and before 9.4 iLifeShared/AlbumData2.xml)
    // shows every committed change; at once for Aperture.
    bool flushAlbumData(platform::ErrorPtr* error);

    struct Private;

private:
    RedRockLibrary();

    bool recoverImports(platform::ErrorPtr* error);

    std::unique_ptr<Private> d;
};

} // namespace standin
