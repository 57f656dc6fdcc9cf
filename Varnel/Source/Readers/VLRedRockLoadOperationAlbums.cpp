// The iPhoto 9 and Aperture reader: albums, folders and smart albums.
//
// Albums are the visible RKAlbum rows; the rules of AlbumTypes.plist give each
// its container type. A folder is an RKFolder row (folderType 1) with an
// implicit album, the RKAlbum row named by its implicitAlbumUuid: the
// snapshot knows the folder by that album's id, so an album's parent is the
// implicit album of the folder holding it. The album tree (loops of folders
// in damaged data included) is the toolkit's work once every album is read.
//
// Choices of this implementation:
//   - album ids are read as 64-bit integers; rows whose id is not a positive
//     integer, and rows without a uuid, are skipped with a log line;
//   - view and query data are decoded in strict mode: property-list kinds,
//     their locked forms and row-id lists, nothing else;
//   - the photos an album's custom sort order does not name follow in the
//     order of the member query (by name), never in hash order;
//   - the albums and folders inside a magic folder, which is not read, are
//     top-level like those of a folder without its sort-order row, rather
//     than left out with it;
//   - a condition left half made by a query its class does not know is
//     taken out of the snapshot again;
//   - the any-text search runs on the reader's own connection, where the
//     properties database is attached, so that a library read from a private
//     copy is searched there too and the library's files are never opened
//     again.

#include "Varnel/Source/Readers/VLRedRockLoadOperation.h"
#include "Varnel/Source/Readers/VLRedRockLoadOperation_p.h"

#include "Varnel/Source/Model/VLIDList.h"
#include "Varnel/Source/Model/VLRidList.h"
#include "Varnel/Source/Readers/VLReaderTableColumns.h"
#include "Varnel/Source/Readers/VLReaderToolkit.h"
#include "Varnel/Source/Readers/VLReadersLogging.h"
#include "Varnel/Source/VLManagedObject/VLAlbum.h"
#include "Varnel/Source/VLManagedObject/VLAnyTextFilter.h"
#include "Varnel/Source/VLManagedObject/VLContainer.h"
#include "Varnel/Source/VLManagedObject/VLFilter.h"
#include "Varnel/Source/VLManagedObject/VLMultiFilter.h"
#include "Varnel/Source/VLManagedObject/VLSmartAlbum.h"

#include "ZRFoundation/ZRLocalizedString.h"
#include "ZRFoundation/ZRSqliteAdditions.h"
#include "ZRFoundation/ZRSqliteDatabase.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Format.h"
#include "Platform/Foundation/KeyedUnarchiver.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/SqliteResultSet.h"
#include "Platform/Foundation/SqliteStatement.h"
#include "Platform/ObjectStore/EntityDescription.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"

#include <QtCore/QSet>

using namespace VLRedRockReader;

namespace vlredrockalbums {

const platform::FourCharCode Unknown("aluk");
const platform::FourCharCode Folder("fldr");
const platform::FourCharCode LibraryAlbum("aral");
const platform::FourCharCode Trash("tral");

const QString LibraryFolderUuid = QStringLiteral("LibraryFolder");
const QString LibraryAlbumUuid = QStringLiteral("allPhotosAlbum");
const QString MobileMeService = QStringLiteral("IPHPublishServiceMobileMe");

platform::Value entry(const platform::ValueDictionary& info, const QString& key)
{
    const auto found = info.find(key);
    return found != info.end() ? found->second : platform::Value();
}

QString textEntry(const platform::ValueDictionary& info, const QString& key)
{
    return textValue(entry(info, key));
}

// An id from 1 to 2^31-1, or none.
std::optional<std::int64_t> idEntry(const platform::ValueDictionary& info, const QString& key)
{
    const std::optional<std::int64_t> id = integerValue(entry(info, key));
    return id && VLArchiveLoadOperation::isUsableObjectID(*id) ? id : std::nullopt;
}

// The value at a path of dictionary keys; none when a step is missing or no dictionary.
platform::Value valueAtPath(const platform::Value& root, std::initializer_list<const char*> path)
{
    platform::Value value = root;
    for (const char* key : path) {
        if (!value.isDictionary())
            return {};
        value = entry(value.dictionary(), QString::fromLatin1(key));
    }
    return value;
}

// The conditions that `filter` holds (text and compound conditions), recursively.
void collectHeldFilters(VLFilter* filter, QSet<VLFilter*>& held)
{
    std::vector<VLFilter*> pending{filter};
    while (!pending.empty()) {
        VLFilter* current = pending.back();
        pending.pop_back();
        std::vector<VLFilter*> children;
        if (auto* anyText = dynamic_cast<VLAnyTextFilter*>(current))
            children = anyText->textFilters().toVector();
        else if (auto* multi = dynamic_cast<VLMultiFilter*>(current))
            children = multi->subfilters().toVector();
        for (VLFilter* child : children) {
            if (child && !held.contains(child)) {
                held.insert(child);
                pending.push_back(child);
            }
        }
    }
}

} // namespace vlredrockalbums

