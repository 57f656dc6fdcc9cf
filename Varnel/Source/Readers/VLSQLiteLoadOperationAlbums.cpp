// The iPhoto 8 reader: albums, their photo lists, smart-album conditions and
// the Last Months album.

#include "Varnel/Source/Readers/VLSQLiteLoadOperation.h"
#include "Varnel/Source/Readers/VLSQLiteLoadOperation_p.h"
#include "Varnel/Source/Readers/VLReaderToolkit.h"

#include "Platform/Foundation/Format.h"
#include "Platform/Foundation/SqliteDatabase.h"
#include "Platform/Foundation/SqliteResultSet.h"
#include "Platform/Foundation/TimeZone.h"
#include "Platform/Foundation/TypedStreamUnarchiver.h"
#include "Platform/ObjectStore/EntityDescription.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Varnel/Source/Model/VLIDList.h"
#include "Varnel/Source/Readers/VLReaderTableColumns.h"
#include "Varnel/Source/VLManagedObject/VLAlbum.h"
#include "Varnel/Source/VLManagedObject/VLContainer.h"
#include "Varnel/Source/VLManagedObject/VLDateFilter.h"
#include "Varnel/Source/VLManagedObject/VLFilter.h"
#include "Varnel/Source/VLManagedObject/VLSmartAlbum.h"
#include "ZRFoundation/ZRErrorAdditions.h"
#include "ZRFoundation/ZRLocalizedString.h"
#include "ZRFoundation/ZRSqliteAdditions.h"
#include "ZRFoundation/ZRSqliteDatabase.h"

#include <QtCore/QDateTime>
#include <QtCore/QTimeZone>

#include <cmath>

using namespace vlsqliteloadoperation;

namespace vlsqliteloadoperationalbums {

const platform::FourCharCode Trash("tral");
const platform::FourCharCode LibraryAlbum("aral");
const platform::FourCharCode Flagged("flag");
const platform::FourCharCode LastMonths("lstM");

// The same wall-clock time one calendar year earlier in the system time zone
// (29 February goes to 28 February).
platform::Date oneYearBefore(platform::Date now)
{
    const platform::TimeZone zone = platform::TimeZone::system();
    const int offset = zone.secondsFromGMT(now);
    const QDateTime wall = QDateTime::fromMSecsSinceEpoch(
        static_cast<qint64>(std::llround((now.timeIntervalSince1970() + offset) * 1000.0)), QTimeZone::utc());
    const QDateTime earlierWall = wall.addYears(-1);
    const double earlierWallSeconds = static_cast<double>(earlierWall.toMSecsSinceEpoch()) / 1000.0;
    // The offset of the earlier moment, which may differ by daylight saving time.
    platform::Date guess = platform::Date::fromTimeIntervalSince1970(earlierWallSeconds - offset);
    const int earlierOffset = zone.secondsFromGMT(guess);
    return platform::Date::fromTimeIntervalSince1970(earlierWallSeconds - earlierOffset);
}

std::shared_ptr<VLIDList> idListOfRows(platform::SqliteResultSet& results, platform::ErrorPtr* error)
{
    auto list = std::make_shared<VLIDList>();
    while (results.next(error)) {
        if (const auto id = integerOf(results.value(0)))
            list->addId(*id);
    }
    return list;
}

} // namespace vlsqliteloadoperationalbums

using namespace vlsqliteloadoperationalbums;

// ---- albums

std::unique_ptr<platform::SqliteResultSet> VLSQLiteLoadOperation::albumAuxiliaryResultSetForAlbumWithID(
    std::int64_t albumID, const platform::EntityDescription& entity)
{
    const QString table = entity.userInfoObjectForKey(QStringLiteral("albumAuxiliaryTableName")).toString();
    if (table.isEmpty())
        return nullptr;
    platform::ErrorPtr error;
    // The table's name comes from the model: quoted, it is only ever a name.
    auto results = executeQueryAndReturnError(
        *m_mainDatabase, &error,
        QStringLiteral("SELECT * FROM %1 WHERE primaryKey=?").arg(platform::SqliteDatabase::quoteIdentifier(table)),
        {platform::Value(albumID)});
    // Without a row for the album, the album has no auxiliary row and every
    // key is read from its SqAlbum row.
    if (!results || !results->next(&error))
        return nullptr;
    return results;
}

