#include "Varnel/Source/Browser/Panes/VLLibraryViewController.h"

#include "Varnel/Source/Browser/Panes/VLArchiveViewController.h"
#include "Varnel/Source/Model/VLArchive.h"
#include "Varnel/Source/Readers/VLArchiveLoadOperation.h"
#include "Varnel/Source/Shell/VLLibraryLoadViewController.h"

#include "ZRAppKit/ViewControllers/ZRTabViewItem.h"
#include "ZRFoundation/ZRObservationManager.h"

#include <QtCore/QObject>
#include <QtGui/QGuiApplication>

#include <atomic>
#include <utility>

namespace vllibraryviewcontroller {

const QString IsChangingRepresentedObjectKey = QStringLiteral("isChangingRepresentedObject");
const QString IsLoadingKeyPath = QStringLiteral("displayArchive.isLoading");
const QString IsLoadedKeyPath = QStringLiteral("displayArchive.isLoaded");
const QString PathKey = QStringLiteral("path");
const QString LibraryNameKey = QStringLiteral("libraryName");

// -1: the platform's state; 0 or 1: the state a test set.
std::atomic<int> applicationActiveForTesting{-1};

} // namespace vllibraryviewcontroller

const VLContentViewControllerClass& VLLibraryViewController::staticClass()
{
    using C = VLLibraryViewController;
    static const VLContentViewControllerClassOf<VLLibraryViewController> cls(
        platform::ClassBuilder<VLLibraryViewController>(QStringLiteral("VLLibraryViewController"))
            .attribute<&C::isChangingRepresentedObject>(vllibraryviewcontroller::IsChangingRepresentedObjectKey)
            .manualNotification(vllibraryviewcontroller::IsChangingRepresentedObjectKey)
            .toOne<&C::archiveViewController>(QStringLiteral("archiveViewController"))
            .dependentKey(QStringLiteral("archiveViewController"), {QStringLiteral("selectedTabItem")})
            .attribute<&C::selectedItems>(QStringLiteral("selectedItems"))
            .dependentKey(QStringLiteral("selectedItems"), {QStringLiteral("archiveViewController.selectedItems")}));
    return cls;
}
PLATFORM_REGISTER_CLASS(VLLibraryViewController);

VLLibraryViewController::VLLibraryViewController(const std::shared_ptr<ZRWindowController>& windowController)
    : VLContentViewController(windowController)
    , m_applicationWatcher(std::make_unique<QObject>())
{
    if (auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        QObject::connect(application, &QGuiApplication::applicationStateChanged, m_applicationWatcher.get(),
                         [this](Qt::ApplicationState state) {
                             if (state == Qt::ApplicationActive)
                                 applicationDidBecomeActive();
                         });
    }
}

// The library holds its change observers strongly, so a pane still among
// them is never destroyed: only the access and the watcher remain to end.
VLLibraryViewController::~VLLibraryViewController() = default;

void VLLibraryViewController::load()
{
    setViewControllerClass(staticClass(), VLLibrary::staticClass());
}

QString VLLibraryViewController::viewNibName() const
{
    return QString();
}

const platform::Class* VLLibraryViewController::representedObjectRequiredClass() const
{
    return &VLLibrary::staticClass();
}

std::shared_ptr<VLLibrary> VLLibraryViewController::library() const
{
    return std::dynamic_pointer_cast<VLLibrary>(representedObject().object());
}

std::shared_ptr<VLArchiveViewController> VLLibraryViewController::archiveViewController() const
{
    const std::shared_ptr<ZRTabViewItem> tab = selectedTabItem();
    if (!tab || tab->identifier() != browserTabIdentifier())
        return nullptr;
    return std::dynamic_pointer_cast<VLArchiveViewController>(selectedViewController());
}

std::shared_ptr<VLLibraryViewController> VLLibraryViewController::sharedSelf()
{
    return std::static_pointer_cast<VLLibraryViewController>(shared_from_this());
}

void VLLibraryViewController::setIsChangingRepresentedObject(bool changing)
{
    if (changing == m_isChangingRepresentedObject)
        return;
    willChangeValueForKey(vllibraryviewcontroller::IsChangingRepresentedObjectKey);
    m_isChangingRepresentedObject = changing;
    didChangeValueForKey(vllibraryviewcontroller::IsChangingRepresentedObjectKey);
}

// ---- tabs