namespace rra = vlredrockalbums;

// ---- info maps

void VLRedRockLoadOperation::InfoMap::insert(const QString& uuid, platform::ValueDictionary info)
{
    if (uuid.isEmpty())
        return;
    const auto found = m_infos.find(uuid);
    if (found != m_infos.end()) {
        *found = std::move(info);
        return;
    }
    m_order.push_back(uuid);
    m_infos.insert(uuid, std::move(info));
}

const platform::ValueDictionary* VLRedRockLoadOperation::InfoMap::find(const QString& uuid) const
{
    if (uuid.isEmpty())
        return nullptr;
    const auto found = m_infos.constFind(uuid);
    return found != m_infos.cend() ? &found.value() : nullptr;
}

// ---- archives

platform::Value VLRedRockLoadOperation::decodeAlbumArchive(const QByteArray& data, platform::ErrorPtr* error)
{
    platform::KeyedUnarchiver unarchiver(data);
    VLRidList::prepareDecoder(unarchiver);
    unarchiver.setClassName(QStringLiteral("HgLockedDictionary"), QStringLiteral("NSMutableDictionary"));
    unarchiver.setClassName(QStringLiteral("HgLockedArray"), QStringLiteral("NSMutableArray"));
    unarchiver.setClassName(QStringLiteral("HgLockedSet"), QStringLiteral("NSMutableSet"));
    return unarchiver.decodeRootObject(error);
}

// ---- album and folder info

VLRedRockLoadOperation::InfoMap VLRedRockLoadOperation::fetchAlbumInfoWithError(platform::ErrorPtr* error)
{
    startTimingForName(QStringLiteral("albums.fetchAlbumInfo"));
    InfoMap map;
    platform::SqliteDatabase& library = *m_libraryDatabase;
    const QString album = QStringLiteral("RKAlbum");
    platform::ErrorPtr failure = m_columns->require(library, {album, QStringLiteral("RKCustomSortOrder")});
    std::unique_ptr<platform::SqliteResultSet> results;
    if (!failure) {
        QStringList selected{QStringLiteral("RKAlbum.modelId"), QStringLiteral("RKAlbum.uuid")};
        for (const char* column : {"name", "albumType", "albumSubclass", "serviceName", "queryData", "viewData", "folderUuid",
                                   "sortKeyPath"})
            selected << m_columns->select(library, album, QLatin1String(column));
        selected << m_columns->select(library, QStringLiteral("RKCustomSortOrder"), QStringLiteral("orderNumber"));
        // An album without the hidden or trash column is neither.
        results = executeQueryAndReturnError(
            library, &failure,
            QStringLiteral("SELECT %1 FROM RKAlbum LEFT OUTER JOIN RKCustomSortOrder ON "
                           "RKAlbum.uuid=RKCustomSortOrder.objectUuid WHERE %2 = 0 AND %3 = 0")
                .arg(selected.join(QStringLiteral(", ")),
                     m_columns->expression(library, album, QStringLiteral("isHidden"), album, QStringLiteral("0")),
                     m_columns->expression(library, album, QStringLiteral("isInTrash"), album, QStringLiteral("0"))),
            {});
    }
    const bool skipMobileMe = libraryVersionAtLeast(QStringLiteral("9.3"));
    while (results && results->next(&failure)) {
        platform::ValueDictionary info = results->rowDictionary(platform::SqliteResultSet::NullColumns::Omit);
        if (skipMobileMe && rra::textEntry(info, QStringLiteral("serviceName")) == rra::MobileMeService)
            continue;
        const platform::Value viewData = rra::entry(info, QStringLiteral("viewData"));
        if (viewData.isData()) {
            platform::ErrorPtr decodeError;
            const platform::Value root = decodeAlbumArchive(viewData.toData(), &decodeError);
            if (decodeError) {
                logDebugString(platform::format(QStringLiteral("Exception %@ while decoding album viewData %@"),
                                                decodeError->localizedDescription(), platform::Value(info)));
            } else {
                const platform::Value comment = rra::valueAtPath(root, {"IPAlbum", "attributes", "AAnnotation"});
                if (comment.isString())
                    info[QStringLiteral("comment")] = comment;
            }
        }
        const QString uuid = rra::textEntry(info, QStringLiteral("uuid"));
        // Albums and folders are known by their uuids.
        if (uuid.isEmpty()) {
            logInfoString(platform::format("Skipping an album row without a uuid (modelId = %@)",
                                           rra::entry(info, QStringLiteral("modelId"))));
            continue;
        }
        if (uuid == rra::LibraryAlbumUuid)
            info[QStringLiteral("name")] = platform::Value(ZRLocalizedStringWithDefaultValue(
                QStringLiteral("VLRedRockLoadOperation.libraryAlbumName"), QStringLiteral("Photos")));
        map.insert(uuid, std::move(info));
    }
    results.reset();
    if (error)
        *error = failure;
    endTimingForName(QStringLiteral("albums.fetchAlbumInfo"));
    return map;
}

