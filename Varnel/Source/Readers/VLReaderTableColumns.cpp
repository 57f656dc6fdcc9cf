#include "Varnel/Source/Readers/VLReaderTableColumns.h"

#include "ZRFoundation/ZRLocalizedString.h"

#include "Platform/Foundation/SqliteDatabase.h"
#include "Platform/Foundation/SqliteError.h"

namespace vlreadertablecolumns {

// SQLite's SQLITE_ERROR: what a statement naming the missing column would fail with.
constexpr int GenericSqliteError = 1;

// Per table (lower case): the columns a row cannot be used without.
const QHash<QString, QStringList>& identifyingColumnsByTable()
{
    static const QHash<QString, QStringList> tables = [] {
        const QList<std::pair<const char*, QStringList>> list{
            // iPhoto 9 and Aperture: Library.apdb
            {"RKMaster", {QStringLiteral("uuid")}},
            {"RKVersion",
             {QStringLiteral("modelId"), QStringLiteral("uuid"), QStringLiteral("masterUuid"),
              QStringLiteral("projectUuid")}},
            {"RKVolume", {QStringLiteral("uuid")}},
            {"RKFolder",
             {QStringLiteral("modelId"), QStringLiteral("uuid"), QStringLiteral("folderType"),
              QStringLiteral("parentFolderUuid")}},
            {"RKAlbum", {QStringLiteral("modelId"), QStringLiteral("uuid"), QStringLiteral("folderUuid")}},
            {"RKAlbumVersion", {QStringLiteral("albumId"), QStringLiteral("versionId")}},
            {"RKCustomSortOrder", {QStringLiteral("objectUuid"), QStringLiteral("containerUuid")}},
            {"RKKeyword", {QStringLiteral("modelId")}},
            {"RKKeywordForVersion", {QStringLiteral("keywordId"), QStringLiteral("versionId")}},
            {"RKVersionFaceContent", {QStringLiteral("versionId"), QStringLiteral("faceKey")}},
            {"RKImageAdjustment", {QStringLiteral("modelId"), QStringLiteral("uuid"), QStringLiteral("versionUuid")}},
            // Properties.apdb
            {"RKPlace", {QStringLiteral("modelId")}},
            {"RKPlaceName", {QStringLiteral("modelId"), QStringLiteral("placeId")}},
            {"RKPlaceForVersion", {QStringLiteral("placeId"), QStringLiteral("versionId")}},
            {"RKIptcProperty", {QStringLiteral("versionId"), QStringLiteral("propertyKey"), QStringLiteral("stringId")}},
            {"RKExifStringProperty",
             {QStringLiteral("versionId"), QStringLiteral("propertyKey"), QStringLiteral("stringId")}},
            {"RKExifNumberProperty", {QStringLiteral("versionId"), QStringLiteral("propertyKey")}},
            {"RKUniqueString", {QStringLiteral("modelId")}},
            // ImageProxies.apdb
            {"RKImageProxyState", {QStringLiteral("versionId")}},
            {"IPImageProxyState", {QStringLiteral("versionId")}},
            // History.apdb
            {"RKImageAdjustmentChange", {QStringLiteral("changeUuid")}},
            // Faces.db
            {"RKFaceName", {QStringLiteral("faceKey")}},
            {"RKDetectedFace", {QStringLiteral("modelId"), QStringLiteral("masterUuid"), QStringLiteral("faceKey")}},
            // iPhoto 8: iPhotoMain.db
            {"SqPhotoInfo", {QStringLiteral("primaryKey"), QStringLiteral("event")}},
            {"SqEvent", {QStringLiteral("primaryKey")}},
            {"SqFileImage", {QStringLiteral("photoKey"), QStringLiteral("sqFileInfo"), QStringLiteral("imageType")}},
            {"SqFileInfo", {QStringLiteral("primaryKey"), QStringLiteral("relativePath")}},
            {"SqKeyword", {QStringLiteral("primaryKey")}},
            {"KeywordsPhotosJoin", {QStringLiteral("sqKeyword"), QStringLiteral("sqPhotoInfo")}},
            {"SqAlbum", {QStringLiteral("primaryKey")}},
            {"AlbumsPhotosJoin", {QStringLiteral("sqAlbum"), QStringLiteral("sqPhotoInfo")}},
            {"SqFilterAlbum", {QStringLiteral("primaryKey")}},
            {"SqPlace", {QStringLiteral("primaryKey")}},
            {"SqPlaceName", {QStringLiteral("primaryKey"), QStringLiteral("place")}},
            {"SqUserPlace", {QStringLiteral("primaryKey")}},
            // iPhotoAux.db
            {"SqPhotoInfoEdit", {QStringLiteral("primaryKey")}},
            // face.db: a named face is read for its name alone.
            {"face_name", {QStringLiteral("face_key"), QStringLiteral("name")}},
            {"detected_face", {QStringLiteral("image_key"), QStringLiteral("face_key")}},
        };
        QHash<QString, QStringList> byName;
        for (const auto& [name, columns] : list)
            byName.insert(QString::fromLatin1(name).toLower(), columns);
        return byName;
    }();
    return tables;
}

} // namespace vlreadertablecolumns

