#include "Varnel/Source/Catalogue/VLLibrarySearcher.h"

#include "Varnel/Source/Catalogue/VLBadgeIconImageRep.h"
#include "Varnel/Source/Catalogue/VLCatalogueLogging.h"
#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Catalogue/VLSearchOperation.h"
#include "Varnel/Source/Model/VLArchive.h"
#include "Varnel/Source/VLManagedObject/VLPhoto.h"

#include "Platform/Foundation/Class.h"
#include "Platform/Foundation/DiscardableContent.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Format.h"
#include "Platform/Foundation/MainQueue.h"
#include "Platform/Foundation/OperationQueue.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"

#include <algorithm>
#include <atomic>
#include <limits>
#include <utility>

namespace vllibrarysearcher {

const QString OrderedPhotosKey = QStringLiteral("orderedPhotos");
const QString SearchOperationKey = QStringLiteral("searchOperation");
const QString LibraryKey = QStringLiteral("library");

// Ids are never given twice in one run.
std::atomic<std::uint64_t> searchersMade{0};

std::mutex& queueMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<platform::OperationQueue>& queueSlot()
{
    static std::shared_ptr<platform::OperationQueue> queue;
    return queue;
}

std::mutex& hookMutex()
{
    static std::mutex mutex;
    return mutex;
}

VLLibrarySearcher::CompletionHook& completionHook()
{
    static VLLibrarySearcher::CompletionHook hook;
    return hook;
}

} // namespace vllibrarysearcher

// One content access on the snapshot that one search uses. Ended at most once,
// whoever asks first; the destructor ends it too.
struct VLLibrarySearcher::SearchLease
{
    explicit SearchLease(std::shared_ptr<VLArchive> snapshot)
        : archive(std::move(snapshot))
        , access(archive ? platform::ContentAccess(*archive) : platform::ContentAccess())
    {
    }

    void giveBack()
    {
        std::lock_guard lock(mutex);
        access.reset();
        archive.reset();
    }

    std::mutex mutex;
    // Keeps the snapshot alive for the access, which is ended first.
    std::shared_ptr<VLArchive> archive;
    platform::ContentAccess access;
};

const platform::Class& VLLibrarySearcher::staticClass()
{
    static const platform::Class cls(
        platform::ClassBuilder<VLLibrarySearcher>(QStringLiteral("VLLibrarySearcher"))
            .attribute<&VLLibrarySearcher::orderedPhotos, &VLLibrarySearcher::setOrderedPhotos>(
                vllibrarysearcher::OrderedPhotosKey)
            .attribute<&VLLibrarySearcher::visiblePhotos>(QStringLiteral("visiblePhotos"))
            .toOne<&VLLibrarySearcher::searchOperation, &VLLibrarySearcher::setSearchOperation>(
                vllibrarysearcher::SearchOperationKey)
            .attribute<&VLLibrarySearcher::isSearching>(QStringLiteral("isSearching"))
            .toOne<&VLLibrarySearcher::library, &VLLibrarySearcher::setLibrary>(vllibrarysearcher::LibraryKey)
            .attribute<&VLLibrarySearcher::name>(QStringLiteral("name"))
            .attribute<&VLLibrarySearcher::displayName>(QStringLiteral("displayName"))
            .attribute<&VLLibrarySearcher::idNumber>(QStringLiteral("idNumber"))
            .dependentKey(QStringLiteral("visiblePhotos"), {vllibrarysearcher::OrderedPhotosKey})
            .dependentKey(QStringLiteral("isSearching"), {vllibrarysearcher::SearchOperationKey})
            .manualNotification(vllibrarysearcher::OrderedPhotosKey)
            .manualNotification(vllibrarysearcher::SearchOperationKey)
            .manualNotification(vllibrarysearcher::LibraryKey));
    return cls;
}
PLATFORM_REGISTER_CLASS(VLLibrarySearcher);

VLLibrarySearcher::VLLibrarySearcher(const std::shared_ptr<VLLibrary>& library)
    : m_library(library)
    , m_idNumber(vllibrarysearcher::searchersMade.fetch_add(1))
{
}

VLLibrarySearcher::~VLLibrarySearcher()
{
    // Observers cannot be told about an object that is going away.
    stopSearchNow(false);
}

// ---- the queue

std::shared_ptr<platform::OperationQueue> VLLibrarySearcher::sharedQueue()
{
    std::lock_guard lock(vllibrarysearcher::queueMutex());
    auto& queue = vllibrarysearcher::queueSlot();
    if (!queue) {
        queue = platform::OperationQueue::create(QStringLiteral("com.quillfen.VLLibrarySearcher"));
        const std::int64_t setting = platform::UserDefaults::standardUserDefaults()->integerForKey(
            QStringLiteral("multiSearchMaxConcurrent"));
        // Width 0 would run no search at all, and the queue refuses negative widths.
        const std::int64_t width = std::clamp<std::int64_t>(setting, 1, std::numeric_limits<int>::max());
        queue->setMaxConcurrentOperationCount(static_cast<int>(width));
    }
    return queue;
}

