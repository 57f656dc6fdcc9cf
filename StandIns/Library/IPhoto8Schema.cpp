#include "StandIns/Library/IPhoto8Schema.h"

#include "Platform/Foundation/SqliteDatabase.h"
#include "Platform/Foundation/SqliteTransaction.h"
#include "Platform/Foundation/TimeZone.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QUuid>

namespace standin {

namespace iphoto8schema {

struct TableDefinition
{
    const char* name;
    const char* columns;
};

#define IPHOTO8_PLACE_COLUMNS "ocean INTEGER, country INTEGER, province INTEGER, county INTEGER, city INTEGER, neighborhood INTEGER, aoi INTEGER, poi INTEGER"

// iPhotoMain.db of iPhoto 8.1.
const TableDefinition MainTables[] = {
    {"SqPhotoInfo", "primaryKey INTEGER PRIMARY KEY, caption VARCHAR, photoDate REAL, isVisible INTEGER, showInLibrary INTEGER, isUserHidden INTEGER, comments VARCHAR, archiveFilename VARCHAR, uid VARCHAR, ranking INTEGER, editState INTEGER, metaModDate REAL, modificationDate REAL, needsLocationLookup INTEGER, gpsLatitude REAL, gpsLongitude REAL, manualLocation INTEGER, aperture REAL, focalLength REAL, flash INTEGER, shutterSpeed REAL, isoSpeedRating INTEGER, cameraModel VARCHAR, " IPHOTO8_PLACE_COLUMNS ", namedPlace INTEGER, event INTEGER"},
    {"SqEvent", "primaryKey INTEGER PRIMARY KEY, keyPhotoKey INTEGER, name VARCHAR, comment VARCHAR, rollDate REAL, displayOrder INTEGER, uid VARCHAR, locationLatitude REAL, locationLongitude REAL, locationRadius REAL, " IPHOTO8_PLACE_COLUMNS ", namedPlace INTEGER"},
    {"SqFileImage", "photoKey INTEGER, imageType INTEGER, fileSize INTEGER, sqFileInfo INTEGER"},
    {"SqFileInfo", "primaryKey INTEGER PRIMARY KEY, relativePath VARCHAR, aliasPath VARCHAR, format INTEGER"},
    {"SqGlobals", "eventSortHonorRolls INTEGER"},
    {"SqKeyword", "primaryKey INTEGER PRIMARY KEY, title VARCHAR, shortcut VARCHAR"},
    {"KeywordsPhotosJoin", "sqKeyword INTEGER, sqPhotoInfo INTEGER"},
    {"SqPlace", "primaryKey INTEGER PRIMARY KEY, defaultName INTEGER, recordLocator VARCHAR, type INTEGER, subtype INTEGER, latitude REAL, longitude REAL, version INTEGER, parent INTEGER"},
    {"SqPlaceName", "primaryKey INTEGER PRIMARY KEY, string VARCHAR, language VARCHAR, place INTEGER"},
    {"SqUserPlace", "primaryKey INTEGER PRIMARY KEY, name VARCHAR, description VARCHAR, longitude REAL, latitude REAL, radius REAL, " IPHOTO8_PLACE_COLUMNS},
    {"SqAlbum", "primaryKey INTEGER PRIMARY KEY, className VARCHAR, name VARCHAR, uid VARCHAR, photocastURL VARCHAR, siblingOrder INTEGER, parent INTEGER, attributes BLOB, visible INTEGER"},
    {"AlbumsPhotosJoin", "sqAlbum INTEGER, sqPhotoInfo INTEGER, photosOrder INTEGER"},
    {"SqFilterAlbum", "primaryKey INTEGER PRIMARY KEY, matchAllFilters INTEGER, activeFilterBar INTEGER, keepRollsTogether INTEGER, filterArrayData BLOB"},
};
const TableDefinition AuxTables[] = {
    {"SqPhotoInfoEdit", "primaryKey INTEGER PRIMARY KEY, editListDictionary BLOB, rawMethodVersion INTEGER"},
};
const TableDefinition FaceTables[] = {
    {"face_name", "face_key INTEGER PRIMARY KEY, name VARCHAR, key_image_key INTEGER, key_image_face_index INTEGER, email VARCHAR, full_name VARCHAR, manual_order INTEGER"},
    {"detected_face", "face_key INTEGER, image_key INTEGER, face_index INTEGER, topLeftX REAL, topLeftY REAL, topRightX REAL, topRightY REAL, bottomLeftX REAL, bottomLeftY REAL, bottomRightX REAL, bottomRightY REAL, confidence REAL, rejected INTEGER, ignore INTEGER"},
    {"detected_face_feature", "image_key INTEGER, face_index INTEGER, feature_index INTEGER, x REAL, y REAL, confidence REAL"},
};
const TableDefinition FaceBlobTables[] = {
    {"face_blob", "image_key INTEGER, face_index INTEGER, recog_buffer BLOB, histogram64_buffer BLOB"},
};

#undef IPHOTO8_PLACE_COLUMNS

struct BuiltInAlbum
{
    Id id;
    const char* className;
    const char* name;
};

// The albums every iPhoto 8 library has, visible in its source list.
const BuiltInAlbum BuiltInAlbums[] = {
    {IPhoto8Album::Library, "ArchiveAlbum", "Photos"},
    {IPhoto8Album::LastImport, "Album", "Last Import"},
    {IPhoto8Album::LastMonths, "Album", "Last 12 Months"},
    {IPhoto8Album::Flagged, "Album", "Flagged"},
    {IPhoto8Album::Trash, "Album", "Trash"},
};

bool writeDatabase(const QString& path, const TableDefinition* tables, std::size_t count, const QStringList& extra,
                   platform::ErrorPtr* error)
{
    platform::SqliteDatabase database(path);
    if (!database.open(platform::SqliteDatabase::OpenMode::ReadWriteCreate, error))
        return false;
    if (!database.executeScript(QStringLiteral("PRAGMA page_size = 4096"), error)
        || !database.setJournalMode(platform::SqliteDatabase::JournalMode::Delete, error))
        return false;
    platform::SqliteTransaction transaction(database, platform::SqliteTransactionMode::Immediate, error);
    if (!transaction.isActive())
        return false;
    for (std::size_t i = 0; i < count; ++i) {
        if (!database.executeUpdate(
                QStringLiteral("CREATE TABLE %1 (%2)").arg(QLatin1String(tables[i].name), QLatin1String(tables[i].columns)),
                {}, error))
            return false;
    }
    for (const QString& statement : extra) {
        if (!database.executeUpdate(statement, {}, error))
            return false;
    }
    return transaction.commit(error);
}

// 2000-01-01 00:00 GMT lies 366 days before the reference date 2001-01-01.
constexpr double EpochShift = 366.0 * 86400.0;

} // namespace iphoto8schema

bool isIPhoto8Version(const LibraryVersion& version)
{
    return version.format == LibraryFormat::IPhoto8 && version.version.section(QLatin1Char('.'), 0, 0) == QLatin1String("8");
}

double iPhoto8DateValue(platform::Date date)
{
    double seconds = date.timeIntervalSinceReferenceDate() + iphoto8schema::EpochShift;
    if (platform::TimeZone::system().isDaylightSavingTime(date))
        seconds += 3600.0;
    return seconds / 86400.0;
}

platform::Date dateFromIPhoto8Value(double days)
{
    const double stored = days * 86400.0 - iphoto8schema::EpochShift;
    // The instant an hour earlier, when daylight-saving time was in force then.
    const platform::Date shifted(stored - 3600.0);
    if (platform::TimeZone::system().isDaylightSavingTime(shifted))
        return shifted;
    return platform::Date(stored);
}

QString newIPhoto8Uid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

bool createIPhoto8Library(const QString& libraryPath, const LibraryVersion& version, platform::ErrorPtr* error)
{
    using namespace iphoto8schema;
    if (!isIPhoto8Version(version)) {
        platform::setError(error, libraryError(LibraryErrorCode::WrongFormat,
                                               QStringLiteral("No iPhoto 8 library format for version %1").arg(version.version)));
        return false;
    }
    const QFileInfo info(libraryPath);
    if (info.exists()
        && (!info.isDir() || !QDir(libraryPath).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System))) {
        platform::setError(error, libraryError(LibraryErrorCode::Exists, QStringLiteral("Something is already at %1").arg(libraryPath)));
        return false;
    }
    QDir root(libraryPath);
    for (const char* folder : {"Originals", "Modified", "Data"}) {
        if (!root.mkpath(QLatin1String(folder))) {
            platform::setError(error, libraryError(LibraryErrorCode::FileFailure,
                                                   QStringLiteral("Cannot make %1 in %2").arg(QLatin1String(folder), libraryPath)));
            return false;
        }
    }
    QStringList rows;
    int order = 0;
    for (const BuiltInAlbum& album : BuiltInAlbums) {
        rows << QStringLiteral("INSERT INTO SqAlbum (primaryKey, className, name, uid, siblingOrder, parent, visible) "
                               "VALUES (%1, '%2', '%3', '%4', %5, 0, 1)")
                    .arg(album.id)
                    .arg(QLatin1String(album.className), QLatin1String(album.name), newIPhoto8Uid())
                    .arg(order++);
    }
    // Events sorted by date, ascending.
    rows << QStringLiteral("INSERT INTO SqGlobals (eventSortHonorRolls) VALUES (1)");
    return writeDatabase(root.filePath(QStringLiteral("iPhotoMain.db")), MainTables, std::size(MainTables), rows, error)
        && writeDatabase(root.filePath(QStringLiteral("iPhotoAux.db")), AuxTables, std::size(AuxTables), {}, error)
        && writeDatabase(root.filePath(QStringLiteral("face.db")), FaceTables, std::size(FaceTables), {}, error)
        && writeDatabase(root.filePath(QStringLiteral("face_blob.db")), FaceBlobTables, std::size(FaceBlobTables), {},
                         error);
}

} // namespace standin
