// The iPhoto 8 reader: photos with their image files, detected faces, flag and
// edit data, and events with their photos.

#include "Varnel/Source/Readers/VLSQLiteLoadOperation.h"
#include "Varnel/Source/Readers/VLSQLiteLoadOperation_p.h"

#include "Platform/Foundation/Format.h"
#include "Platform/Foundation/SafePath.h"
#include "Platform/Foundation/SqliteDatabase.h"
#include "Platform/Foundation/SqliteResultSet.h"
#include "Platform/Foundation/SqliteStatement.h"
#include "Platform/ObjectStore/EntityDescription.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Platform/ObjectStore/ManagedObjectModel.h"
#include "Varnel/Source/Model/VLEntityDescriptionAdditions.h"
#include "Varnel/Source/Model/VLIDList.h"
#include "Varnel/Source/Model/VLManagedObjectContextAdditions.h"
#include "Varnel/Source/Readers/VLReaderTableColumns.h"
#include "Varnel/Source/Readers/VLReaderToolkit.h"
#include "Varnel/Source/VLManagedObject/VLDetectedFace.h"
#include "Varnel/Source/VLManagedObject/VLImageFile.h"
#include "Varnel/Source/VLManagedObject/VLManagedObject.h"
#include "Varnel/Source/VLManagedObject/VLNamedFace.h"
#include "Varnel/Source/VLManagedObject/VLPhoto.h"
#include "ZRFoundation/ZRSqliteAdditions.h"
#include "ZRFoundation/ZRSqliteDatabase.h"

#include <QtCore/QDir>

#include <algorithm>
#include <mutex>

using namespace vlsqliteloadoperation;

namespace vlsqliteloadoperationphotos {

// The place ids of a photo or event row: the eight place columns, then the
// user place as its place id.
std::vector<std::int64_t> placeIDsOfRow(const ColumnLookup& results)
{
    static const QStringList placeColumns = [] {
        QStringList names;
        for (const char* column : PlaceColumns)
            names.append(QString::fromLatin1(column));
        return names;
    }();
    std::vector<std::int64_t> ids;
    for (const QString& column : placeColumns) {
        const std::int64_t id = integerOf(results.value(column)).value_or(0);
        if (id != 0)
            ids.push_back(id);
    }
    const std::int64_t namedPlace = integerOf(results.value(QStringLiteral("namedPlace"))).value_or(0);
    if (namedPlace > 0 && namedPlace <= std::numeric_limits<std::int64_t>::max() - VLSQLiteLoadOperation::UserPlaceIDOffset)
        ids.push_back(namedPlace + VLSQLiteLoadOperation::UserPlaceIDOffset);
    return ids;
}

std::optional<platform::Date> dateOfSeconds(const platform::Value& value)
{
    const std::optional<double> seconds = doubleOf(value);
    return seconds ? std::optional<platform::Date>(platform::Date(*seconds)) : std::nullopt;
}

// A path of a referenced original, kept as the library records it: refused
// when it holds a ".." component or NUL.
bool isAcceptableReferencedPath(const QString& path)
{
    if (path.isEmpty() || path.contains(QChar(u'\0')))
        return false;
    const QStringList components = path.split(QLatin1Char('/'));
    return !components.contains(QStringLiteral(".."));
}

} // namespace vlsqliteloadoperationphotos

using namespace vlsqliteloadoperationphotos;

// ---- detected-face keys

const QStringList& VLSQLiteLoadOperation::detectedFaceAttributeKeys() const
{
    static std::once_flag once;
    static QStringList full;
    static const QStringList basic{QStringLiteral("faceIndex"), QStringLiteral("imageKey"), QStringLiteral("ignore")};
    std::call_once(once, [] {
        // Every snapshot model has the same detected-face attributes.
        const auto model = VLManagedObject::transferManagedObjectModel();
        if (const platform::EntityDescription* entity =
                model ? model->entityForName(QStringLiteral("VLDetectedFace")) : nullptr) {
            for (const auto& [name, attribute] : entity->attributesByName()) {
                if (!sqlColumnNameForKey(*entity, name).isEmpty())
                    full.append(name);
            }
        }
    });
    return loadAllDetectedFaceAttributes() ? full : basic;
}

// ---- photos

