#include "Varnel/Source/Catalogue/VLSearchOperation.h"

#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Model/VLArchive.h"
#include "Varnel/Source/Readers/VLArchiveLoadOperation.h"
#include "Varnel/Source/VLManagedObject/VLPhoto.h"

#include "ZRFoundation/ZRErrorAdditions.h"
#include "ZRFoundation/ZRLocalizedString.h"

#include "Platform/Foundation/Class.h"
#include "Platform/Foundation/CompoundPredicate.h"
#include "Platform/Foundation/PredicateParser.h"
#include "Platform/ObjectStore/FetchRequest.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Platform/ObjectStore/PersistentStoreCoordinator.h"

#include <chrono>
#include <thread>
#include <unordered_set>

namespace vlsearchoperation {

std::mutex& hookMutex()
{
    static std::mutex mutex;
    return mutex;
}

VLSearchOperation::RunHook& runHook()
{
    static VLSearchOperation::RunHook hook;
    return hook;
}

// How long a search waits between its requests while another load holds the
// snapshot, and how many requests may find nobody loading before it gives up
// (a claimed load is published a little later, on the main thread).
constexpr auto LoadRetryPause = std::chrono::milliseconds(20);
constexpr int IdleLoadRetries = 50;

// What a photo's visibleValue() answers, as a predicate the store evaluates.
platform::PredicatePtr visiblePredicate()
{
    static const platform::PredicatePtr predicate =
        platform::predicateWithFormatArguments(QStringLiteral("visible == YES"), {});
    return predicate;
}

} // namespace vlsearchoperation

const platform::Class& VLSearchOperation::staticClass()
{
    static const platform::Class cls(platform::ClassBuilder<VLSearchOperation>(QStringLiteral("VLSearchOperation")));
    return cls;
}
PLATFORM_REGISTER_CLASS(VLSearchOperation);

VLSearchOperation::VLSearchOperation()
{
    setRequiresOperationLock(false);
}

VLSearchOperation::~VLSearchOperation() = default;

std::shared_ptr<VLSearchOperation> VLSearchOperation::makeWithLibraryPredicate(const std::shared_ptr<VLLibrary>& library,
                                                                              const platform::PredicatePtr& predicate)
{
    auto search = std::make_shared<VLSearchOperation>();
    search->setTargetLibrary(library);
    search->setFilterPredicate(predicate);
    if (library) {
        search->setTargetArchive(library->displayArchive());
        search->setName(platform::format(QStringLiteral("Search of %@"), library->name()));
    }
    return search;
}

std::shared_ptr<VLLibrary> VLSearchOperation::targetLibrary() const
{
    std::lock_guard lock(m_fieldsMutex);
    return m_targetLibrary;
}

void VLSearchOperation::setTargetLibrary(const std::shared_ptr<VLLibrary>& library)
{
    std::lock_guard lock(m_fieldsMutex);
    m_targetLibrary = library;
}

platform::PredicatePtr VLSearchOperation::filterPredicate() const
{
    std::lock_guard lock(m_fieldsMutex);
    return m_filterPredicate;
}

void VLSearchOperation::setFilterPredicate(const platform::PredicatePtr& predicate)
{
    std::lock_guard lock(m_fieldsMutex);
    m_filterPredicate = predicate;
}

std::shared_ptr<VLArchive> VLSearchOperation::targetArchive() const
{
    std::lock_guard lock(m_fieldsMutex);
    return m_targetArchive;
}

void VLSearchOperation::setTargetArchive(const std::shared_ptr<VLArchive>& archive)
{
    std::lock_guard lock(m_fieldsMutex);
    m_targetArchive = archive;
}

std::vector<platform::ManagedObjectID> VLSearchOperation::matchingPhotoIDs() const
{
    std::lock_guard lock(m_fieldsMutex);
    return m_matchingPhotoIDs;
}

std::vector<bool> VLSearchOperation::matchingPhotosVisible() const
{
    std::lock_guard lock(m_fieldsMutex);
    return m_matchingPhotosVisible;
}

std::optional<std::vector<platform::ManagedObjectID>> VLSearchOperation::fetchMatchingPhotos(
    const std::shared_ptr<platform::PersistentStoreCoordinator>& coordinator,
    const platform::EntityDescription& photoEntity, const platform::PredicatePtr& predicate,
    std::vector<bool>* visible, platform::ErrorPtr* error)
{
    // A context of its own: its own connection, and nothing of the main
    // context touched here. Identifiers only: the store answers them without
    // making a photo for each matching row.
    const auto context = platform::ManagedObjectContext::create(coordinator);
    platform::FetchRequest request(&photoEntity);
    request.setPredicate(predicate);
    std::optional<std::vector<platform::ManagedObjectID>> ids = context->executeFetchRequestForObjectIDs(request, error);
    if (!ids || !visible)
        return ids;
    // The visible ones among them, in a second pass of the same kind.
    const platform::PredicatePtr isVisible = vlsearchoperation::visiblePredicate();
    platform::FetchRequest visibleRequest(&photoEntity);
    visibleRequest.setPredicate(predicate ? platform::PredicatePtr(platform::CompoundPredicate::andPredicate({predicate, isVisible}))
                                          : isVisible);
    const std::optional<std::vector<platform::ManagedObjectID>> visibleIDs =
        context->executeFetchRequestForObjectIDs(visibleRequest, error);
    if (!visibleIDs)
        return std::nullopt;
    const std::unordered_set<platform::ManagedObjectID, platform::ManagedObjectIDHash> shown(visibleIDs->begin(),
                                                                                              visibleIDs->end());
    visible->clear();
    visible->reserve(ids->size());
    for (const platform::ManagedObjectID& id : *ids)
        visible->push_back(shown.count(id) > 0);
    return ids;
}