platform::ErrorPtr VLSQLiteLoadOperation::loadAlbums()
{
    const QString table = QStringLiteral("SqAlbum");
    platform::ErrorPtr error = m_columns->require(*m_mainDatabase, {table});
    if (error)
        return error;
    QStringList selected{QStringLiteral("primaryKey")};
    for (const char* column : {"className", "name", "uid", "photocastURL", "siblingOrder", "parent", "attributes"})
        selected << m_columns->select(*m_mainDatabase, table, QLatin1String(column));
    // Without the column every album is visible.
    selected << m_columns->select(*m_mainDatabase, table, QStringLiteral("visible"), QString(), QStringLiteral("1"));
    auto results = executeQueryAndReturnError(
        *m_mainDatabase, &error, QStringLiteral("SELECT %1 FROM SqAlbum").arg(selected.join(QStringLiteral(", "))), {});
    if (!results)
        return error;
    const platform::EntityDescription* albumEntity = entityForName(QStringLiteral("VLAlbum"));
    platform::ErrorPtr albumError;
    while (results->next(&error)) {
        if (!integerOf(results->value(QStringLiteral("visible"))).value_or(0))
            continue;
        const auto key = usableKey(results->value(0), "SqAlbum");
        if (!key)
            continue;
        platform::FourCharCode type;
        if (const auto special = specialAlbumTypes().constFind(*key); special != specialAlbumTypes().constEnd())
            type = *special;
        else if (const auto byClass = albumClassTypes().constFind(valueOrNone(results->value(1)).toString());
                 byClass != albumClassTypes().constEnd())
            type = *byClass;
        else
            continue;
        const platform::EntityDescription* entity = entityForName(VLContainer::entityNameForAlbumType(type));
        if (!entity)
            continue;

        std::unique_ptr<platform::SqliteResultSet> auxiliary;
        bool auxiliaryFetched = false;
        const AttributeProvider provider = [&](const QString& attributeKey) {
            if (!auxiliaryFetched) {
                auxiliaryFetched = true;
                auxiliary = albumAuxiliaryResultSetForAlbumWithID(*key, *entity);
            }
            const bool albumKey = albumEntity && albumEntity->propertyForName(attributeKey);
            if (auxiliary && !albumKey)
                return valueForProperty(*entity, attributeKey, *auxiliary);
            return valueForProperty(*entity, attributeKey, *results);
        };
        const ContainerLoader photoLoader = [&](VLContainer* container) {
            if (auto* album = dynamic_cast<VLAlbum*>(container)) {
                // The album stays with what could be read; the task log says what could not.
                if (const platform::ErrorPtr loadError = loadPhotosFromSQLiteLoadOperation(album))
                    logError(loadError);
            }
        };
        albumError.reset();
        createOrUpdateAlbumWithID(*key, type, provider, photoLoader,
                                  integerOf(results->value(QStringLiteral("parent"))).value_or(0),
                                  integerOf(results->value(QStringLiteral("siblingOrder"))).value_or(0), &albumError);
        auxiliary.reset();
    }
    results.reset();
    if (error)
        return error;
    if (albumError)
        return albumError;
    return createLastMonthsAlbum();
}