QSet<std::int64_t> VLSQLiteLoadOperation::collectFlaggedPhotoIDs()
{
    QSet<std::int64_t> ids;
    platform::ErrorPtr error;
    auto results = executeQueryAndReturnError(*m_mainDatabase, &error,
                                              QStringLiteral("SELECT sqPhotoInfo FROM AlbumsPhotosJoin WHERE sqAlbum=?"),
                                              {platform::Value(FlaggedAlbumID)});
    if (!results)
        return ids;
    while (results->next(&error)) {
        if (const auto id = integerOf(results->value(0)))
            ids.insert(*id);
    }
    if (error)
        return {};
    return ids;
}

platform::Value VLSQLiteLoadOperation::photoAttributeForKey(const QString& key,
                                                            const platform::SqliteResultSet& results)
{
    if (!m_photoEntity)
        m_photoEntity = entityForName(QStringLiteral("VLPhoto"));
    if (!m_photoEntity)
        return platform::Value();
    if (m_photoColumns && &m_photoColumns->results() == &results)
        return valueForProperty(*m_photoEntity, key, *m_photoColumns, m_dayDates.get());
    return valueForProperty(*m_photoEntity, key, results, m_dayDates.get());
}

QString VLSQLiteLoadOperation::pathInsideLibrary(const QString& relativePath, std::int64_t photoID)
{
    if (!platform::isSafeRelativePath(relativePath)) {
        logInfoString(platform::format("Leaving out an image file of photo %lld: its path “%@” leaves the library folder",
                                       static_cast<long long>(photoID), relativePath));
        return {};
    }
    if (!m_libraryDirectory)
        m_libraryDirectory.emplace(libraryFolder());
    return m_libraryDirectory->filePath(relativePath);
}

platform::ErrorPtr VLSQLiteLoadOperation::loadImageFilesForPhoto(VLPhoto* photo)
{
    const std::int64_t photoID = photo->idValue();
    auto context = managedObjectContext();
    const platform::EntityDescription* entity = entityForName(QStringLiteral("VLImageFile"));
    const auto store = [&](VLImageFile* file, const QString& key, const platform::Value& value) {
        file->setValue(VLReaderToolkit::attributeValue(entity ? entity->attributeForName(key) : nullptr, value, nullptr),
                       key);
    };
    std::vector<VLImageFile*> files;
    const platform::ErrorPtr error = walkRowsOfKey(*m_imageFileStatement, *m_imageFileRows, photoID,
                                                   [&](const platform::SqliteResultSet&) {
        const ColumnLookup& row = *m_imageFileRows->columns;
        const std::optional<std::int64_t> type = integerOf(row.value(QStringLiteral("imageType")));
        if (!type || (*type != 1 && *type != 5 && *type != 6 && *type != 8))
            return;
        const platform::Value relative = valueOrNone(row.value(QStringLiteral("relativePath")));
        const platform::Value alias = valueOrNone(row.value(QStringLiteral("aliasPath")));
        QString path;
        QString aliasPath;
        if (alias.isNone()) {
            path = pathInsideLibrary(relative.toString(), photoID);
            if (path.isEmpty())
                return;
        } else {
            aliasPath = pathInsideLibrary(alias.toString(), photoID);
            if (aliasPath.isEmpty())
                return;
            path = relative.toString();
            if (!isAcceptableReferencedPath(path)) {
                logInfoString(platform::format(
                    "Leaving out an image file of photo %lld: its referenced path “%@” is not acceptable",
                    static_cast<long long>(photoID), path));
                return;
            }
        }
        VLImageFile* file = VLImageFile::insertInManagedObjectContext(context.get());
        store(file, QStringLiteral("imageType"), platform::Value(*type == 8 ? std::int64_t{1} : *type));
        store(file, QStringLiteral("imageFormat"), valueOrNone(row.value(QStringLiteral("format"))));
        store(file, QStringLiteral("fileSize"), valueOrNone(row.value(QStringLiteral("fileSize"))));
        store(file, QStringLiteral("path"), platform::Value(path));
        if (!aliasPath.isEmpty()) {
            store(file, QStringLiteral("aliasPath"), platform::Value(aliasPath));
            store(file, QStringLiteral("isAlias"), platform::Value(true));
        }
        files.push_back(file);
    });
    const auto ofType = [&](int type) {
        return std::find_if(files.begin(), files.end(), [&](VLImageFile* f) { return f->imageTypeValue() == type; });
    };
    if (ofType(6) == files.end()) {
        if (auto original = ofType(1); original != files.end())
            (*original)->setImageTypeValue(6);
    }
    photo->setImageFiles(files);
    return error;
}

