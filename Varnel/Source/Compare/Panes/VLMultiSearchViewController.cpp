#include "Varnel/Source/Compare/Panes/VLMultiSearchViewController.h"

#include "Varnel/Source/Browser/Panes/VLGridView.h"
#include "Varnel/Source/Browser/Panes/VLGridViewController.h"
#include "Varnel/Source/Browser/Panes/VLImageBrowserViewController.h"
#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Catalogue/VLLibrarySearcher.h"
#include "Varnel/Source/Catalogue/VLMultiLibrarySearcher.h"
#include "Varnel/Source/Model/VLArchive.h"
#include "Varnel/Source/VLManagedObject/VLPhoto.h"

#include "ZRAppKit/ViewControllers/ZRTabViewItem.h"
#include "ZRFoundation/ZRLocalizedString.h"
#include "ZRFoundation/ZRObjectInfoDictionaryAdditions.h"

#include "Platform/Foundation/MainQueue.h"
#include "Platform/Foundation/UserDefaults.h"

#include <QtCore/QCoreApplication>

#include <set>

namespace vlmultisearchviewcontroller {

const QString BrowserControllerKey = QStringLiteral("browserController");
const QString LibraryNameKey = QStringLiteral("libraryName");

} // namespace vlmultisearchviewcontroller

const VLContentViewControllerClass& VLMultiSearchViewController::staticClass()
{
    using namespace vlmultisearchviewcontroller;
    static const VLContentViewControllerClassOf<VLMultiSearchViewController> cls(
        platform::ClassBuilder<VLMultiSearchViewController>(QStringLiteral("VLMultiSearchViewController"))
            .toOne<&VLMultiSearchViewController::browserController>(BrowserControllerKey)
            .dependentKey(BrowserControllerKey, {QStringLiteral("selectedTabItem")})
            .toOne<&VLMultiSearchViewController::multiLibrarySearcher>(QStringLiteral("multiLibrarySearcher"))
            .dependentKey(QStringLiteral("selectedItems"), {QStringLiteral("browserController.selectedPhotos")})
            .dependentKey(QStringLiteral("statusMessage"), {QStringLiteral("browserController.statusMessage")})
            .manualNotification(QStringLiteral("multiLibrarySearcher")));
    return cls;
}
PLATFORM_REGISTER_CLASS(VLMultiSearchViewController);

VLMultiSearchViewController::VLMultiSearchViewController(const std::shared_ptr<ZRWindowController>& windowController)
    : VLContentViewController(windowController)
{
    // Only storable classes are made from the stored value; anything that is
    // not a dictionary leaves the browser's defaults.
    const platform::Value stored = platform::UserDefaults::standardUserDefaults()->objectForKey(configurationKey());
    const platform::Value state = convertFromInfoDictionary(stored);
    if (state.isDictionary())
        setSavedViewState(state.dictionary());
}

VLMultiSearchViewController::~VLMultiSearchViewController()
{
    QObject::disconnect(m_quitConnection);
    m_searchersObservation.reset();
    m_contentControllerObservation.reset();
    endSearcherObservations();
    giveBackLeases();
}

std::shared_ptr<VLMultiSearchViewController> VLMultiSearchViewController::sharedPane()
{
    return std::static_pointer_cast<VLMultiSearchViewController>(shared_from_this());
}

std::shared_ptr<VLImageBrowserViewController> VLMultiSearchViewController::browserController() const
{
    const auto tab = selectedTabItem();
    if (!tab || tab->identifier() != browserTabIdentifier())
        return nullptr;
    return std::dynamic_pointer_cast<VLImageBrowserViewController>(tab->viewController());
}

// ---- loading

void VLMultiSearchViewController::zr_viewDidLoad()
{
    VLContentViewController::zr_viewDidLoad();
    auto tab = ZRTabViewItem::create<VLImageBrowserViewController>(browserTabIdentifier());
    const std::weak_ptr<VLMultiSearchViewController> weakSelf = sharedPane();
    tab->setViewControllerDidLoadBlock([weakSelf](ZRTabViewItem& item) {
        const auto self = weakSelf.lock();
        auto browser = std::dynamic_pointer_cast<VLImageBrowserViewController>(item.viewController());
        if (!self || !browser)
            return;
        browser->setDataSource(std::static_pointer_cast<VLImageBrowserDataSource>(self));
        browser->setMultiLibraryMode(true);
        browser->setAllowDragging(true);
    });
    addTabItem(tab);
    setSelectedTabItem(tab);
}