VLRedRockLoadOperation::InfoMap VLRedRockLoadOperation::fetchFolderInfoWithError(platform::ErrorPtr* error)
{
    startTimingForName(QStringLiteral("albums.fetchFolderInfo"));
    InfoMap map;
    platform::SqliteDatabase& library = *m_libraryDatabase;
    const QString folder = QStringLiteral("RKFolder");
    const QString sortOrder = QStringLiteral("RKCustomSortOrder");
    platform::ErrorPtr failure = m_columns->require(library, {folder, sortOrder});
    std::unique_ptr<platform::SqliteResultSet> results;
    if (!failure) {
        // The test of the joined sort-order row leaves out folders without a
        // row of purpose default or kind in their parent folder; sort-order
        // rows without a purpose count as default ones.
        const QString purpose = m_columns->expression(library, sortOrder, QStringLiteral("purpose"), sortOrder,
                                                      QStringLiteral("'default'"));
        results = executeQueryAndReturnError(
            library, &failure,
            QStringLiteral("SELECT RKFolder.modelId, RKFolder.uuid, RKFolder.parentFolderUuid, %1, %2, %3, %4 FROM "
                           "RKFolder LEFT OUTER JOIN RKCustomSortOrder ON RKFolder.uuid=RKCustomSortOrder.objectUuid AND "
                           "RKFolder.parentFolderUuid=RKCustomSortOrder.containerUuid WHERE RKFolder.folderType = 1 AND "
                           "RKFolder.uuid NOT IN ('AllProjectsItem', 'TrashFolder') AND RKFolder.parentFolderUuid <> "
                           "'AllProjectsItem' AND (%5='default' OR %5='kind')")
                .arg(m_columns->select(library, folder, QStringLiteral("name")),
                     m_columns->select(library, folder, QStringLiteral("implicitAlbumUuid")),
                     m_columns->select(library, folder, QStringLiteral("isMagic")),
                     m_columns->select(library, sortOrder, QStringLiteral("orderNumber")), purpose),
            {});
    }
    while (results && results->next(&failure)) {
        platform::ValueDictionary info = results->rowDictionary(platform::SqliteResultSet::NullColumns::Omit);
        const QString uuid = rra::textEntry(info, QStringLiteral("uuid"));
        if (uuid.isEmpty()) {
            logInfoString(platform::format("Skipping a folder row without a uuid (modelId = %@)",
                                           rra::entry(info, QStringLiteral("modelId"))));
            continue;
        }
        map.insert(uuid, std::move(info));
    }
    results.reset();
    if (error)
        *error = failure;
    endTimingForName(QStringLiteral("albums.fetchFolderInfo"));
    return map;
}

// ---- album types

const platform::ValueArray& VLRedRockLoadOperation::albumTypeRules()
{
    static const platform::ValueArray rules = [] {
        const QString path = platform::Bundle::main()->pathForResource(QStringLiteral("AlbumTypes"), QStringLiteral("plist"));
        platform::ErrorPtr error;
        const platform::Value value = path.isEmpty() ? platform::Value() : platform::readPropertyListFile(path, nullptr, &error);
        if (!value.isArray()) {
            qCWarning(lcVLRedRockAlbums) << "The resource AlbumTypes cannot be read"
                                         << (error ? error->localizedDescription() : QString());
            return platform::ValueArray();
        }
        return value.array();
    }();
    return rules;
}