platform::ErrorPtr VLSQLiteLoadOperation::loadPhotosFromSQLiteLoadOperation(VLAlbum* album)
{
    if (auto* smartAlbum = dynamic_cast<VLSmartAlbum*>(album)) {
        if (loadSmartAlbumFilters())
            return loadSmartAlbumFiltersFromSQLiteLoadOperation(smartAlbum);
        if (const auto list = photoIDListFromAlbumData2DictForAlbumID(album->idValue())) {
            album->setPhotoIDList(list);
            album->setVisiblePhotoIDList(visibleIDListForIDList(*list));
            return nullptr;
        }
        return loadSmartAlbumFiltersFromSQLiteLoadOperation(smartAlbum);
    }

    const platform::FourCharCode type = album->containerType();
    if (type == Trash) {
        album->setPhotoIDList(allPhotoIDsWithVisibleValue(false));
        album->setVisiblePhotoIDList(allPhotoIDsWithVisibleValue(false));
        return nullptr;
    }
    const QString join = QStringLiteral("AlbumsPhotosJoin");
    const QString photos = QStringLiteral("SqPhotoInfo");
    platform::SqliteDatabase& main = *m_mainDatabase;
    platform::ErrorPtr error = m_columns->require(main, {join, photos});
    if (error)
        return error;
    const QString order = m_columns->expression(main, join, QStringLiteral("photosOrder"), join);
    // Without the column every photo shows in the library.
    const QString sql =
        type == LibraryAlbum
            ? QStringLiteral("SELECT AlbumsPhotosJoin.sqPhotoInfo, %1 AS photosOrder FROM AlbumsPhotosJoin INNER JOIN "
                             "SqPhotoInfo ON AlbumsPhotosJoin.sqPhotoInfo=SqPhotoInfo.primaryKey WHERE sqAlbum=? AND "
                             "%2=1 ORDER BY %1")
                  .arg(order, m_columns->expression(main, photos, QStringLiteral("showInLibrary"), photos,
                                                    QStringLiteral("1")))
            : QStringLiteral("SELECT sqPhotoInfo, %1 AS photosOrder FROM AlbumsPhotosJoin WHERE sqAlbum=? ORDER BY %1")
                  .arg(order);
    auto results = executeQueryAndReturnError(*m_mainDatabase, &error, sql, {platform::Value(album->idValue())});
    if (!results)
        return error;
    const std::shared_ptr<VLIDList> list = idListOfRows(*results, &error);
    if (error)
        return error;
    album->setPhotoIDList(list);
    album->setVisiblePhotoIDList(visibleIDListForIDList(*list));
    album->setValue(platform::Value(true), QStringLiteral("hasManualPhotoOrdering"));
    return nullptr;
}

platform::ErrorPtr VLSQLiteLoadOperation::loadSmartAlbumFiltersFromSQLiteLoadOperation(VLSmartAlbum* album)
{
    if (album->containerType() == Flagged) {
        const auto list = photoIDListFromAlbumData2DictForAlbumID(album->idValue());
        album->setPhotoIDList(list);
        album->setVisiblePhotoIDList(list ? visibleIDListForIDList(*list) : nullptr);
        return nullptr;
    }
    const QString table = QStringLiteral("SqFilterAlbum");
    platform::ErrorPtr error = m_columns->require(*m_mainDatabase, {table});
    if (error)
        return error;
    QStringList selected;
    for (const char* column : {"matchAllFilters", "activeFilterBar", "keepRollsTogether", "filterArrayData"})
        selected << m_columns->select(*m_mainDatabase, table, QLatin1String(column));
    auto results = executeQueryAndReturnError(
        *m_mainDatabase, &error,
        QStringLiteral("SELECT %1 FROM SqFilterAlbum WHERE primaryKey=?").arg(selected.join(QStringLiteral(", "))),
        {platform::Value(album->idValue())});
    if (!results)
        return error;
    if (!results->next(&error))
        return error;

    const QByteArray data = valueOrNone(results->value(QStringLiteral("filterArrayData"))).toData();
    auto context = managedObjectContext();
    // Conditions a failed decoding already made are taken out again.
    QSet<platform::ManagedObject*> insertedBefore;
    for (platform::ManagedObject* object : context->insertedObjects())
        insertedBefore.insert(object);
    platform::TypedStreamUnarchiver unarchiver(data);
    VLFilter::prepareDecoder(unarchiver, context.get());
    platform::ErrorPtr decodeError;
    const platform::Value root = unarchiver.decodeRootObject(&decodeError);
    std::vector<VLFilter*> filters;
    QString failure;
    if (decodeError) {
        failure = unarchiver.failureReason().isEmpty() ? decodeError->localizedDescription() : unarchiver.failureReason();
    } else if (!root.isArray()) {
        failure = QStringLiteral("the conditions are not a list");
    } else {
        for (const platform::Value& element : root.array()) {
            auto* filter = dynamic_cast<VLFilter*>(element.object().get());
            if (!filter) {
                failure = QStringLiteral("an element of the conditions is not a condition");
                break;
            }
            filters.push_back(filter);
        }
    }
    platform::ErrorPtr result;
    if (!failure.isNull()) {
        filters.clear();
        for (platform::ManagedObject* object : context->insertedObjects()) {
            if (!insertedBefore.contains(object) && dynamic_cast<VLFilter*>(object))
                context->deleteObject(object);
        }
        result = errorWithDescription(ZRLocalizedStringWithDefaultValue(
            QStringLiteral("VLSQLiteLoadOperation.smartAlbumDecodeError"),
            QStringLiteral("Could not decode smart album “%@” (%@)"), album->name(), failure));
    }

    const platform::EntityDescription* entity = album->entity();
    for (const char* column : {"matchAllFilters", "activeFilterBar", "keepRollsTogether"}) {
        const QString key = QString::fromLatin1(column);
        album->setValue(VLReaderToolkit::attributeValue(entity->attributeForName(key),
                                                        valueOrNone(results->value(key)), nullptr),
                        key);
    }
    for (std::size_t index = 0; index < filters.size(); ++index)
        filters[index]->setValue(platform::Value(static_cast<std::int32_t>(index)), QStringLiteral("index"));
    album->setFilters(filters);
    album->setValue(data.isNull() ? platform::Value() : platform::Value(data), QStringLiteral("filterArrayData"));
    return result;
}