void VLMultiSearchViewController::setupObservations()
{
    VLContentViewController::setupObservations();
    const auto browser = browserController();
    if (browser && browser->gridViewController()) {
        setupGridViewState();
    } else if (browser) {
        // The grid appears when the user switches to it; it is set up once.
        const std::weak_ptr<VLMultiSearchViewController> weakSelf = sharedPane();
        m_contentControllerObservation = platform::observe(
            *browser, QStringLiteral("currentContentController"), {},
            [weakSelf](platform::Object&, const platform::KeyValueChange&) {
                const auto self = weakSelf.lock();
                if (!self)
                    return;
                const auto browser = self->browserController();
                if (!browser || !browser->gridViewController())
                    return;
                self->setupGridViewState();
                // Not reset here: the token is inside the running notice.
                platform::MainQueue::async([weakSelf] {
                    if (const auto later = weakSelf.lock())
                        later->m_contentControllerObservation.reset();
                });
            });
    }
    const std::weak_ptr<VLMultiSearchViewController> weakSelf = sharedPane();
    m_quitConnection = QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, [weakSelf] {
        if (const auto self = weakSelf.lock())
            self->applicationWillTerminate();
    });
}

void VLMultiSearchViewController::setupGridViewState()
{
    const auto browser = browserController();
    const auto grid = browser ? browser->gridViewController() : nullptr;
    if (!grid || m_gridIsSetUp)
        return;
    m_gridIsSetUp = true;
    grid->setCanDisplayEventGroups(true);
    grid->setLocalizedGroupTypeName(ZRLocalizedStringWithDefaultValue(
        QStringLiteral("VLMultiSearchViewController.gridGroupTypeName"), QStringLiteral("Library")));
    grid->setDisplayEventGroups(true);
    grid->setSubtitleKey(vlmultisearchviewcontroller::LibraryNameKey);
}

// ---- configuration

void VLMultiSearchViewController::saveConfiguration()
{
    if (!browserController())
        return;
    platform::UserDefaults::standardUserDefaults()->setObject(
        convertToInfoDictionary(platform::Value(currentViewState())), configurationKey());
}

void VLMultiSearchViewController::applicationWillTerminate()
{
    saveConfiguration();
}

void VLMultiSearchViewController::setWindowController(const std::shared_ptr<ZRWindowController>& windowController)
{
    if (!windowController && this->windowController()) {
        saveConfiguration();
        giveBackLeases();
    }
    // Not the content pane's: that would store this pane's state in the
    // selected library, over its browser's.
    ZRTabViewController::setWindowController(windowController);
}

// ---- the selected library

const platform::Class* VLMultiSearchViewController::representedObjectRequiredClass() const
{
    return &VLLibrary::staticClass();
}

std::shared_ptr<VLLibrary> VLMultiSearchViewController::library() const
{
    return std::dynamic_pointer_cast<VLLibrary>(representedObject().object());
}

std::shared_ptr<VLLibrarySearcher> VLMultiSearchViewController::searcherForLibrary(
    const std::shared_ptr<VLLibrary>& library) const
{
    if (!library || !m_multiLibrarySearcher)
        return nullptr;
    for (const auto& searcher : m_multiLibrarySearcher->librarySearchers())
        if (searcher->library() == library)
            return searcher;
    return nullptr;
}

void VLMultiSearchViewController::setRepresentedObject(const platform::Value& object)
{
    const auto previous = library();
    const auto next = std::dynamic_pointer_cast<VLLibrary>(object.object());
    if (previous == next)
        return;
    if (const auto searcher = searcherForLibrary(previous))
        searcher->makeNormalPriority();
    // The tab pane's: the view state stays the pane's own (see the class comment).
    ZRTabViewController::setRepresentedObject(object);
    if (const auto searcher = searcherForLibrary(library())) {
        searcher->makeHighPriority();
        if (!searcher->isSearching()) {
            const auto browser = browserController();
            if (const auto grid = browser ? browser->gridViewController() : nullptr)
                grid->scrollGroupToVisible(*searcher);
        }
    }
}

// ---- search

QStringList VLMultiSearchViewController::allowedSearchKeys(const QStringList& searchKeys) const
{
    QStringList allowed = searchKeys;
    allowed.removeAll(vlmultisearchviewcontroller::LibraryNameKey);
    return allowed;
}

platform::PredicatePtr VLMultiSearchViewController::filterPredicate() const
{
    return m_multiLibrarySearcher ? m_multiLibrarySearcher->filterPredicate() : nullptr;
}

void VLMultiSearchViewController::setFilterPredicate(const platform::PredicatePtr& predicate)
{
    m_refreshingFilterPredicate = true;
    if (m_multiLibrarySearcher)
        m_multiLibrarySearcher->setFilterPredicate(predicate);
    m_refreshingFilterPredicate = false;
    reloadBrowser();
}

// ---- the searcher

void VLMultiSearchViewController::setMultiLibrarySearcher(const std::shared_ptr<VLMultiLibrarySearcher>& searcher)
{
    if (searcher == m_multiLibrarySearcher)
        return;
    m_searchersObservation.reset();
    endSearcherObservations();
    giveBackLeases();
    willChangeValueForKey(QStringLiteral("multiLibrarySearcher"));
    m_multiLibrarySearcher = searcher;
    didChangeValueForKey(QStringLiteral("multiLibrarySearcher"));
    if (!searcher)
        return;
    m_leasesGivenBack = false;
    syncSearchers();
    const std::weak_ptr<VLMultiSearchViewController> weakSelf = sharedPane();
    m_searchersObservation = platform::observe(*searcher, QStringLiteral("librarySearchers"), {},
                                               [weakSelf](platform::Object&, const platform::KeyValueChange&) {
                                                   if (const auto self = weakSelf.lock())
                                                       self->searchersDidChange();
                                               });
    reloadBrowser();
}

