#pragma once

// The reader of iPhoto 8 libraries: fills a snapshot from iPhotoMain.db,
// iPhotoAux.db and face.db (and AlbumData2.xml for a few albums), handing
// every row to the reader toolkit (VLArchiveLoadOperation's toolkit block).
//
// Order of calls (the staged read of VLArchiveLoadOperation):
//   archiveWillLoad()  opens the three databases read-only through
//                      VLReaderDatabase (a database that SQLite could read only
//                      by writing beside it is read from a private copy; the
//                      library never changes), prepares the image-file and
//                      detected-face statements, picks the event order from
//                      SqGlobals and the photo batch size from the photo count;
//   loadKeywords()     SqKeyword, then KeywordsPhotosJoin (an IN list for a
//                      restriction of 1 to 1000 photos);
//   loadNamedFaces()   face_name rows with a name;
//   loadPlaces(), loadUserPlaces()  SqPlace with SqPlaceName; SqUserPlace as
//                      places 268435456 + primaryKey with an oval boundary;
//   loadPhotos()       SqPhotoInfo with its event, image files, keywords,
//                      places, faces and flag, then SqPhotoInfoEdit;
//   loadEvents()       SqEvent with the photos of each;
//   loadAlbums()       SqAlbum rows, their photo lists and smart-album
//                      conditions, then the Last Months album;
//   archiveDidLoad() / cleanupAfterCaughtException()  close everything.
//
// Each table's columns are learned once per read (VLReaderTableColumns) and
// only those present are selected: a column the model wants that a table
// lacks reads as no value, with one line in the task log; only a missing
// identifying column (keys, join keys) fails the read.
//
// Every value comes from the column the snapshot model names for its key
// (valueForProperty()), through the value transformer the model names, so the
// version 8 commit writes back through the same names.
//
// Choices of this reader where the library's data is damaged:
//   - a photo whose event has no SqEvent row is read (LEFT JOIN) with its
//     event id and belongs to no event; the task log counts such photos;
//   - keys, parents and sibling orders are 64-bit; a row whose primary key is
//     NULL, of another type or not positive is skipped with an information
//     line; other values of the wrong type read as no value;
//   - an image file whose library-relative path (relativePath, or aliasPath
//     of a referenced file) would leave the library folder, or a referenced
//     original whose path holds ".." or NUL, is left out with an information
//     line; the photo keeps its other files;
//   - undecodable smart-album conditions give their error to the task log
//     and leave that album without conditions;
//   - edit data reaches every photo read, also those of batches already
//     saved and released by the periodic flush.
//
// One read on one thread; the databases and statements belong to it.

#include "Varnel/Source/Readers/VLArchiveLoadOperation.h"

#include "Platform/Foundation/Date.h"

#include <QtCore/QDir>
#include <QtCore/QSet>

#include <functional>
#include <memory>
#include <optional>

namespace platform {
class EntityDescription;
class SqliteDatabase;
class SqliteResultSet;
class SqliteStatement;
class ValueTransformer;
} // namespace platform

namespace vlsqliteloadoperation {
class ColumnLookup;
struct KeyedRows;
}

class VLAlbum;
class VLReaderDatabase;
class VLReaderTableColumns;
class VLSmartAlbum;
class ZRSqliteDatabase;

// The reading rule: the value of the column that the entity's model names for
// `key` ("sqlColumnName") in the current row, none for NULL or when the model
// names no column (or the row has no such column), or when the value is of
// another kind than the attribute holds (text for a number, ...); then, when
// the model names a value transformer ("sqlValueTransformerName") that
// exists, that transformer's value of it (also of none; none when the
// transformer refuses the value). `dayDates`, when given, reads the day dates
// ("VLDate-days2000") in place of the shared transformer of that name.
platform::Value valueForProperty(const platform::EntityDescription& entity, const QString& key,
                                 const platform::SqliteResultSet& results,
                                 const platform::ValueTransformer* dayDates = nullptr);
// The same, with the row's columns looked up through `columns`.
platform::Value valueForProperty(const platform::EntityDescription& entity, const QString& key,
                                 const vlsqliteloadoperation::ColumnLookup& columns,
                                 const platform::ValueTransformer* dayDates = nullptr);

class VLSQLiteLoadOperation : public VLArchiveLoadOperation
{
    PLATFORM_OBJECT_WITH_CLASS(VLSQLiteLoadOperation, VLArchiveLoadOperation, VLArchiveLoadOperationClass)

public:
    // Place ids of user places: their primaryKey plus this (bit 28).
    static constexpr std::int64_t UserPlaceIDOffset = 268435456;
    // The flagged album's id.
    static constexpr std::int64_t FlaggedAlbumID = 999035;
    static constexpr std::int64_t LastMonthsAlbumID = 999002;
    // SqFileInfo.format of a file without format ('????'), left out.
    static constexpr std::int64_t UnknownFormat = 1061109567;

    using Clock = std::function<platform::Date()>;

    VLSQLiteLoadOperation();
    ~VLSQLiteLoadOperation() override;

    // 8 when the library has an iPhotoMain.db of more than 8192 bytes and no
    // iPhoto 9 face database (Faces.db); else -1.
    static std::int64_t scoreForLoadingArchive(const std::shared_ptr<VLArchive>& archive);

    // The base copy plus the clock.
    std::shared_ptr<VLArchiveLoadOperation> copyWithZone() const override;

    // "Now" for the Last Months album; the system clock unless set.
    const Clock& clock() const { return m_clock; }
    void setClock(Clock clock) { m_clock = std::move(clock); }

    // ---- stage hooks

