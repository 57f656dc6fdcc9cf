#pragma once

// What RedRockLibrary's sources share: the open connection, the AlbumData
// rewriter and the lookups
// every operation makes inside its transaction.

#include "StandIns/Library/AlbumDataRewriter.h"
#include "StandIns/Library/LibraryLock.h"
#include "StandIns/Library/RedRockLibrary.h"
#include "StandIns/Library/RedRockSchema.h"

#include "Platform/Foundation/SqliteDatabase.h"
#include "Platform/Foundation/SqliteResultSet.h"
#include "Platform/Foundation/SqliteTransaction.h"

#include <atomic>
#include <map>
#include <memory>

namespace standin {

// Fixed uuids of the built-in folders and albums.
inline const QString LibraryFolderUuid = QStringLiteral("LibraryFolder");
inline const QString AllProjectsItemUuid = QStringLiteral("AllProjectsItem");
inline const QString TrashFolderUuid = QStringLiteral("TrashFolder");

// RKFolder.folderType
constexpr int FolderTypeFolder = 1;
constexpr int FolderTypeProject = 2;

struct RedRockLibrary::Private
{
    QString path;
    LibraryVersion version;
    RedRockLayout layout;
    LibraryLock lock;
    std::unique_ptr<platform::SqliteDatabase> database;
    std::vector<Id> placeLookups;
    // iPhoto's AlbumData files, rewritten after changes; none for Aperture.
    std::unique_ptr<AlbumDataRewriter> albumData;
    // Set by each change, cleared once the rewrite after it has brought
    // Database/tmSync.plist and DataModelVersion.plist's counts up to date.
    std::shared_ptr<std::atomic<bool>> libraryFilesStale = std::make_shared<std::atomic<bool>>(false);
    // The attached databases' schema names ("main" first).
    QStringList schemas;
    // What changes since the last read of the contents touched, and the
    // databases' data versions at that read (empty: no read to build on).
    ContentsChange touched;
    std::vector<std::int64_t> readVersions;
    // The open transaction of a batch of changes (beginChanges), if any.
    std::unique_ptr<platform::SqliteTransaction> batch;

    // A change is about to start, and one committed.
    void changing();
    void changed();

    QString databasePath(const char* name) const;
    QString folderPath(const QString& relative) const;

    // The first of `count` new ids of a table, taking RKAdminData's counter
    // for `area` forward when the table has one.
    std::optional<Id> allocateIds(const QString& area, const QString& table, Id count, platform::ErrorPtr* error);

    // One value of the first row; none when there is no row, nullopt on failure.
    std::optional<platform::Value> scalar(const QString& sql, const platform::ValueArray& arguments, platform::ErrorPtr* error);
    bool execute(const QString& sql, const platform::ValueArray& arguments, platform::ErrorPtr* error);

    // The uuid of a photo (RKVersion) that exists; fails with NoSuchObject.
    std::optional<QString> versionUuid(Id photo, platform::ErrorPtr* error);
    // The uuid of the folder an id names: 0 the library folder, else the folder whose implicit album it is.
    std::optional<QString> folderUuidForId(Id folder, platform::ErrorPtr* error);

    struct AlbumRow
    {
        Id id = 0;
        QString uuid;
        int albumType = 0;
        int albumSubclass = 0;
        QString folderUuid;
        QString standsForFolder;  // the RKFolder uuid when this is a folder's implicit album
    };
    std::optional<AlbumRow> album(Id album, platform::ErrorPtr* error);

    // Sort rows: the objects of a container in order, and putting one at an index.
    std::optional<QStringList> containerOrder(const QString& container, platform::ErrorPtr* error);
    bool placeInContainer(const QString& object, const QString& container, int index, platform::ErrorPtr* error);
    std::optional<std::int64_t> nextOrderNumber(const QString& container, platform::ErrorPtr* error);
};

} // namespace standin