VLDetectedFace* VLSQLiteLoadOperation::createDetectedFaceWithResultSet(const platform::SqliteResultSet& results)
{
    const std::int64_t faceKey = integerOf(results.value(QStringLiteral("face_key"))).value_or(0);
    VLNamedFace* namedFace = faceKey != 0 ? namedFaceForID(faceKey, false) : nullptr;
    VLDetectedFace* face = createDetectedFaceWithNamedFace(namedFace);
    if (!face)
        return nullptr;
    const platform::EntityDescription* entity = face->entity();
    for (const QString& key : detectedFaceAttributeKeys()) {
        const QString column = sqlColumnNameForKey(*entity, key);
        if (column.isEmpty())
            continue;
        face->setValue(VLReaderToolkit::attributeValue(entity->attributeForName(key),
                                                       valueOrNone(results.value(column)), nullptr),
                       key);
    }
    return face;
}

platform::ErrorPtr VLSQLiteLoadOperation::loadDetectedFacesForPhoto(VLPhoto* photo)
{
    QStringList names;
    std::vector<VLDetectedFace*> faces;
    const platform::ErrorPtr error = walkRowsOfKey(*m_detectedFaceStatement, *m_detectedFaceRows, photo->idValue(),
                                                   [&](const platform::SqliteResultSet& row) {
        const std::int64_t faceKey =
            integerOf(m_detectedFaceRows->columns->value(QStringLiteral("face_key"))).value_or(0);
        if (VLNamedFace* namedFace = faceKey != 0 ? namedFaceForID(faceKey, false) : nullptr) {
            const QString name = namedFace->name();
            if (!name.isNull())
                names.append(name);
        }
        if (loadAllDetectedFaceAttributes()) {
            if (VLDetectedFace* face = createDetectedFaceWithResultSet(row))
                faces.push_back(face);
        }
    });
    photo->setFaces(faces);
    photo->setValue(names.isEmpty() ? platform::Value() : platform::Value(names.join(QStringLiteral(", "))),
                    QStringLiteral("facesString"));
    return error;
}

platform::ErrorPtr VLSQLiteLoadOperation::createPhotoWithResultSet(const platform::SqliteResultSet& results)
{
    const auto key = usableKey(results.value(0), "SqPhotoInfo");
    if (!key)
        return nullptr;
    const std::int64_t photoID = *key;
    const ColumnLookup ownColumns(results);
    const ColumnLookup& columns =
        m_photoColumns && &m_photoColumns->results() == &results ? *m_photoColumns : ownColumns;
    const bool withoutEventRow = columns.isNull(QStringLiteral("eventRowKey"));
    if (withoutEventRow)
        ++m_photosWithoutEventRow;
    const std::vector<std::int64_t> placeIDs = placeIDsOfRow(columns);
    const std::shared_ptr<VLIDList> keywordList = keywordIDsForPhotoID(photoID);
    const std::vector<std::int64_t> keywordIDs = keywordList ? keywordList->ids() : std::vector<std::int64_t>{};
    const bool flagged = m_flaggedPhotoIDs.contains(photoID);

    const AttributeProvider provider = [&](const QString& attributeKey) {
        if (attributeKey == QLatin1String("flagged"))
            return platform::Value(flagged);
        // Without its event's row the photo has no event name to show.
        if (withoutEventRow && attributeKey == QLatin1String("eventName"))
            return platform::Value();
        return photoAttributeForKey(attributeKey, results);
    };
    platform::ErrorPtr imageError;
    platform::ErrorPtr faceError;
    platform::ErrorPtr error;
    VLPhoto* photo = createOrUpdatePhotoWithID(
        photoID, {}, dateOfSeconds(columns.value(QStringLiteral("metaModDate"))),
        dateOfSeconds(columns.value(QStringLiteral("modificationDate"))), provider,
        [&](VLPhoto* p) { imageError = loadImageFilesForPhoto(p); }, keywordIDs, placeIDs,
        [&](VLPhoto* p) { faceError = loadDetectedFacesForPhoto(p); }, &error);
    if (photo)
        m_readPhotoIDs.insert(photoID);
    // A table that cannot be read to its end ends the stage: a photo without
    // its image files or faces is no copy of the library's.
    if (error)
        return error;
    if (imageError)
        return imageError;
    return faceError;
}