    QString albumData2Path() const override;
    platform::ErrorPtr archiveWillLoad() override;
    platform::ErrorPtr loadKeywords() override;
    platform::ErrorPtr loadNamedFaces() override;
    platform::ErrorPtr loadPlaces() override;
    platform::ErrorPtr loadUserPlaces() override;
    platform::ErrorPtr loadPhotos() override;
    platform::ErrorPtr loadEvents() override;
    platform::ErrorPtr loadAlbums() override;
    platform::ErrorPtr archiveDidLoad() override;
    void cleanupAfterCaughtException() override;

    // The detected-face keys: every VLDetectedFace attribute the model names
    // a column for when all detected-face attributes are read, else
    // "faceIndex", "imageKey", "ignore".
    const QStringList& detectedFaceAttributeKeys() const override;

    // ---- the steps (public for the album classes' loaders and the tests)

    void determineEventSortOrder();
    void determinePhotoFlushBatchSize();
    platform::ErrorPtr loadPlaceNamesForPlaceDefaultPlaceNameID(VLPlace* place, std::int64_t defaultPlaceNameID);
    // The keyed archive of one oval (platform::OvalPath) in the rectangle of
    // half-side radius / 25 around (longitude, latitude), narrowed to floats.
    QByteArray boundaryDataForUserPlaceResultSet(const platform::SqliteResultSet& results);
    platform::ErrorPtr loadImageFilesForPhoto(VLPhoto* photo);
    VLDetectedFace* createDetectedFaceWithResultSet(const platform::SqliteResultSet& results);
    platform::ErrorPtr loadDetectedFacesForPhoto(VLPhoto* photo);
    platform::Value photoAttributeForKey(const QString& key, const platform::SqliteResultSet& results);
    platform::ErrorPtr createPhotoWithResultSet(const platform::SqliteResultSet& results);
    QSet<std::int64_t> collectFlaggedPhotoIDs();
    // The album's row of the entity's auxiliary table, positioned on it; null
    // when the entity names none, the table has no row for the album or the
    // query fails (the album's keys then come from its SqAlbum row).
    std::unique_ptr<platform::SqliteResultSet> albumAuxiliaryResultSetForAlbumWithID(
        std::int64_t albumID, const platform::EntityDescription& entity);
    platform::ErrorPtr createLastMonthsAlbum();
    void closeDatabases();

    // Photo lists of an album (a smart album: its conditions, or the list
    // AlbumData2.xml keeps for it) and a smart album's archived conditions.
    platform::ErrorPtr loadPhotosFromSQLiteLoadOperation(VLAlbum* album);
    platform::ErrorPtr loadSmartAlbumFiltersFromSQLiteLoadOperation(VLSmartAlbum* album);

    // ---- state of the read

    const std::shared_ptr<ZRSqliteDatabase>& mainDatabase() const { return m_mainDatabase; }
    const std::shared_ptr<platform::SqliteStatement>& imageFileStatement() const { return m_imageFileStatement; }
    const std::shared_ptr<platform::SqliteStatement>& detectedFaceStatement() const { return m_detectedFaceStatement; }
    const QSet<std::int64_t>& flaggedPhotoIDs() const { return m_flaggedPhotoIDs; }
    void setFlaggedPhotoIDs(QSet<std::int64_t> ids) { m_flaggedPhotoIDs = std::move(ids); }
    // Photos whose event has no SqEvent row, counted by the photo stage.
    std::uint64_t photosWithoutEventRowCount() const { return m_photosWithoutEventRow; }

private:
    // The library folder's path, or empty.
    QString libraryFolder() const;
    // The library folder joined with a relative path from the database;
    // empty (and an information line) when it would leave the folder.
    QString pathInsideLibrary(const QString& relativePath, std::int64_t photoID);
    // A primary key the reader can use: a positive integer; else none and an
    // information line naming the table.
    std::optional<std::int64_t> usableKey(const platform::Value& value, const char* table);
    // Edit data of SqPhotoInfoEdit for the photos read.
    platform::ErrorPtr loadEditData();

    Clock m_clock;
    std::unique_ptr<VLReaderDatabase> m_databases;
    // The columns of the tables read, learned once per read.
    std::unique_ptr<VLReaderTableColumns> m_columns;
    std::shared_ptr<ZRSqliteDatabase> m_mainDatabase;
    std::shared_ptr<ZRSqliteDatabase> m_auxDatabase;
    std::shared_ptr<ZRSqliteDatabase> m_faceDatabase;
    std::shared_ptr<platform::SqliteStatement> m_imageFileStatement;
    std::shared_ptr<platform::SqliteStatement> m_detectedFaceStatement;
    // The two statements' rows, walked along with the photos.
    std::unique_ptr<vlsqliteloadoperation::KeyedRows> m_imageFileRows;
    std::unique_ptr<vlsqliteloadoperation::KeyedRows> m_detectedFaceRows;
    QSet<std::int64_t> m_flaggedPhotoIDs;
    // Every photo the photo stage handled (the edit data goes only to them).
    QSet<std::int64_t> m_readPhotoIDs;
    std::uint64_t m_photosWithoutEventRow = 0;
    const platform::EntityDescription* m_photoEntity = nullptr;
    // Day dates in the zone of the Mac that wrote the library (archiveWillLoad()).
    std::shared_ptr<const platform::ValueTransformer> m_dayDates;
    // The columns of the photo rows while the photo stage walks them.
    const vlsqliteloadoperation::ColumnLookup* m_photoColumns = nullptr;
    // The library folder, made once per read for the paths of image files.
    std::optional<QDir> m_libraryDirectory;
};