VLSearchOperation::RunHook VLSearchOperation::setRunHookForTesting(RunHook hook)
{
    std::lock_guard lock(vlsearchoperation::hookMutex());
    std::swap(vlsearchoperation::runHook(), hook);
    return hook;
}

platform::Value VLSearchOperation::performOperationWithError(platform::ErrorPtr* error)
{
    RunHook hook;
    {
        std::lock_guard lock(vlsearchoperation::hookMutex());
        hook = vlsearchoperation::runHook();
    }
    if (hook)
        hook(*this);

    const auto fail = [error](const platform::ErrorPtr& failure) {
        platform::setError(error, failure);
        return platform::Value();
    };

    const std::shared_ptr<VLArchive> archive = targetArchive();
    const std::shared_ptr<VLLibrary> library = targetLibrary();
    if (platform::ErrorPtr cancelled = checkForCancellation())
        return fail(cancelled);
    if (!archive) {
        return fail(errorWithDescription(ZRLocalizedStringWithDefaultValue(
            QStringLiteral("VLSearchOperation.noSnapshotError"), QStringLiteral("The library “%@” has no data to search"),
            library ? library->name() : QString())));
    }

    const LoaderPreparationBlock prepare = [](VLArchiveLoadOperation& loader) {
        loader.setLoadAllDetectedFaceAttributes(false);
        loader.setLoadAllPlaceAttributes(false);
        loader.setLoadImageAdjustments(false);
    };
    // A load that another task runs drops this request: wait for it to end and
    // ask again, so that a snapshot still loading is never searched as empty.
    int idleRetries = 0;
    for (;;) {
        if (platform::ErrorPtr loadError = loadArchive(archive, 1.0f, prepare))
            return fail(loadError);
        if (archive->isLoaded())
            break;
        if (!archive->isLoading() && ++idleRetries > vlsearchoperation::IdleLoadRetries) {
            return fail(errorWithDescription(ZRLocalizedStringWithDefaultValue(
                QStringLiteral("VLSearchOperation.notLoadedError"),
                QStringLiteral("The data of the library “%@” could not be loaded"),
                library ? library->name() : QString())));
        }
        std::this_thread::sleep_for(vlsearchoperation::LoadRetryPause);
        if (platform::ErrorPtr cancelled = checkForCancellation())
            return fail(cancelled);
    }

    const auto coordinator = archive->persistentStoreCoordinator();
    const platform::EntityDescription* photoEntity = archive->entityForName(QStringLiteral("VLPhoto"));
    if (!coordinator || !photoEntity) {
        return fail(errorWithDescription(ZRLocalizedStringWithDefaultValue(
            QStringLiteral("VLSearchOperation.notLoadedError"),
            QStringLiteral("The data of the library “%@” could not be loaded"),
            library ? library->name() : QString())));
    }
    std::vector<bool> visible;
    platform::ErrorPtr fetchError;
    const std::optional<std::vector<platform::ManagedObjectID>> ids =
        fetchMatchingPhotos(coordinator, *photoEntity, filterPredicate(), &visible, &fetchError);
    if (!ids) {
        return fail(fetchError ? fetchError
                               : errorWithDescription(ZRLocalizedStringWithDefaultValue(
                                     QStringLiteral("VLSearchOperation.fetchError"),
                                     QStringLiteral("The photos of the library “%@” could not be searched"),
                                     library ? library->name() : QString())));
    }

    // The photos are made on the main thread, in the snapshot's own context:
    // their memory is made ready here, beside the other searches.
    if (const auto context = archive->managedObjectContext())
        context->prepareRoomForObjects(*photoEntity, ids->size());

    platform::ValueArray boxed;
    boxed.reserve(ids->size());
    for (const platform::ManagedObjectID& id : *ids)
        boxed.push_back(id.toValue());
    {
        std::lock_guard lock(m_fieldsMutex);
        m_matchingPhotoIDs = *ids;
        m_matchingPhotosVisible = std::move(visible);
    }
    platform::setError(error, nullptr);
    return platform::Value(std::move(boxed));
}