namespace rtc = vlreadertablecolumns;

VLReaderTableColumns::VLReaderTableColumns(LogFunction log) : m_log(std::move(log)) {}

void VLReaderTableColumns::clear()
{
    m_tables.clear();
    m_logged.clear();
}

QStringList VLReaderTableColumns::identifyingColumns(const QString& table)
{
    return rtc::identifyingColumnsByTable().value(table.toLower());
}

const VLReaderTableColumns::Table& VLReaderTableColumns::table(platform::SqliteDatabase& database, const QString& name)
{
    QHash<QString, Table>& tables = m_tables[&database];
    const QString key = name.toLower();
    const auto found = tables.constFind(key);
    if (found != tables.constEnd())
        return found.value();
    Table learned;
    // Unqualified, the pragma finds the table as a statement would: main first, then attached files.
    const QStringList names = database.columnNames(name, &learned.error);
    learned.exists = !names.isEmpty();
    for (const QString& column : names)
        learned.columns.insert(column.toLower(), column);
    return tables.insert(key, learned).value();
}

bool VLReaderTableColumns::hasTable(platform::SqliteDatabase& database, const QString& name)
{
    return table(database, name).exists;
}

bool VLReaderTableColumns::hasColumn(platform::SqliteDatabase& database, const QString& name, const QString& column)
{
    return table(database, name).columns.contains(column.toLower());
}

bool VLReaderTableColumns::wantColumn(platform::SqliteDatabase& database, const QString& name, const QString& column)
{
    const Table& learned = table(database, name);
    if (learned.columns.contains(column.toLower()))
        return true;
    // A missing table is require()'s to report; its columns are not logged one by one.
    if (!learned.exists)
        return false;
    const QString key = QStringLiteral("%1 %2.%3")
                            .arg(QString::number(reinterpret_cast<quintptr>(&database)), name, column)
                            .toLower();
    if (!m_logged.contains(key)) {
        m_logged.insert(key);
        if (m_log)
            m_log(ZRLocalizedStringWithDefaultValue(
                QStringLiteral("VLReaderTableColumns.log.missingColumn"),
                QStringLiteral("The table “%@” has no column “%@”; it is read without its values"), name, column));
    }
    return false;
}

platform::ErrorPtr VLReaderTableColumns::require(platform::SqliteDatabase& database,
                                                 std::initializer_list<QString> tables)
{
    for (const QString& name : tables) {
        const Table& learned = table(database, name);
        if (learned.error)
            return learned.error;
        if (!learned.exists)
            return platform::makeSqliteError(
                rtc::GenericSqliteError,
                ZRLocalizedStringWithDefaultValue(QStringLiteral("VLReaderTableColumns.error.missingTable"),
                                                  QStringLiteral("The library's database has no table “%@”"), name),
                QString(), database.path());
        for (const QString& column : identifyingColumns(name)) {
            if (!learned.columns.contains(column.toLower()))
                return platform::makeSqliteError(
                    rtc::GenericSqliteError,
                    ZRLocalizedStringWithDefaultValue(
                        QStringLiteral("VLReaderTableColumns.error.missingColumn"),
                        QStringLiteral("The table “%@” of the library's database has no column “%@”, without which "
                                       "its rows cannot be read"),
                        name, column),
                    QString(), database.path());
        }
    }
    return nullptr;
}

QString VLReaderTableColumns::expression(platform::SqliteDatabase& database, const QString& name,
                                         const QString& column, const QString& qualifier, const QString& absent)
{
    if (!wantColumn(database, name, column))
        return absent;
    // Quoted: a name the model or the table spells oddly never changes the statement.
    const QString quoted = platform::SqliteDatabase::quoteIdentifier(column);
    return qualifier.isEmpty() ? quoted : qualifier + QLatin1Char('.') + quoted;
}

QString VLReaderTableColumns::select(platform::SqliteDatabase& database, const QString& name, const QString& column,
                                     const QString& alias, const QString& absent)
{
    return expression(database, name, column, name, absent) + QStringLiteral(" AS ")
        + platform::SqliteDatabase::quoteIdentifier(alias.isEmpty() ? column : alias);
}