platform::FourCharCode VLRedRockLoadOperation::albumTypeForAlbumInfo(const platform::ValueDictionary& info) const
{
    return albumTypeForAlbumInfo(info, albumTypeRules());
}

platform::FourCharCode VLRedRockLoadOperation::albumTypeForAlbumInfo(const platform::ValueDictionary& info,
                                                                     const platform::ValueArray& rules)
{
    for (const platform::Value& rule : rules) {
        if (!rule.isDictionary())
            continue;
        const platform::Value matching = rra::entry(rule.dictionary(), QStringLiteral("matchingDict"));
        const std::optional<std::int64_t> type = integerValue(rra::entry(rule.dictionary(), QStringLiteral("type")));
        if (!matching.isDictionary() || !type || *type < 0 || *type > static_cast<std::int64_t>(UINT32_MAX))
            continue;
        bool matches = true;
        for (const auto& [key, required] : matching.dictionary()) {
            const auto found = info.find(key);
            if (found == info.end() || !(found->second == required)) {
                matches = false;
                break;
            }
        }
        if (matches)
            return platform::FourCharCode(static_cast<std::uint32_t>(*type));
    }
    return rra::Unknown;
}

// ---- the stage

platform::ErrorPtr VLRedRockLoadOperation::loadAlbums()
{
    platform::ErrorPtr error;
    const InfoMap albums = fetchAlbumInfoWithError(&error);
    if (error)
        return error;
    const InfoMap folders = fetchFolderInfoWithError(&error);
    if (error)
        return error;

    // The id of the album that stands for a folder: its implicit album. A
    // magic folder is not read: what it holds is top-level.
    const auto implicitAlbumID = [&](const platform::ValueDictionary& folder) -> std::int64_t {
        if (integerValue(rra::entry(folder, QStringLiteral("isMagic"))).value_or(0) != 0)
            return 0;
        const platform::ValueDictionary* implicit = albums.find(rra::textEntry(folder, QStringLiteral("implicitAlbumUuid")));
        return implicit ? rra::idEntry(*implicit, QStringLiteral("modelId")).value_or(0) : 0;
    };

    platform::ErrorPtr albumError;
    for (const QString& uuid : albums.uuids()) {
        platform::ValueDictionary info = *albums.find(uuid);
        const platform::FourCharCode type = albumTypeForAlbumInfo(info);
        if (type == rra::Unknown)
            continue;
        const std::optional<std::int64_t> albumID = rra::idEntry(info, QStringLiteral("modelId"));
        if (!albumID) {
            logInfoString(platform::format("Skipping an album row without a valid id (modelId = %@)",
                                           rra::entry(info, QStringLiteral("modelId"))));
            continue;
        }
        std::int64_t parentID = 0;
        std::int64_t siblingIndex = integerValue(rra::entry(info, QStringLiteral("orderNumber"))).value_or(0);
        const platform::ValueDictionary* holder = folders.find(rra::textEntry(info, QStringLiteral("folderUuid")));
        if (type == rra::Folder) {
            // The folder this album stands for.
            const platform::ValueDictionary* folder = holder;
            if (!folder || integerValue(rra::entry(*folder, QStringLiteral("isMagic"))).value_or(0) != 0)
                continue;
            if (!info.count(QStringLiteral("name"))) {
                const platform::Value name = rra::entry(*folder, QStringLiteral("name"));
                if (name.isString())
                    info[QStringLiteral("name")] = name;
            }
            if (const platform::ValueDictionary* parentFolder =
                    folders.find(rra::textEntry(*folder, QStringLiteral("parentFolderUuid"))))
                parentID = implicitAlbumID(*parentFolder);
            siblingIndex = integerValue(rra::entry(*folder, QStringLiteral("orderNumber"))).value_or(0);
        } else if (holder && rra::textEntry(*holder, QStringLiteral("uuid")) != rra::LibraryFolderUuid) {
            parentID = implicitAlbumID(*holder);
        }

        const platform::EntityDescription& albumEntity = entity(VLContainer::entityNameForAlbumType(type));
        const platform::Value queryData = rra::entry(info, QStringLiteral("queryData"));
        const QByteArray queryBytes = queryData.isData() ? queryData.toData() : QByteArray();
        const AttributeProvider provider = [&](const QString& key) { return attributeForKey(key, albumEntity, info); };
        const ContainerLoader photoLoader = [&](VLContainer* container) {
            auto* album = dynamic_cast<VLAlbum*>(container);
            if (!album)
                return;
            // The album keeps what could be read; the task log says what could not.
            if (const platform::ErrorPtr loadError =
                    loadPhotosFromRedRockLoadOperation(album, queryBytes, rra::textEntry(info, QStringLiteral("sortKeyPath"))))
                (void)logError(loadError);
        };
        // A call for an album the restriction leaves out leaves the error as it was.
        createOrUpdateAlbumWithID(*albumID, type, provider, photoLoader, parentID, siblingIndex, &albumError);
    }
    return albumError;
}