platform::ErrorPtr VLSQLiteLoadOperation::loadPhotos()
{
    m_flaggedPhotoIDs = collectFlaggedPhotoIDs();
    m_readPhotoIDs.clear();
    m_photosWithoutEventRow = 0;
    const QString photos = QStringLiteral("SqPhotoInfo");
    const QString events = QStringLiteral("SqEvent");
    platform::SqliteDatabase& main = *m_mainDatabase;
    platform::ErrorPtr error = m_columns->require(main, {photos, events});
    if (error)
        return error;
    QStringList selected{QStringLiteral("SqPhotoInfo.primaryKey")};
    for (const char* column : {"caption", "photoDate", "isVisible", "showInLibrary", "isUserHidden", "comments",
                               "archiveFilename", "uid", "ranking", "editState"})
        selected << m_columns->select(main, photos, QLatin1String(column));
    const QString editState = m_columns->expression(main, photos, QStringLiteral("editState"), photos);
    selected << QStringLiteral("(%1 = 1 OR %1 = 2) AS isEdited").arg(editState);
    for (const char* column : {"metaModDate", "modificationDate", "needsLocationLookup", "gpsLatitude", "gpsLongitude",
                               "manualLocation", "aperture", "focalLength", "flash", "shutterSpeed", "isoSpeedRating",
                               "cameraModel"})
        selected << m_columns->select(main, photos, QLatin1String(column));
    for (const char* column : PlaceColumns)
        selected << m_columns->select(main, photos, QLatin1String(column));
    selected << m_columns->select(main, photos, QStringLiteral("namedPlace"));
    const QString eventName = m_columns->expression(main, events, QStringLiteral("name"), events);
    const QString rollDate = m_columns->expression(main, events, QStringLiteral("rollDate"), events);
    selected << QStringLiteral("SqPhotoInfo.event AS event") << QStringLiteral("SqEvent.primaryKey AS eventRowKey")
             << QStringLiteral("'8\t' || (CASE WHEN %1 IS NULL THEN '' ELSE %1 END) || '\t' || "
                               "(CASE WHEN %2 IS NULL THEN '' ELSE %2 END) AS eventName")
                    .arg(eventName, rollDate);
    // A LEFT JOIN: a photo whose event row is gone is still read. In key
    // order, so the image-file and face rows can be walked alongside.
    auto results = executeQueryAndReturnError(
        main, &error,
        QStringLiteral("SELECT %1 FROM SqPhotoInfo LEFT JOIN SqEvent ON SqPhotoInfo.event = SqEvent.primaryKey "
                       "ORDER BY SqPhotoInfo.primaryKey")
            .arg(selected.join(QStringLiteral(", "))),
        {});
    if (!results)
        return error;
    const ColumnLookup columns(*results);
    m_photoColumns = &columns;
    while (!error && results->next(&error))
        error = createPhotoWithResultSet(*results);
    m_photoColumns = nullptr;
    results.reset();
    if (m_photosWithoutEventRow > 0) {
        logInfoString(platform::format("%llu photos belong to an event that the library has no row for; they are "
                                       "read without an event",
                                       static_cast<unsigned long long>(m_photosWithoutEventRow)));
    }
    if (error)
        return error;
    return loadEditData();
}

