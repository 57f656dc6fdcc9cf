#include "Varnel/Source/Catalogue/VLTestSmartAlbumsOperation.h"

#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Model/VLArchive.h"
#include "Varnel/Source/Readers/VLArchiveLoadOperation.h"
#include "Varnel/Source/Readers/VLRedRockLoadOperation.h"
#include "Varnel/Source/Readers/VLXMLLoadOperation.h"
#include "Varnel/Source/VLManagedObject/VLPhoto.h"
#include "Varnel/Source/VLManagedObject/VLSmartAlbum.h"

#include "ZRFoundation/ZRObjectAdditions.h"

#include "Platform/Foundation/Class.h"
#include "Platform/Foundation/Format.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"

#include <algorithm>
#include <iterator>
#include <set>

namespace vltestsmartalbumsoperation {

const QString SubqueriesKey = QStringLiteral("querySubqueries");
const QString IsEnabledKey = QStringLiteral("queryIsEnabled");

// The ids of the album's visible photos that are not hidden. AlbumData.xml
// does not say which photos are hidden, so a photo hidden in the library's own
// reading (`reference`) counts as hidden in either reading.
std::set<std::int64_t> shownPhotoIDs(VLAlbum& album, VLArchive& reference)
{
    std::set<std::int64_t> ids;
    for (VLPhoto* photo : album.visiblePhotos()) {
        if (photo->hiddenValue())
            continue;
        const std::int64_t id = photo->idValue();
        if (VLPhoto* own = reference.photoWithID(id); own && own->hiddenValue())
            continue;
        ids.insert(id);
    }
    return ids;
}

// The ids of `from` that `without` lacks, ascending, as a list for the log.
platform::ValueArray idsMissingFrom(const std::set<std::int64_t>& from, const std::set<std::int64_t>& without)
{
    platform::ValueArray ids;
    std::set<std::int64_t> difference;
    std::set_difference(from.begin(), from.end(), without.begin(), without.end(),
                        std::inserter(difference, difference.end()));
    for (const std::int64_t id : difference)
        ids.emplace_back(id);
    return ids;
}

} // namespace vltestsmartalbumsoperation

const platform::Class& VLTestSmartAlbumsOperation::staticClass()
{
    static const platform::Class cls(
        platform::ClassBuilder<VLTestSmartAlbumsOperation>(QStringLiteral("VLTestSmartAlbumsOperation")));
    return cls;
}
PLATFORM_REGISTER_CLASS(VLTestSmartAlbumsOperation);

VLTestSmartAlbumsOperation::VLTestSmartAlbumsOperation(const std::shared_ptr<VLLibrary>& library)
    : m_library(library)
{
}

VLTestSmartAlbumsOperation::~VLTestSmartAlbumsOperation() = default;

std::shared_ptr<VLLibrary> VLTestSmartAlbumsOperation::library() const
{
    std::lock_guard lock(m_fieldsMutex);
    return m_library;
}

void VLTestSmartAlbumsOperation::setLibrary(const std::shared_ptr<VLLibrary>& library)
{
    std::lock_guard lock(m_fieldsMutex);
    m_library = library;
}

std::optional<std::vector<VLSmartAlbum*>> VLTestSmartAlbumsOperation::failedAlbums() const
{
    std::lock_guard lock(m_fieldsMutex);
    return m_failedAlbums;
}

std::optional<QStringList> VLTestSmartAlbumsOperation::failedAlbumNames() const
{
    std::lock_guard lock(m_fieldsMutex);
    return m_failedAlbumNames;
}

void VLTestSmartAlbumsOperation::setFailedAlbums(const std::vector<VLSmartAlbum*>& albums)
{
    QStringList names;
    for (VLSmartAlbum* album : albums)
        names.push_back(album->name());
    std::lock_guard lock(m_fieldsMutex);
    m_failedAlbums = albums;
    m_failedAlbumNames = names;
}

void VLTestSmartAlbumsOperation::removeDisabledQueriesFromDict(platform::ValueDictionary& query)
{
    const auto found = query.find(vltestsmartalbumsoperation::SubqueriesKey);
    if (found == query.end() || !found->second.isArray())
        return;
    platform::ValueArray kept;
    for (const platform::Value& subquery : found->second.array()) {
        if (!subquery.isDictionary())
            continue;
        const auto enabled = subquery.dictionary().find(vltestsmartalbumsoperation::IsEnabledKey);
        if (enabled == subquery.dictionary().end() || !enabled->second.toBool())
            continue;
        platform::ValueDictionary cleaned = subquery.dictionary();
        removeDisabledQueriesFromDict(cleaned);
        kept.emplace_back(std::move(cleaned));
    }
    found->second = platform::Value(std::move(kept));
}