// ---- photos of an album

std::shared_ptr<VLIDList> VLRedRockLoadOperation::photoIDListFromResultSet(platform::SqliteResultSet& results,
                                                                           const QStringList* orderedPhotoUuids,
                                                                           platform::ErrorPtr* error)
{
    // Rows in their order; a uuid met again keeps its place and takes the later id.
    std::vector<std::int64_t> ids;
    std::vector<bool> taken;
    QHash<QString, std::size_t> positions;
    platform::ErrorPtr failure;
    while (results.next(&failure)) {
        const std::optional<std::int64_t> id = integerValue(results.value(0));
        if (!id)
            continue;
        const platform::Value uuid = results.value(1);
        if (uuid.isString()) {
            const auto found = positions.constFind(uuid.string());
            if (found != positions.cend()) {
                ids[*found] = *id;
                continue;
            }
            positions.insert(uuid.string(), ids.size());
        }
        ids.push_back(*id);
    }
    taken.assign(ids.size(), false);
    auto list = std::make_shared<VLIDList>(static_cast<std::uint64_t>(ids.size()));
    if (orderedPhotoUuids) {
        for (const QString& uuid : *orderedPhotoUuids) {
            const auto found = positions.constFind(uuid);
            if (found == positions.cend() || taken[*found])
                continue;
            taken[*found] = true;
            list->addId(ids[*found]);
        }
    }
    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (!taken[i])
            list->addId(ids[i]);
    }
    if (error)
        *error = failure;
    return list;
}