platform::ErrorPtr VLSQLiteLoadOperation::loadEditData()
{
    const QString table = QStringLiteral("SqPhotoInfoEdit");
    platform::ErrorPtr error = m_columns->require(*m_auxDatabase, {table});
    if (error)
        return error;
    auto results = executeQueryAndReturnError(
        *m_auxDatabase, &error,
        QStringLiteral("SELECT primaryKey, %1, %2 FROM SqPhotoInfoEdit")
            .arg(m_columns->select(*m_auxDatabase, table, QStringLiteral("editListDictionary")),
                 m_columns->select(*m_auxDatabase, table, QStringLiteral("rawMethodVersion"))),
        {});
    if (!results)
        return error;
    auto context = managedObjectContext();
    const platform::EntityDescription* entity = entityForName(QStringLiteral("VLPhoto"));
    // Photos of batches that the periodic flush already saved are found in
    // the store; they are saved and released again in batches of the same size.
    QSet<VLPhoto*> fetched;
    while (!error && results->next(&error)) {
        const std::optional<std::int64_t> photoID = integerOf(results->value(0));
        if (!photoID || !m_readPhotoIDs.contains(*photoID))
            continue;
        VLPhoto* photo = photoForID(*photoID, false);
        if (!photo) {
            photo = dynamic_cast<VLPhoto*>(objectForEntityName(*context, QStringLiteral("VLPhoto"),
                                                               platform::Value(*photoID)));
            if (!photo)
                continue;
            fetched.insert(photo);
        }
        photo->setValue(VLReaderToolkit::attributeValue(entity ? entity->attributeForName(QStringLiteral("editListData")) : nullptr,
                                                        valueOrNone(results->value(1)), nullptr),
                        QStringLiteral("editListData"));
        photo->setValue(VLReaderToolkit::attributeValue(entity ? entity->attributeForName(QStringLiteral("rawMethodVersion")) : nullptr,
                                                        valueOrNone(results->value(2)), nullptr),
                        QStringLiteral("rawMethodVersion"));
        if (enablePeriodicFlushing() && static_cast<std::uint64_t>(fetched.size()) >= photoFlushBatchSize()) {
            if (!context->save(&error))
                break;
            turnObjectsIntoFaults(fetched);
            fetched.clear();
        }
    }
    return error;
}

// ---- events

platform::ErrorPtr VLSQLiteLoadOperation::loadEvents()
{
    platform::ErrorPtr error;
    // The photos of every event in one pass over the photo table, in the order
    // a query per event would give them (a query per event would scan the
    // table once per event). A failure ends the stage.
    QHash<std::int64_t, std::vector<std::int64_t>> photosByEvent;
    {
        platform::ErrorPtr photosError;
        auto photos = executeQueryAndReturnError(*m_mainDatabase, &photosError,
                                                 QStringLiteral("SELECT primaryKey, event from SqPhotoInfo"), {});
        if (!photos)
            return photosError;
        while (photos->next(&photosError)) {
            const auto photoID = integerOf(photos->value(0));
            const auto eventID = integerOf(photos->value(1));
            if (photoID && eventID)
                photosByEvent[*eventID].push_back(*photoID);
        }
        if (photosError)
            return photosError;
    }
    const QString table = QStringLiteral("SqEvent");
    if ((error = m_columns->require(*m_mainDatabase, {table})))
        return error;
    QStringList selected{QStringLiteral("primaryKey")};
    for (const char* column : {"keyPhotoKey", "name", "comment", "rollDate", "displayOrder", "uid", "locationLatitude",
                               "locationLongitude", "locationRadius"})
        selected << m_columns->select(*m_mainDatabase, table, QLatin1String(column));
    for (const char* column : PlaceColumns)
        selected << m_columns->select(*m_mainDatabase, table, QLatin1String(column));
    selected << m_columns->select(*m_mainDatabase, table, QStringLiteral("namedPlace"));
    auto results = executeQueryAndReturnError(
        *m_mainDatabase, &error,
        QStringLiteral("SELECT %1 FROM SqEvent").arg(selected.join(QStringLiteral(", "))), {});
    if (!results)
        return error;
    const platform::EntityDescription* entity = entityForName(QStringLiteral("VLEvent"));
    static const std::vector<std::int64_t> noPhotos;
    const ColumnLookup columns(*results);
    while (!error && results->next(&error)) {
        const auto key = usableKey(results->value(0), "SqEvent");
        if (!key)
            continue;
        const std::vector<std::int64_t> placeIDs = placeIDsOfRow(columns);
        const auto photos = photosByEvent.constFind(*key);
        const std::int64_t displayOrder = integerOf(columns.value(QStringLiteral("displayOrder"))).value_or(0);
        const AttributeProvider provider = [&](const QString& attributeKey) {
            return entity ? valueForProperty(*entity, attributeKey, columns, m_dayDates.get()) : platform::Value();
        };
        createOrUpdateEventWithID(*key, provider, placeIDs, photos == photosByEvent.constEnd() ? noPhotos : *photos,
                                  static_cast<std::uint64_t>(displayOrder), &error);
    }
    return error;
}
