#pragma once

// What IPhoto8Library's sources share: the open connection, the AlbumData
// rewriter and the lookups every operation makes inside its transaction.

#include "StandIns/Library/AlbumDataRewriter.h"
#include "StandIns/Library/IPhoto8Library.h"
#include "StandIns/Library/IPhoto8Schema.h"
#include "StandIns/Library/LibraryLock.h"

#include "Platform/Foundation/SqliteDatabase.h"
#include "Platform/Foundation/SqliteResultSet.h"
#include "Platform/Foundation/SqliteTransaction.h"

namespace standin {

struct IPhoto8Library::Private
{
    QString path;
    LibraryVersion version;
    LibraryLock lock;
    std::unique_ptr<platform::SqliteDatabase> database;  // iPhotoMain.db, iPhotoAux.db attached as "Aux"
    std::unique_ptr<AlbumDataRewriter> albumData;
    std::vector<Id> placeLookups;
    // What changes since the last read of the contents touched, and the
    // databases' data versions at that read (empty: no read to build on).
    ContentsChange touched;
    std::vector<std::int64_t> readVersions;
    // The open transaction of a batch of changes (beginChanges), if any.
    std::unique_ptr<platform::SqliteTransaction> batch;

    QString filePath(const QString& relative) const;

    std::optional<platform::Value> scalar(const QString& sql, const platform::ValueArray& arguments, platform::ErrorPtr* error);
    bool execute(const QString& sql, const platform::ValueArray& arguments, platform::ErrorPtr* error);
    // The highest key of the table (below `below` when given) plus one.
    std::optional<Id> nextKey(const char* table, platform::ErrorPtr* error, Id below = 0);
    // Fails with NoSuchObject unless the photo exists.
    bool requirePhoto(Id photo, platform::ErrorPtr* error);
    // Adds the photo to the album's end unless it is there already.
    bool appendToAlbum(Id album, Id photo, platform::ErrorPtr* error);

    struct AlbumRow
    {
        Id id = 0;
        QString className;
        Id parent = 0;
        QByteArray attributes;
    };
    std::optional<AlbumRow> album(Id album, platform::ErrorPtr* error);

    // Called before each write (a running rewrite of AlbumData.xml is
    // abandoned) and after each committed change (a rewrite follows).
    void changing();
    void changed();
};

namespace iphoto8library {

platform::Value integer(std::int64_t value);
platform::Value textOrNull(const QString& text);
platform::ErrorPtr noSuchObject(const char* kind, Id id);
platform::ErrorPtr invalid(const QString& what);
// Seconds since 2001 of now, as iPhoto 8 keeps its change dates.
platform::Value now();
// The application's four-character type code of an image file, by its extension ('????' when unknown).
std::int64_t imageFormatCode(const QString& path);

} // namespace iphoto8library

} // namespace standin