platform::ErrorPtr VLSQLiteLoadOperation::createLastMonthsAlbum()
{
    const platform::ValueDictionary* albumData2 = albumData2Dict();
    platform::Value monthAlbum;
    if (albumData2) {
        const auto albums = albumData2->find(QStringLiteral("List of Albums"));
        if (albums != albumData2->end() && albums->second.isArray()) {
            for (const platform::Value& candidate : albums->second.array()) {
                if (candidate.value(QStringLiteral("Album Type")) == platform::Value(QStringLiteral("Special Month"))) {
                    monthAlbum = candidate;
                    break;
                }
            }
        }
    }
    const AttributeProvider provider = [&](const QString& key) {
        if (!monthAlbum.isDictionary())
            return platform::Value();
        if (key == QLatin1String("name"))
            return monthAlbum.value(QStringLiteral("AlbumName"));
        if (key == QLatin1String("comment"))
            return monthAlbum.value(QStringLiteral("Comments"));
        return platform::Value();
    };
    const ContainerLoader photoLoader = [&](VLContainer* container) {
        auto* album = dynamic_cast<VLSmartAlbum*>(container);
        if (!album)
            return;
        const platform::Date now = m_clock ? m_clock() : platform::Date::now();
        auto context = managedObjectContext();
        VLDateFilter* filter = VLDateFilter::insertInManagedObjectContext(context.get());
        filter->setValue(platform::Value(9), QStringLiteral("filterType"));
        filter->setValue(platform::Value(6), QStringLiteral("filterOperation"));
        filter->setValue(platform::Value(oneYearBefore(now)), QStringLiteral("arg1"));
        filter->setValue(platform::Value(now), QStringLiteral("arg2"));
        filter->setValue(platform::Value(QStringLiteral("date")), QStringLiteral("criteriaKeyPath"));
        album->setFilters(std::vector<VLFilter*>{filter});
        if (const platform::ErrorPtr loadError = loadPhotosFromSQLiteLoadOperation(album))
            logError(loadError);
        // Stored conditions of the album replaced the date condition.
        if (filter->album() != album)
            context->deleteObject(filter);
    };
    platform::ErrorPtr error;
    createOrUpdateAlbumWithID(LastMonthsAlbumID, LastMonths, provider, photoLoader, 0, 0, &error);
    return error;
}