void VLLibraryViewController::zr_viewDidLoad()
{
    VLContentViewController::zr_viewDidLoad();
    addTabItem(ZRTabViewItem::create<VLLibraryLoadViewController>(loadTabIdentifier()));
    auto browserTab = ZRTabViewItem::create<VLArchiveViewController>(browserTabIdentifier());
    const std::weak_ptr<VLLibraryViewController> weakSelf = sharedSelf();
    browserTab->setViewControllerDidLoadBlock([weakSelf](ZRTabViewItem& item) {
        const auto self = weakSelf.lock();
        const auto browser = std::dynamic_pointer_cast<VLArchiveViewController>(item.viewController());
        if (!self || !browser)
            return;
        browser->setDelegate(std::shared_ptr<VLDragDestination>(self, static_cast<VLDragDestination*>(self.get())));
        browser->setFilterPredicate(self->filterPredicate());
    });
    addTabItem(browserTab);
    for (const auto& item : tabItems())
        item->setRepresentedObject(representedObjectForTabItem(*item));
}

void VLLibraryViewController::setupObservations()
{
    VLContentViewController::setupObservations();
    if (const std::shared_ptr<VLLibrary> shown = library())
        loadIfNecessary(*shown);
    refreshSelectedTab();
}

void VLLibraryViewController::refreshSelectedTab()
{
    const std::shared_ptr<VLLibrary> shown = library();
    const std::shared_ptr<VLArchive> archive = shown ? shown->displayArchive() : nullptr;
    const bool ready = archive && archive->isLoaded() && !archive->loadError();
    const std::shared_ptr<ZRTabViewItem> tab = tabItemForIdentifier(ready ? browserTabIdentifier() : loadTabIdentifier());
    if (tab && tab != selectedTabItem())
        setSelectedTabItem(tab);
}

platform::Value VLLibraryViewController::representedObjectForTabItem(const ZRTabViewItem& item) const
{
    const std::shared_ptr<VLLibrary> shown = library();
    if (!shown)
        return platform::Value();
    if (item.identifier() == loadTabIdentifier())
        return platform::Value(std::static_pointer_cast<platform::Object>(shown));
    const std::shared_ptr<VLArchive> archive = shown->displayArchive();
    return archive ? platform::Value(std::static_pointer_cast<platform::Object>(archive)) : platform::Value();
}

// ---- putting a library in place

void VLLibraryViewController::setRepresentedObject(const platform::Value& object)
{
    const std::shared_ptr<VLLibrary> arriving = std::dynamic_pointer_cast<VLLibrary>(object.object());
    const std::shared_ptr<VLLibrary> leaving = library();
    if (arriving == leaving)
        return;
    setIsChangingRepresentedObject(true);
    if (m_observedLibrary)
        leaveLibrary(*m_observedLibrary);
    VLContentViewController::setRepresentedObject(object);
    if (arriving) {
        joinLibrary(*arriving);
        loadIfNecessary(*arriving);
    }
    refreshSelectedTab();
    setIsChangingRepresentedObject(false);
}

void VLLibraryViewController::leaveLibrary(VLLibrary& leaving)
{
    m_contentAccess.reset();
    m_accessedArchive.reset();
    m_runningLoad.reset();
    m_libraryObservations.removeAllObservers();
    leaving.removeLibraryChangeObserver(
        std::shared_ptr<VLLibraryChangeObserver>(sharedSelf(), static_cast<VLLibraryChangeObserver*>(this)));
    m_observedLibrary.reset();
}

void VLLibraryViewController::joinLibrary(VLLibrary& arriving)
{
    m_observedLibrary = std::static_pointer_cast<VLLibrary>(arriving.shared_from_this());
    m_accessedArchive = arriving.displayArchive();
    // Kept from discarding while shown; the browser fetches again on each
    // announced load, so the stacks a reload replaces may go.
    if (m_accessedArchive)
        m_contentAccess = platform::ContentAccess(m_accessedArchive->discardProtection());

    const std::weak_ptr<VLLibraryViewController> weakSelf = sharedSelf();
    const auto refresh = [weakSelf](platform::Object&, const platform::KeyValueChange&) {
        if (const auto self = weakSelf.lock())
            self->refreshSelectedTab();
    };
    m_runningLoad = m_accessedArchive ? m_accessedArchive->currentLoadOperation() : nullptr;
    m_libraryObservations.addObserverOfObject(
        &arriving, vllibraryviewcontroller::IsLoadingKeyPath, [weakSelf](platform::Object&, const platform::KeyValueChange&) {
            if (const auto self = weakSelf.lock())
                self->displayArchiveLoadingDidChange();
        });
    m_libraryObservations.addObserverOfObject(&arriving, vllibraryviewcontroller::IsLoadedKeyPath, refresh);
    arriving.addLibraryChangeObserver(
        std::shared_ptr<VLLibraryChangeObserver>(sharedSelf(), static_cast<VLLibraryChangeObserver*>(this)));
    // A new path (not the first one) makes the snapshot stale: reload it at
    // once, cancelling a load that reads the old place.
    const std::weak_ptr<VLLibrary> weakLibrary = m_observedLibrary;
    m_libraryObservations.addObserverOfObject(
        &arriving, vllibraryviewcontroller::PathKey,
        platform::ObservingOptions(platform::ObservingOption::Old) | platform::ObservingOption::New, QString(), nullptr,
        [weakLibrary](platform::Object&, const platform::KeyValueChange& change) {
            if (change.oldValue.isNone() || change.oldValue.isNull())
                return;
            const std::shared_ptr<VLLibrary> moved = weakLibrary.lock();
            if (const std::shared_ptr<VLArchive> archive = moved ? moved->displayArchive() : nullptr)
                archive->loadWithDefaultOperationInBackground(true, false, true, nullptr);
        });
}