void VLLibrarySearcher::resetSharedQueueForTesting()
{
    std::lock_guard lock(vllibrarysearcher::queueMutex());
    vllibrarysearcher::queueSlot().reset();
}

VLLibrarySearcher::CompletionHook VLLibrarySearcher::setCompletionHookForTesting(CompletionHook hook)
{
    std::lock_guard lock(vllibrarysearcher::hookMutex());
    std::swap(vllibrarysearcher::completionHook(), hook);
    return hook;
}

// ---- state

std::shared_ptr<VLLibrary> VLLibrarySearcher::library() const
{
    std::lock_guard lock(m_mutex);
    return m_library;
}

void VLLibrarySearcher::setLibrary(const std::shared_ptr<VLLibrary>& library)
{
    willChangeValueForKey(vllibrarysearcher::LibraryKey);
    {
        std::lock_guard lock(m_mutex);
        m_library = library;
    }
    didChangeValueForKey(vllibrarysearcher::LibraryKey);
}

void VLLibrarySearcher::setOrderedPhotos(const std::optional<std::vector<VLPhoto*>>& photos)
{
    willChangeValueForKey(vllibrarysearcher::OrderedPhotosKey);
    m_orderedPhotos = photos;
    m_orderedPhotosVisible.clear();
    didChangeValueForKey(vllibrarysearcher::OrderedPhotosKey);
}

std::shared_ptr<VLSearchOperation> VLLibrarySearcher::searchOperation() const
{
    std::lock_guard lock(m_mutex);
    return m_searchOperation;
}

void VLLibrarySearcher::setSearchOperation(const std::shared_ptr<VLSearchOperation>& search)
{
    willChangeValueForKey(vllibrarysearcher::SearchOperationKey);
    {
        std::lock_guard lock(m_mutex);
        m_searchOperation = search;
    }
    didChangeValueForKey(vllibrarysearcher::SearchOperationKey);
}

// ---- searching

void VLLibrarySearcher::setFilterPredicate(const platform::PredicatePtr& predicate)
{
    if (predicate == m_filterPredicate || platform::predicatesEqual(predicate, m_filterPredicate))
        return;
    stopSearch();
    m_filterPredicate = predicate;
    startSearch();
}

void VLLibrarySearcher::startSearch()
{
    const std::shared_ptr<VLLibrary> target = library();
    if (target)
        target->setBadgeIcon(QIcon());
    stopSearch();
    if (!m_filterPredicate || !target)
        return;

    const auto search = VLSearchOperation::makeWithLibraryPredicate(target, m_filterPredicate);
    setSearchOperation(search);
    const std::shared_ptr<VLOperation> slot = target->operation();
    if (!slot || std::dynamic_pointer_cast<VLSearchOperation>(slot))
        target->setOperation(search);

    const auto lease = std::make_shared<SearchLease>(search->targetArchive());
    {
        std::lock_guard lock(m_mutex);
        m_lease = lease;
    }
    const std::weak_ptr<VLLibrarySearcher> weakSelf =
        std::static_pointer_cast<VLLibrarySearcher>(shared_from_this());
    const std::weak_ptr<VLSearchOperation> weakSearch = search;
    // On the worker: a cancelled search needs nothing more than its access back;
    // whether the search is still its searcher's is asked on the main thread.
    search->setCompletionBlock([weakSelf, weakSearch, lease] {
        const auto ended = weakSearch.lock();
        if (ended) {
            vllibrarysearcher::hookMutex().lock();
            const CompletionHook hook = vllibrarysearcher::completionHook();
            vllibrarysearcher::hookMutex().unlock();
            if (hook)
                hook(*ended);
        }
        if (!ended || ended->isCancelled()) {
            lease->giveBack();
            return;
        }
        platform::MainQueue::async([weakSelf, weakSearch, lease] {
            const auto self = weakSelf.lock();
            const auto search = weakSearch.lock();
            if (self && search && self->searchOperation() == search && !search->isCancelled()) {
                self->collectSearchResults();
                self->updateStatusAfterSearchCompletion();
                // Found photos keep the snapshot; no photos need nothing of it.
                if (self->m_orderedPhotos && !self->m_orderedPhotos->empty())
                    return;
            }
            lease->giveBack();
        });
    });
    setOrderedPhotos(std::nullopt);
    sharedQueue()->addOperation(search);
}

void VLLibrarySearcher::stopSearch()
{
    stopSearchNow(true);
}

void VLLibrarySearcher::stopSearchNow(bool notify)
{
    const std::shared_ptr<VLSearchOperation> search = searchOperation();
    if (search) {
        search->setCompletionBlock(nullptr);
        search->cancel();
    }
    if (notify) {
        // No result survives a stop, also of a search that finished but whose
        // completion has not reached the main thread yet.
        m_searchError = nullptr;
        setOrderedPhotos(std::nullopt);
        updateStatusAfterSearchCompletion();
    } else {
        // The end of the searcher: the library's slot and badge, without notices.
        if (const auto target = library()) {
            if (search && target->operation() == search)
                target->setOperation(nullptr);
            target->setBadgeIcon(QIcon());
        }
        std::lock_guard lock(m_mutex);
        m_searchOperation.reset();
    }
    giveBackLease();
}