platform::Value VLTestSmartAlbumsOperation::performOperationWithError(platform::ErrorPtr* error)
{
    const std::shared_ptr<VLLibrary> target = library();

    // The program's own evaluation: the default reader with the conditions read.
    const auto computed = std::make_shared<VLArchive>(target);
    if (platform::ErrorPtr loadError = loadArchive(computed, 0.5f, [](VLArchiveLoadOperation& loader) {
            loader.setLoadSmartAlbumFilters(true);
        })) {
        platform::setError(error, loadError);
        return platform::Value();
    }
    // The photo application's lists, as AlbumData.xml holds them.
    const auto written = std::make_shared<VLArchive>(target);
    written->setLoaderPrototype(std::make_shared<VLXMLLoadOperation>());
    if (platform::ErrorPtr loadError = loadArchive(written, 0.5f, nullptr)) {
        platform::setError(error, loadError);
        return platform::Value();
    }
    {
        std::lock_guard lock(m_fieldsMutex);
        m_computedArchive = computed;
    }

    std::vector<VLSmartAlbum*> failed;
    for (VLAlbum* album : computed->albums().value_or(std::vector<VLAlbum*>())) {
        auto* smartAlbum = dynamic_cast<VLSmartAlbum*>(album);
        if (smartAlbum) {
            const std::int64_t albumID = smartAlbum->idValue();
            VLAlbum* listed = written->albumWithID(albumID);

            // The query as archived by the photo application, decoded strictly: an
            // archive from a library is outside input.
            platform::Value queryDict;
            const QByteArray queryData = smartAlbum->queryData();
            if (!queryData.isEmpty()) {
                platform::ErrorPtr decodeError;
                const platform::Value root = VLRedRockLoadOperation::decodeAlbumArchive(queryData, &decodeError);
                if (!decodeError && root.isDictionary()) {
                    platform::ValueDictionary query = zr_copyMutableContainers(root).dictionary();
                    removeDisabledQueriesFromDict(query);
                    queryDict = platform::Value(std::move(query));
                } else {
                    logErrorString(platform::format(
                        QStringLiteral("Could not decode the query of smart album “%@”: %@"), smartAlbum->name(),
                        decodeError ? decodeError->localizedDescription() : QStringLiteral("the query is no dictionary")));
                }
            }

            if (!listed) {
                logErrorString(platform::format(QStringLiteral("Could not find XML album for ID %d"), albumID));
            } else {
                const std::set<std::int64_t> computedIDs = vltestsmartalbumsoperation::shownPhotoIDs(*smartAlbum, *computed);
                const std::set<std::int64_t> listedIDs = vltestsmartalbumsoperation::shownPhotoIDs(*listed, *computed);
                if (computedIDs == listedIDs) {
                    logInfoFormat(QStringLiteral("Smart album “%@” test passed, queryDict = %@"), smartAlbum->name(),
                                  queryDict);
                } else {
                    const platform::PredicatePtr predicate =
                        smartAlbum->predicateWithFilterPredicates(smartAlbum->filterPredicates());
                    logErrorString(platform::format(
                        QStringLiteral("Smart album ”%@” test failed: predicate = %@, %ld vs. %ld photos, queryDict = "
                                       "%@, extraPhotoIDs = %@, missingPhotoIDs = %@"),
                        smartAlbum->name(), predicate ? platform::Value(predicate->predicateFormat()) : platform::Value(),
                        static_cast<long>(computedIDs.size()), static_cast<long>(listedIDs.size()), queryDict,
                        vltestsmartalbumsoperation::idsMissingFrom(computedIDs, listedIDs),
                        vltestsmartalbumsoperation::idsMissingFrom(listedIDs, computedIDs)));
                    failed.push_back(smartAlbum);
                }
            }
        }
        setFailedAlbums(failed);
    }

    // The failed albums are read on the main thread once the task is done.
    if (const auto context = computed->managedObjectContext())
        context->releaseFromThread();
    platform::setError(error, nullptr);
    return platform::Value();
}