// ---- keeping the snapshot current

bool VLLibraryViewController::isApplicationActive()
{
    const int forced = vllibraryviewcontroller::applicationActiveForTesting.load();
    if (forced >= 0)
        return forced == 1;
    return QGuiApplication::applicationState() == Qt::ApplicationActive;
}

void VLLibraryViewController::setApplicationActiveForTesting(std::optional<bool> active)
{
    vllibraryviewcontroller::applicationActiveForTesting.store(active ? (*active ? 1 : 0) : -1);
}

void VLLibraryViewController::setLoadRequestObserverForTesting(std::function<void(VLLibrary&)> observer)
{
    m_loadRequestObserver = std::move(observer);
}

void VLLibraryViewController::loadIfNecessary(VLLibrary& shown)
{
    if (m_loadRequestObserver)
        m_loadRequestObserver(shown);
    shown.loadDisplayArchiveIfNecessary();
}

void VLLibraryViewController::displayArchiveLoadingDidChange()
{
    refreshSelectedTab();
    const std::shared_ptr<VLLibrary> shown = library();
    const std::shared_ptr<VLArchive> archive = shown ? shown->displayArchive() : nullptr;
    if (!archive)
        return;
    const std::shared_ptr<VLArchiveLoadOperation> ended = std::exchange(m_runningLoad, archive->currentLoadOperation());
    if (m_runningLoad || !ended)
        return;
    // Cancelled (e.g. by a searcher that no longer needs it): nothing loaded and
    // no error to show, so the load tab would wait for ever.
    if (ended->isCancelled() && !archive->isLoaded() && !archive->loadError())
        loadIfNecessary(*shown);
}

void VLLibraryViewController::applicationDidBecomeActive()
{
    if (const std::shared_ptr<VLLibrary> shown = library())
        loadIfNecessary(*shown);
}

void VLLibraryViewController::libraryDidChange(VLLibrary& changed)
{
    // While inactive the next activation reloads.
    if (isApplicationActive())
        loadIfNecessary(changed);
}

// ---- what the main window asks

QStringList VLLibraryViewController::allowedSearchKeys(const QStringList& searchKeys) const
{
    QStringList allowed = searchKeys;
    allowed.removeAll(vllibraryviewcontroller::LibraryNameKey);
    return allowed;
}

platform::ValueArray VLLibraryViewController::selectedItems() const
{
    const std::shared_ptr<VLArchiveViewController> browser = archiveViewController();
    return browser ? browser->selectedItems() : platform::ValueArray();
}

QStringList VLLibraryViewController::availableSortKeys() const
{
    const std::shared_ptr<VLArchiveViewController> browser = archiveViewController();
    return browser ? browser->availableSortKeys() : QStringList();
}

// ---- view state

bool VLLibraryViewController::shouldIncludeViewStateForSubcontrollerKey(const QString&) const
{
    const std::shared_ptr<VLLibrary> shown = library();
    const std::shared_ptr<VLArchive> archive = shown ? shown->displayArchive() : nullptr;
    return archive && archive->isLoaded();
}

void VLLibraryViewController::subcontrollerViewStateDidChange(ZRViewController& child)
{
    if (child.keyInSupercontroller() == browserTabIdentifier()) {
        if (const std::shared_ptr<VLLibrary> shown = library())
            shown->setSavedViewState(currentViewState());
    }
    VLContentViewController::subcontrollerViewStateDidChange(child);
}

// ---- drops

platform::DragOperation VLLibraryViewController::viewControllerValidateDrop(ZRViewController&,
                                                                            const platform::DraggingInfo& info)
{
    const std::shared_ptr<VLLibrary> shown = library();
    return shown ? shown->validateDrop(info) : platform::DragOperation::None;
}

bool VLLibraryViewController::viewControllerAcceptDrop(ZRViewController&, const platform::DraggingInfo& info,
                                                       platform::ErrorPtr* error)
{
    const std::shared_ptr<VLLibrary> shown = library();
    if (!shown)
        return false;
    std::shared_ptr<VLListItem> newItem;
    const bool accepted = shown->acceptDrop(info, &newItem, error);
    if (accepted && newItem) {
        if (const std::shared_ptr<VLContentViewDelegate> listDelegate = delegate())
            listDelegate->contentViewController(*this, newItem, true);
    }
    return accepted;
}