void VLLibrarySearcher::giveBackLease()
{
    std::shared_ptr<SearchLease> lease;
    {
        std::lock_guard lock(m_mutex);
        lease = std::exchange(m_lease, nullptr);
    }
    if (lease)
        lease->giveBack();
}

void VLLibrarySearcher::collectSearchResults()
{
    if (!platform::MainQueue::isMainThread()) {
        platform::Exception::raise(platform::Exception::InternalInconsistency,
                                   QStringLiteral("-[VLLibrarySearcher collectSearchResults] called on non-main thread"));
    }
    const std::shared_ptr<VLSearchOperation> search = searchOperation();
    if (!search || search->isCancelled() || !m_filterPredicate) {
        m_searchError = nullptr;
        setOrderedPhotos(std::nullopt);
        return;
    }
    if (const platform::ErrorPtr error = search->operationError()) {
        // A library that could not be searched must not look like one without matches.
        const auto target = search->targetLibrary();
        qCWarning(lcVLLibrarySearcher).noquote()
            << platform::format(QStringLiteral("Searching the library %@ failed: %@"),
                                target ? target->name() : QString(), error->localizedDescription());
        m_searchError = error;
        setOrderedPhotos(std::nullopt);
        return;
    }
    std::vector<VLPhoto*> photos;
    std::vector<bool> visible;
    const auto archive = search->targetArchive();
    const auto context = archive ? archive->managedObjectContext() : nullptr;
    if (context) {
        const std::vector<platform::ManagedObjectID> ids = search->matchingPhotoIDs();
        const std::vector<bool> foundVisible = search->matchingPhotosVisible();
        photos.reserve(ids.size());
        visible.reserve(ids.size());
        // Faults only, made in one pass: the worker said which are visible,
        // so nothing is read here.
        const std::vector<platform::ManagedObject*> objects = context->objectsWithIDs(ids);
        // Every object of an entity is of the entity's class: one check per entity.
        const platform::EntityDescription* checkedEntity = nullptr;
        bool checkedIsPhoto = false;
        for (std::size_t i = 0; i < objects.size(); ++i) {
            platform::ManagedObject* object = objects[i];
            if (!object)
                continue;
            if (object->entity() != checkedEntity) {
                checkedEntity = object->entity();
                checkedIsPhoto = dynamic_cast<VLPhoto*>(object) != nullptr;
            }
            if (checkedIsPhoto) {
                photos.push_back(static_cast<VLPhoto*>(object));
                visible.push_back(i < foundVisible.size() && foundVisible[i]);
            }
        }
    }
    m_searchError = nullptr;
    setOrderedPhotos(photos);
    m_orderedPhotosVisible = std::move(visible);
}

void VLLibrarySearcher::updateStatusAfterSearchCompletion()
{
    const std::shared_ptr<VLSearchOperation> search = searchOperation();
    if (const auto target = library()) {
        if (search && target->operation() == search)
            target->setOperation(nullptr);
        target->setBadgeIcon(badgeIcon());
    }
    setSearchOperation(nullptr);
}

void VLLibrarySearcher::makeHighPriority()
{
    if (const auto search = searchOperation()) {
        search->setQueuePriority(platform::Operation::QueuePriority::VeryHigh);
        search->setThreadPriority(1.0);
    }
}

void VLLibrarySearcher::makeNormalPriority()
{
    if (const auto search = searchOperation()) {
        search->setQueuePriority(platform::Operation::QueuePriority::Normal);
        search->setThreadPriority(0.5);
    }
}

// ---- the grid group

std::vector<VLPhoto*> VLLibrarySearcher::visiblePhotos() const
{
    std::vector<VLPhoto*> visible;
    if (!m_orderedPhotos)
        return visible;
    // The search's own answer when it has one; photos set otherwise are asked.
    const bool known = m_orderedPhotosVisible.size() == m_orderedPhotos->size();
    for (std::size_t i = 0; i < m_orderedPhotos->size(); ++i) {
        VLPhoto* photo = (*m_orderedPhotos)[i];
        if (known ? bool(m_orderedPhotosVisible[i]) : photo->visibleValue())
            visible.push_back(photo);
    }
    return visible;
}

std::optional<platform::Date> VLLibrarySearcher::date() const
{
    const auto target = library();
    const auto archive = target ? target->displayArchive() : nullptr;
    return archive ? archive->archiveModificationDate() : std::nullopt;
}

QString VLLibrarySearcher::name() const
{
    const auto target = library();
    return target ? target->name() : QString();
}

platform::Value VLLibrarySearcher::id() const
{
    return platform::Value(m_idNumber);
}

// ---- badge

QString VLLibrarySearcher::badgeString() const
{
    return platform::format(QStringLiteral("%ld"), static_cast<long>(visiblePhotos().size()));
}

QIcon VLLibrarySearcher::badgeIcon() const
{
    if (!m_orderedPhotos)
        return QIcon();
    VLBadgeIconImageRep badge;
    badge.setBadgeString(badgeString());
    return badge.icon();
}