platform::ErrorPtr VLRedRockLoadOperation::loadPhotosFromRedRockLoadOperation(VLAlbum* album, const QByteArray& queryData,
                                                                          const QString& sortKeyPath)
{
    if (auto* smartAlbum = dynamic_cast<VLSmartAlbum*>(album)) {
        startTimingForName(QStringLiteral("albums.smartAlbumRefresh"));
        std::shared_ptr<VLIDList> list;
        if (!loadSmartAlbumFilters()) {
            list = libraryVersionAtLeast(QStringLiteral("9.4")) ? photoIDListFromAlbumDataDictForAlbumID(album->idValue())
                                                               : photoIDListFromAlbumData2DictForAlbumID(album->idValue());
        }
        if (list) {
            album->setPhotoIDList(list);
            album->setVisiblePhotoIDList(visibleIDListForIDList(*list));
        } else {
            // The photos follow from the conditions when the toolkit refreshes
            // the smart albums; until then the album has none.
            if (!album->photoIDList())
                album->setPhotoIDList(std::make_shared<VLIDList>());
            if (!album->visiblePhotoIDList())
                album->setVisiblePhotoIDList(std::make_shared<VLIDList>());
            loadFiltersFromRedRockLoadOperation(smartAlbum, queryData);
        }
        endTimingForName(QStringLiteral("albums.smartAlbumRefresh"));
        return nullptr;
    }

    const platform::FourCharCode type = album->containerType();
    // The photo application computes its last import, as it does its smart
    // lists, and keeps its photos only in its album-data files; member rows,
    // when a library has them, are read below.
    if (type == platform::fourCC("lstR")) {
        const std::shared_ptr<VLIDList> list = libraryVersionAtLeast(QStringLiteral("9.4"))
            ? photoIDListFromAlbumDataDictForAlbumID(album->idValue())
            : photoIDListFromAlbumData2DictForAlbumID(album->idValue());
        if (list && list->count() > 0) {
            album->setPhotoIDList(list);
            album->setVisiblePhotoIDList(visibleIDListForIDList(*list));
            return nullptr;
        }
    }
    platform::ErrorPtr error;
    std::unique_ptr<platform::SqliteResultSet> results;
    std::optional<QStringList> orderedUuids;
    platform::SqliteDatabase& library = *m_libraryDatabase;
    const QString versions = QStringLiteral("RKVersion");
    if (type == rra::LibraryAlbum || type == rra::Trash) {
        if ((error = m_columns->require(library, {versions})))
            return error;
        // Without the trash column nothing is in the trash; without the other every version shows.
        results = executeQueryAndReturnError(
            library, &error,
            QStringLiteral("SELECT modelId, uuid FROM RKVersion WHERE %1=%2 AND %3=1")
                .arg(m_columns->expression(library, versions, QStringLiteral("isInTrash"), QString(), QStringLiteral("0")),
                     type == rra::LibraryAlbum ? QStringLiteral("0") : QStringLiteral("1"),
                     m_columns->expression(library, versions, QStringLiteral("showInLibrary"), QString(),
                                           QStringLiteral("1"))),
            {});
    } else {
        if (!m_albumSortOrderStatement) {
            const QString sortOrder = QStringLiteral("RKCustomSortOrder");
            if ((error = m_columns->require(library, {sortOrder})))
                return error;
            m_albumSortOrderStatement = m_libraryDatabase->prepare(
                QStringLiteral("SELECT objectUuid FROM RKCustomSortOrder WHERE containerUuid=? ORDER BY %1")
                    .arg(m_columns->expression(library, sortOrder, QStringLiteral("orderNumber"))),
                &error);
            if (!m_albumSortOrderStatement)
                return error;
        }
        if (!m_albumPhotosStatement) {
            if ((error = m_columns->require(library, {versions, QStringLiteral("RKAlbumVersion")})))
                return error;
            m_albumPhotosStatement = m_libraryDatabase->prepare(
                QStringLiteral("SELECT RKVersion.modelId, RKVersion.uuid FROM RKVersion INNER JOIN RKAlbumVersion ON "
                               "RKVersion.modelId=RKAlbumVersion.versionId WHERE RKAlbumVersion.albumId=? ORDER BY %1")
                    .arg(m_columns->expression(library, versions, QStringLiteral("name"), versions)),
                &error);
            if (!m_albumPhotosStatement)
                return error;
        }
        const QString guid = album->guid();
        orderedUuids.emplace();
        if (!guid.isNull()) {
            if (!m_albumSortOrderStatement->bind({platform::Value(guid)}, &error))
                return error;
            auto order = m_albumSortOrderStatement->executeQuery(&error);
            if (!order)
                return error;
            while (order->next(&error)) {
                const platform::Value uuid = order->value(0);
                if (uuid.isString())
                    orderedUuids->push_back(uuid.string());
            }
            order->close();
            if (error)
                return error;
        }
        if (!m_albumPhotosStatement->bind({platform::Value(album->idValue())}, &error))
            return error;
        auto members = m_albumPhotosStatement->executeQuery(&error);
        if (!members)
            return error;
        results = std::move(members);
    }
    if (!results)
        return error;
    const std::shared_ptr<VLIDList> list =
        photoIDListFromResultSet(*results, orderedUuids ? &*orderedUuids : nullptr, &error);
    results->close();
    if (error)
        return error;
    if (orderedUuids) {
        // The album's own mode: sort-order rows, a manual sort ("custom."
        // key paths), or, for an album without photos and without a sort of
        // its own (a new album), the manual order its first photo will start,
        // as iPhoto 8 reads every album. An album of photos without rows or
        // sort is in the order of their names.
        const bool manualSort = sortKeyPath.startsWith(QLatin1String("custom."));
        const bool newAlbum = sortKeyPath.isEmpty() && list->count() == 0;
        if (!orderedUuids->isEmpty() || manualSort || newAlbum)
            album->setValue(platform::Value(true), QStringLiteral("hasManualPhotoOrdering"));
    }
    album->setPhotoIDList(list);
    album->setVisiblePhotoIDList(type == rra::Trash ? list->copy() : visibleIDListForIDList(*list));
    return nullptr;
}

// ---- smart-album conditions