void VLMultiSearchViewController::searchersDidChange()
{
    syncSearchers();
    // Groups follow libraries added, removed or moved.
    reloadBrowser();
}

void VLMultiSearchViewController::syncSearchers()
{
    const auto searchers = m_multiLibrarySearcher ? m_multiLibrarySearcher->librarySearchers()
                                                  : VLMultiLibrarySearcher::SearcherList();
    std::set<const VLLibrarySearcher*> present;
    for (const auto& searcher : searchers)
        present.insert(searcher.get());
    // Entries of searchers that went (or whose address a new searcher took).
    for (auto it = m_searchers.begin(); it != m_searchers.end();) {
        const auto held = it->second.searcher.lock();
        if (!present.contains(it->first) || held.get() != it->first)
            it = m_searchers.erase(it);
        else
            ++it;
    }
    const std::weak_ptr<VLMultiSearchViewController> weakSelf = sharedPane();
    for (const auto& searcher : searchers) {
        if (m_searchers.contains(searcher.get()))
            continue;
        SearcherEntry& entry = m_searchers[searcher.get()];
        entry.searcher = searcher;
        const auto library = searcher->library();
        entry.archive = library ? library->displayArchive() : nullptr;
        if (entry.archive && !m_leasesGivenBack)
            entry.access = platform::ContentAccess(*entry.archive);
        using platform::ObservingOption;
        entry.visiblePhotos = platform::observe(*searcher, QStringLiteral("visiblePhotos"), ObservingOption::Prior,
                                                [weakSelf](platform::Object&, const platform::KeyValueChange& change) {
                                                    if (const auto self = weakSelf.lock())
                                                        self->visiblePhotosDidChange(change);
                                                });
        // Group names follow the libraries' names.
        entry.libraryName = platform::observe(*searcher, QStringLiteral("library.name"), {},
                                              [weakSelf](platform::Object&, const platform::KeyValueChange&) {
                                                  if (const auto self = weakSelf.lock())
                                                      self->reloadBrowser();
                                              });
    }
}

void VLMultiSearchViewController::visiblePhotosDidChange(const platform::KeyValueChange& change)
{
    // A new predicate reloads once at its end.
    if (m_refreshingFilterPredicate)
        return;
    if (change.isPrior) {
        setSavedViewState(currentViewState());
        return;
    }
    reloadBrowser();
    if (!savedViewState().empty())
        restoreViewState();
}

void VLMultiSearchViewController::endSearcherObservations()
{
    for (auto& [key, entry] : m_searchers) {
        entry.visiblePhotos.reset();
        entry.libraryName.reset();
    }
}

void VLMultiSearchViewController::giveBackLeases()
{
    m_leasesGivenBack = true;
    for (auto& [key, entry] : m_searchers)
        entry.access.reset();
}

std::size_t VLMultiSearchViewController::heldContentAccessCount() const
{
    std::size_t held = 0;
    for (const auto& [key, entry] : m_searchers)
        held += entry.access ? 1 : 0;
    return held;
}

void VLMultiSearchViewController::reloadBrowser()
{
    if (const auto browser = browserController())
        browser->reloadData();
}

// ---- forwarded to the browser

platform::ValueArray VLMultiSearchViewController::selectedItems() const
{
    platform::ValueArray items;
    if (const auto browser = browserController())
        for (VLPhoto* photo : browser->selectedPhotos())
            items.push_back(platform::Value::fromObject(photo));
    return items;
}

// ---- the browser's data source

std::vector<VLPhoto*> VLMultiSearchViewController::browserPhotos()
{
    std::vector<VLPhoto*> photos;
    if (!m_multiLibrarySearcher)
        return photos;
    for (const auto& searcher : m_multiLibrarySearcher->librarySearchers()) {
        const std::vector<VLPhoto*> visible = searcher->visiblePhotos();
        photos.insert(photos.end(), visible.begin(), visible.end());
    }
    return photos;
}

std::optional<std::vector<std::shared_ptr<VLGridViewGroup>>> VLMultiSearchViewController::browserGroups()
{
    std::vector<std::shared_ptr<VLGridViewGroup>> groups;
    if (m_multiLibrarySearcher)
        for (const auto& searcher : m_multiLibrarySearcher->librarySearchers())
            groups.push_back(searcher);
    return groups;
}

platform::DragOperation VLMultiSearchViewController::viewControllerValidateDrop(ZRViewController&,
                                                                               const platform::DraggingInfo&)
{
    return platform::DragOperation::None;
}

bool VLMultiSearchViewController::viewControllerAcceptDrop(ZRViewController&, const platform::DraggingInfo&,
                                                          platform::ErrorPtr*)
{
    return false;
}
