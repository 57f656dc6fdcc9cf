#include "Varnel/Source/Catalogue/VLMultiLibrarySearcher.h"

#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Catalogue/VLLibraryManager.h"
#include "Varnel/Source/Catalogue/VLLibrarySearcher.h"

#include "ZRFoundation/ZRArrayAdditions.h"
#include "ZRFoundation/ZRObjectAdditions.h"
#include "ZRFoundation/ZRObservationAdditions.h"

#include "Platform/Foundation/Class.h"
#include "Platform/Foundation/MutableArrayProxy.h"

namespace vlmultilibrarysearcher {

const QString LibrarySearchersKey = QStringLiteral("librarySearchers");
const QString LibraryManagerKey = QStringLiteral("libraryManager");
const QString LibrariesKeyPath = QStringLiteral("libraryManager.libraries");
const QString LibrariesIdentifier = QStringLiteral("libraries");

} // namespace vlmultilibrarysearcher

const platform::Class& VLMultiLibrarySearcher::staticClass()
{
    using namespace vlmultilibrarysearcher;
    static const platform::Class cls(
        platform::ClassBuilder<VLMultiLibrarySearcher>(QStringLiteral("VLMultiLibrarySearcher"))
            .orderedToMany<&VLMultiLibrarySearcher::librarySearchers>(LibrarySearchersKey)
            .arrayAccessors<&VLMultiLibrarySearcher::countOfLibrarySearchers,
                            &VLMultiLibrarySearcher::objectInLibrarySearchersAtIndex,
                            &VLMultiLibrarySearcher::insertObjectInLibrarySearchersAtIndex,
                            &VLMultiLibrarySearcher::removeObjectFromLibrarySearchersAtIndex>()
            .toOne<&VLMultiLibrarySearcher::libraryManager, &VLMultiLibrarySearcher::setLibraryManager>(
                LibraryManagerKey)
            .manualNotification(LibrarySearchersKey)
            .manualNotification(LibraryManagerKey));
    return cls;
}
PLATFORM_REGISTER_CLASS(VLMultiLibrarySearcher);

std::shared_ptr<VLMultiLibrarySearcher> VLMultiLibrarySearcher::create(
    const std::shared_ptr<VLLibraryManager>& libraryManager)
{
    auto searcher = std::make_shared<VLMultiLibrarySearcher>();
    searcher->setLibraryManager(libraryManager);
    return searcher;
}

VLMultiLibrarySearcher::VLMultiLibrarySearcher() = default;

VLMultiLibrarySearcher::~VLMultiLibrarySearcher()
{
    endObservingLibraries();
}

void VLMultiLibrarySearcher::setLibraryManager(const std::shared_ptr<VLLibraryManager>& libraryManager)
{
    if (libraryManager == m_libraryManager)
        return;
    endObservingLibraries();
    willChangeValueForKey(vlmultilibrarysearcher::LibraryManagerKey);
    m_libraryManager = libraryManager;
    didChangeValueForKey(vlmultilibrarysearcher::LibraryManagerKey);
    beginObservingLibraries();
}

void VLMultiLibrarySearcher::beginObservingLibraries()
{
    if (m_observingLibraries)
        return;
    m_observingLibraries = true;
    const std::weak_ptr<VLMultiLibrarySearcher> weakSelf =
        std::static_pointer_cast<VLMultiLibrarySearcher>(shared_from_this());
    using platform::ObservingOption;
    addObserverForKeyPath(*this, vlmultilibrarysearcher::LibrariesKeyPath,
                          ObservingOption::New | ObservingOption::Old | ObservingOption::Initial,
                          vlmultilibrarysearcher::LibrariesIdentifier, nullptr,
                          [weakSelf](platform::Object&, const platform::KeyValueChange& change) {
                              if (const auto self = weakSelf.lock())
                                  self->refreshLibrarySearchersWithChange(change);
                          });
}

void VLMultiLibrarySearcher::endObservingLibraries()
{
    if (!m_observingLibraries)
        return;
    m_observingLibraries = false;
    removeObserverForKeyPath(*this, vlmultilibrarysearcher::LibrariesKeyPath,
                             vlmultilibrarysearcher::LibrariesIdentifier);
}

void VLMultiLibrarySearcher::refreshLibrarySearchersWithChange(const platform::KeyValueChange& change)
{
    platform::MutableArrayProxy searchers = mutableArrayValueForKey(vlmultilibrarysearcher::LibrarySearchersKey);

    // 1. The searchers of the libraries that left.
    platform::ValueSet removed;
    getAddedObjects(nullptr, &removed, change);
    for (const platform::Value& library : removed) {
        const std::size_t index = zr_indexOfObjectMatchingValue(searchers.array(), library, QStringLiteral("library"));
        if (index != platform::NotFound)
            searchers.removeObjectAtIndex(index);
    }

    // 2. One searcher per position, for the library there.
    const std::shared_ptr<VLLibraryManager> manager = m_libraryManager;
    for (std::uint32_t i = 0; manager && i < manager->countOfLibraries(); ++i) {
        const std::shared_ptr<VLLibrary> library = manager->objectInLibrariesAtIndex(i);
        if (i < m_librarySearchers.size() && m_librarySearchers[i]->library() == library)
            continue;
        auto searcher = std::make_shared<VLLibrarySearcher>(library);
        searchers.insertObject(platform::Value(std::static_pointer_cast<platform::Object>(searcher)), i);
        searcher->setFilterPredicate(m_filterPredicate);
    }

    // 3. Those left past the end (moved libraries' old searchers).
    const std::size_t count = manager ? manager->countOfLibraries() : 0;
    while (m_librarySearchers.size() > count)
        searchers.removeLastObject();
}

void VLMultiLibrarySearcher::setFilterPredicate(const platform::PredicatePtr& predicate)
{
    if (predicate == m_filterPredicate || platform::predicatesEqual(predicate, m_filterPredicate))
        return;
    m_filterPredicate = predicate;
    // A copy: a searcher's start may reach back here through observers.
    for (const auto& searcher : librarySearchers())
        searcher->setFilterPredicate(predicate);
}

void VLMultiLibrarySearcher::insertObjectInLibrarySearchersAtIndex(const std::shared_ptr<VLLibrarySearcher>& searcher,
                                                                   std::uint32_t index)
{
    if (!searcher)
        return;
    index = std::min(index, countOfLibrarySearchers());
    const std::vector<std::size_t> indexes{index};
    willChange(platform::KeyValueChangeKind::Insertion, indexes, vlmultilibrarysearcher::LibrarySearchersKey);
    m_librarySearchers.insert(m_librarySearchers.begin() + index, searcher);
    didChange(platform::KeyValueChangeKind::Insertion, indexes, vlmultilibrarysearcher::LibrarySearchersKey);
}

void VLMultiLibrarySearcher::removeObjectFromLibrarySearchersAtIndex(std::uint32_t index)
{
    if (index >= m_librarySearchers.size())
        return;
    const std::vector<std::size_t> indexes{index};
    // Kept until observers have heard of its removal: its end stops its search.
    const std::shared_ptr<VLLibrarySearcher> leaving = m_librarySearchers[index];
    willChange(platform::KeyValueChangeKind::Removal, indexes, vlmultilibrarysearcher::LibrarySearchersKey);
    m_librarySearchers.erase(m_librarySearchers.begin() + index);
    didChange(platform::KeyValueChangeKind::Removal, indexes, vlmultilibrarysearcher::LibrarySearchersKey);
}