void VLRedRockLoadOperation::loadFiltersFromRedRockLoadOperation(VLSmartAlbum* album, const QByteArray& queryData)
{
    if (queryData.isNull())
        return;
    platform::ManagedObjectContext* context = managedObjectContext().get();
    std::vector<VLFilter*> filters = album->filters().toVector();
    QString failure;
    try {
        platform::ErrorPtr decodeError;
        const platform::Value root = decodeAlbumArchive(queryData, &decodeError);
        if (decodeError)
            platform::Exception::raise(platform::Exception::InvalidArgument, decodeError->localizedDescription());
        if (!root.isDictionary())
            platform::Exception::raise(platform::Exception::InvalidArgument,
                                       QStringLiteral("the query is no dictionary"));
        const platform::ValueDictionary& query = root.dictionary();
        const platform::Value enabled = rra::entry(query, QStringLiteral("queryIsEnabled"));
        if (enabled.isNumber() && !enabled.isReal() && enabled.toInt64() == 1) {
            const platform::EntityDescription* albumEntity = album->entity();
            album->setValue(VLReaderToolkit::attributeValue(albumEntity->attributeForName(QStringLiteral("matchAllFilters")),
                                                            rra::entry(query, QStringLiteral("queryMatchType")), nullptr),
                            QStringLiteral("matchAllFilters"));
            const platform::Value subqueries = rra::entry(query, QStringLiteral("querySubqueries"));
            if (subqueries.hasValue() && !subqueries.isArray())
                platform::Exception::raise(platform::Exception::InvalidArgument,
                                           QStringLiteral("the subqueries are no list"));
            if (subqueries.isArray()) {
                for (const platform::Value& subquery : subqueries.array()) {
                    if (!subquery.isDictionary())
                        platform::Exception::raise(platform::Exception::InvalidArgument,
                                                   QStringLiteral("a subquery is no dictionary"));
                    if (!rra::entry(subquery.dictionary(), QStringLiteral("queryIsEnabled")).toBool())
                        continue;
                    if (VLFilter* filter = VLFilter::makeWithQueryDict(subquery.dictionary(), context)) {
                        filter->setValue(platform::Value(static_cast<std::int32_t>(filters.size())), QStringLiteral("index"));
                        filters.push_back(filter);
                        album->setFilters(filters);
                    }
                }
            }
        }
        album->setValue(platform::Value(queryData), QStringLiteral("queryData"));
        return;
    } catch (const platform::Exception& exception) {
        failure = exception.reason();
    }
    logDebugString(platform::format(QStringLiteral("couldn't decode query data for album %@: %@"), album->name(), failure));
    // A condition that its query left half made belongs to no album: it goes.
    QSet<VLFilter*> held;
    std::vector<VLFilter*> loose;
    for (platform::ManagedObject* object : context->insertedObjects()) {
        auto* filter = dynamic_cast<VLFilter*>(object);
        if (!filter || filter->isDeleted())
            continue;
        rra::collectHeldFilters(filter, held);
        if (!filter->album())
            loose.push_back(filter);
    }
    for (VLFilter* filter : loose) {
        if (held.contains(filter))
            continue;
        QSet<VLFilter*> inside;
        rra::collectHeldFilters(filter, inside);
        for (VLFilter* member : inside)
            context->deleteObject(member);
        context->deleteObject(filter);
    }
}

// ---- custom predicates

platform::PredicatePtr VLRedRockLoadOperation::customPredicateForFilter(VLFilter* filter)
{
    auto* anyText = dynamic_cast<VLAnyTextFilter*>(filter);
    if (!anyText || !m_libraryDatabase)
        return nullptr;
    platform::ErrorPtr error;
    auto results = executeQueryAndReturnError(
        *m_libraryDatabase, &error, VLAnyTextFilter::rkFilterQueryString(),
        {platform::Value(VLAnyTextFilter::likePatternForText(anyText->arg1().toString()))});
    platform::ValueArray ids;
    QSet<std::int64_t> seen;
    while (results && results->next(&error)) {
        if (const std::optional<std::int64_t> id = integerValue(results->value(0))) {
            if (!seen.contains(*id)) {
                seen.insert(*id);
                ids.push_back(platform::Value(*id));
            }
        }
    }
    results.reset();
    if (error) {
        logDebugString(platform::format(QStringLiteral("The text search of condition %@ failed: %@"),
                                        anyText->filterDescription(), error->localizedDescription()));
        return nullptr;
    }
    return anyText->predicateWithMatchingPhotoIDs(platform::ValueSet::fromDistinctValues(std::move(ids)),
                                                  managedObjectContext().get());
}
