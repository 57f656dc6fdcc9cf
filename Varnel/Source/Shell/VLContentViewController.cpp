#include "Varnel/Source/Shell/VLContentViewController.h"

#include "Varnel/Source/Catalogue/VLListItem.h"
#include "Varnel/Source/Shell/VLHeaderView.h"

#include "ZRAppKit/ViewControllers/ZRTabViewItem.h"
#include "ZRAppKit/ZRMenuAdditions.h"
#include "ZRFoundation/ZRLocalizedString.h"
#include "ZRFoundation/ZRObservationManager.h"

#include "Platform/UI/BarButtonItem.h"
#include "Platform/UI/UserInterfaceItem.h"

#include <QtCore/QHash>
#include <QtCore/QPropertyAnimation>
#include <QtWidgets/QMenu>
#include <QtWidgets/QWidget>

#include <mutex>

namespace vlcontentviewcontroller {

const QString SelectedTabItemKey = QStringLiteral("selectedTabItem");
const QString HeaderTitleKey = QStringLiteral("headerTitle");
const QString RightBarButtonItemsKey = QStringLiteral("rightBarButtonItems");
const QString BackButtonTitleKey = QStringLiteral("backButtonTitle");
const QString StatusMessageKey = QStringLiteral("statusMessage");
const QString ZoomValueKey = QStringLiteral("zoomValue");
const QString ViewModeKey = QStringLiteral("viewMode");
const QString MinimumSizeKey = QStringLiteral("minimumSize");
// The slide of a tab change, in milliseconds.
constexpr int SlideDuration = 250;

// List-item class name -> pane class. Filled at start-up on the main thread;
// guarded all the same.
struct Registry
{
    std::mutex mutex;
    QHash<QString, const VLContentViewControllerClass*> classes;
};

Registry& registry()
{
    static Registry shared;
    return shared;
}

} // namespace vlcontentviewcontroller

std::shared_ptr<VLContentViewController> VLContentViewControllerClass::makeWithWindowController(
    const std::shared_ptr<ZRWindowController>& windowController) const
{
    return std::make_shared<VLContentViewController>(windowController);
}

const VLContentViewControllerClass& VLContentViewController::staticClass()
{
    using namespace vlcontentviewcontroller;
    // The forwarded keys are told by the forwarding, never by setValue().
    static const VLContentViewControllerClass cls(
        platform::ClassBuilder<VLContentViewController>(QStringLiteral("VLContentViewController"))
            .attribute<&VLContentViewController::headerTitle>(HeaderTitleKey)
            .attribute<&VLContentViewController::rightBarButtonItems>(RightBarButtonItemsKey)
            .attribute<&VLContentViewController::backButtonTitle>(BackButtonTitleKey)
            .attribute<&VLContentViewController::statusMessage>(StatusMessageKey)
            .attribute<&VLContentViewController::zoomValue, &VLContentViewController::setZoomValue>(ZoomValueKey)
            .attribute<&VLContentViewController::viewMode, &VLContentViewController::setViewMode>(ViewModeKey)
            .attribute<&VLContentViewController::canChangeViewMode>(QStringLiteral("canChangeViewMode"))
            .attribute<&VLContentViewController::canSearch>(QStringLiteral("canSearch"))
            .attribute<&VLContentViewController::canZoom>(QStringLiteral("canZoom"))
            .attribute<&VLContentViewController::selectedItems>(QStringLiteral("selectedItems"))
            .manualNotification(ZoomValueKey)
            .manualNotification(ViewModeKey)
            .dependentKey(QStringLiteral("canChangeViewMode"), {SelectedTabItemKey})
            .dependentKey(QStringLiteral("canSearch"), {SelectedTabItemKey})
            .dependentKey(QStringLiteral("canZoom"), {SelectedTabItemKey})
            .dependentKey(HeaderTitleKey, {SelectedTabItemKey})
            .method<&VLContentViewController::headerBackButtonClick>(QStringLiteral("headerBackButtonClick:")));
    return cls;
}
PLATFORM_REGISTER_CLASS(VLContentViewController);

VLContentViewController::VLContentViewController(const std::shared_ptr<ZRWindowController>& windowController)
    : ZRTabViewController(windowController)
{
}

VLContentViewController::~VLContentViewController() = default;

// ---- registry

void VLContentViewController::setViewControllerClass(const VLContentViewControllerClass& viewControllerClass,
                                                     const platform::Class& listItemClass)
{
    auto& shared = vlcontentviewcontroller::registry();
    std::lock_guard lock(shared.mutex);
    shared.classes.insert(listItemClass.name(), &viewControllerClass);
}

const VLContentViewControllerClass* VLContentViewController::viewControllerClassForListItemClass(
    const platform::Class* listItemClass)
{
    auto& shared = vlcontentviewcontroller::registry();
    std::lock_guard lock(shared.mutex);
    for (const platform::Class* cls = listItemClass; cls; cls = cls->superclass()) {
        if (const auto found = shared.classes.constFind(cls->name()); found != shared.classes.constEnd())
            return found.value();
    }
    return nullptr;
}

// ---- the item

const platform::Class* VLContentViewController::representedObjectRequiredClass() const
{
    return &VLListItem::staticClass();
}

void VLContentViewController::setRepresentedObject(const platform::Value& object)
{
    if (const std::shared_ptr<VLListItem> old = listItem())
        old->setSavedViewState(currentViewState());
    ZRTabViewController::setRepresentedObject(object);
    const std::shared_ptr<VLListItem> item = listItem();
    const platform::ValueDictionary state = item ? item->savedViewState() : platform::ValueDictionary();
    setSavedViewState(state);
    // Tabs not on screen keep their state in their items: hand them the new item's.
    for (const std::shared_ptr<ZRTabViewItem>& tab : tabItems()) {
        if (tab->isViewControllerLoaded())
            continue;
        const auto entry = state.find(tab->identifier());
        tab->setSavedViewState(entry == state.end() ? platform::ValueDictionary() : entry->second.dictionary());
    }
    restoreViewState();
}

void VLContentViewController::setWindowController(const std::shared_ptr<ZRWindowController>& windowController)
{
    if (windowController == nullptr && this->windowController() != nullptr) {
        if (const std::shared_ptr<VLListItem> item = listItem())
            item->setSavedViewState(currentViewState());
    }
    ZRTabViewController::setWindowController(windowController);
}

std::shared_ptr<VLListItem> VLContentViewController::listItem() const
{
    return std::dynamic_pointer_cast<VLListItem>(representedObject().object());
}

std::shared_ptr<ZRViewController> VLContentViewController::currentViewController() const
{
    return selectedViewController();
}

// ---- forwarding

void VLContentViewController::setupObservations()
{
    using namespace vlcontentviewcontroller;
    ZRTabViewController::setupObservations();
    observeCurrentViewControllerKey(StatusMessageKey, &conformsTo<VLStatusMessage>);
    observeCurrentViewControllerKey(ZoomValueKey, &conformsTo<VLZoomable>);
    observeCurrentViewControllerKey(ViewModeKey, &conformsTo<VLViewMode>);
    observeCurrentViewControllerKey(MinimumSizeKey, &conformsTo<VLMinimumSize>);
    observeCurrentViewControllerKey(HeaderTitleKey, &conformsTo<VLHeaderInfo>);
    observeCurrentViewControllerKey(RightBarButtonItemsKey, &conformsTo<VLHeaderRightButtons>);
    observationManager().addObserverOfObject(this, RightBarButtonItemsKey,
                                             [this](platform::Object&, const platform::KeyValueChange&) {
                                                 refreshHeaderView();
                                             });
    observeCurrentViewControllerKey(BackButtonTitleKey, &conformsTo<VLHeaderBackButton>);
    observationManager().addObserverOfObject(this, BackButtonTitleKey,
                                             [this](platform::Object&, const platform::KeyValueChange&) {
                                                 refreshHeaderView();
                                             });
    observationManager().addObserverOfObject(this, SelectedTabItemKey,
                                             [this](platform::Object&, const platform::KeyValueChange&) {
                                                 selectedTabItemDidChange();
                                             });
}

void VLContentViewController::observeCurrentViewControllerKey(const QString& key, ConformanceTest conforms)
{
    observationManager().addObserverOfObject(
        this, vlcontentviewcontroller::SelectedTabItemKey, platform::ObservingOption::Prior, key, nullptr,
        [this, key, conforms](platform::Object&, const platform::KeyValueChange& change) {
            if (change.isPrior) {
                stopForwarding(key);
                willChangeValueForKey(key);
                return;
            }
            if (const std::shared_ptr<ZRViewController> pane = currentViewController(); pane && conforms(*pane))
                startForwarding(pane, key);
            didChangeValueForKey(key);
        });
    // A tab selected before now (in zr_viewDidLoad()) is forwarded from now on,
    // not only after the next tab change.
    if (const std::shared_ptr<ZRViewController> pane = currentViewController(); pane && conforms(*pane))
        startForwarding(pane, key);
}

void VLContentViewController::startForwarding(const std::shared_ptr<ZRViewController>& pane, const QString& key)
{
    stopForwarding(key);
    observationManager().addObserverOfObject(pane.get(), key, platform::ObservingOption::Prior,
                                             currentViewControllerObservationIdentifier(), nullptr,
                                             [this, key](platform::Object&, const platform::KeyValueChange& change) {
                                                 if (change.isPrior)
                                                     willChangeValueForKey(key);
                                                 else
                                                     didChangeValueForKey(key);
                                             });
    m_forwardedPanes[key] = pane;
}

void VLContentViewController::stopForwarding(const QString& key)
{
    const auto found = m_forwardedPanes.find(key);
    if (found == m_forwardedPanes.end())
        return;
    const std::shared_ptr<ZRViewController> pane = found->second.lock();
    m_forwardedPanes.erase(found);
    if (pane)
        observationManager().removeObserverOfObject(pane.get(), key, currentViewControllerObservationIdentifier());
}

void VLContentViewController::selectedTabItemDidChange()
{
    if (canSearch()) {
        if (auto* searchable = currentAs<VLSearchable>())
            searchable->setFilterPredicate(m_filterPredicate);
    }
    if (m_animateSubviews)
        slideInCurrentView();
}

// ---- what the main window shows

bool VLContentViewController::canChangeViewMode() const
{
    return currentAs<VLViewMode>() != nullptr;
}

std::int32_t VLContentViewController::viewMode() const
{
    const auto* pane = currentAs<VLViewMode>();
    return pane ? pane->viewMode() : 0;
}

void VLContentViewController::setViewMode(std::int32_t viewMode)
{
    if (auto* pane = currentAs<VLViewMode>())
        pane->setViewMode(viewMode);
}

bool VLContentViewController::canSearch() const
{
    return currentAs<VLSearchable>() != nullptr;
}

bool VLContentViewController::canMultiSearch() const
{
    return false;
}

QStringList VLContentViewController::allowedSearchKeys(const QStringList& searchKeys) const
{
    return searchKeys;
}

void VLContentViewController::setFilterPredicate(const platform::PredicatePtr& predicate)
{
    m_filterPredicate = predicate;
    if (auto* pane = currentAs<VLSearchable>())
        pane->setFilterPredicate(predicate);
}

bool VLContentViewController::canZoom() const
{
    return currentAs<VLZoomable>() != nullptr;
}

float VLContentViewController::zoomValue() const
{
    const auto* pane = currentAs<VLZoomable>();
    return pane ? pane->zoomValue() : 0.0f;
}

void VLContentViewController::setZoomValue(float zoomValue)
{
    if (auto* pane = currentAs<VLZoomable>())
        pane->setZoomValue(zoomValue);
}

QString VLContentViewController::headerTitle() const
{
    // A content pane that titles itself speaks for all its tabs.
    if (const auto* own = dynamic_cast<const VLHeaderInfo*>(this))
        return own->headerTitle();
    const auto* pane = currentAs<VLHeaderInfo>();
    return pane ? pane->headerTitle() : QString();
}

std::vector<std::shared_ptr<platform::BarButtonItem>> VLContentViewController::rightBarButtonItems() const
{
    if (const auto* own = dynamic_cast<const VLHeaderRightButtons*>(this))
        return own->rightBarButtonItems();
    const auto* pane = currentAs<VLHeaderRightButtons>();
    return pane ? pane->rightBarButtonItems() : std::vector<std::shared_ptr<platform::BarButtonItem>>();
}

QString VLContentViewController::backButtonTitle() const
{
    const auto* pane = currentAs<VLHeaderBackButton>();
    return pane ? pane->backButtonTitle() : QString();
}

QString VLContentViewController::statusMessage() const
{
    const auto* pane = currentAs<VLStatusMessage>();
    return pane ? pane->statusMessage() : QString();
}

QSizeF VLContentViewController::minimumSize() const
{
    const auto* pane = currentAs<VLMinimumSize>();
    return pane ? pane->minimumSize() : QSizeF(0.0, 0.0);
}

platform::ValueArray VLContentViewController::selectedItems() const
{
    return {};
}

// ---- the header bar

VLHeaderView* VLContentViewController::headerView() const
{
    return m_headerView.data();
}

void VLContentViewController::setHeaderView(VLHeaderView* headerView)
{
    m_headerView = headerView;
    refreshHeaderView();
}

void VLContentViewController::refreshHeaderView()
{
    VLHeaderView* header = m_headerView.data();
    if (!header)
        return;
    header->setHeaderTitle(headerTitle());
    header->removeAllRightButtons();
    for (const std::shared_ptr<platform::BarButtonItem>& item : rightBarButtonItems())
        header->addRightButtonWithItem(item);
    if (const QString back = backButtonTitle(); !back.isNull())
        header->addBackButtonWithTitle(back, this, QStringLiteral("headerBackButtonClick:"));
    else
        header->removeBackButton();
}

void VLContentViewController::headerBackButtonClick(const platform::Value&)
{
    if (auto* pane = currentAs<VLHeaderBackButton>())
        pane->handleHeaderBackButtonClick();
}

void VLContentViewController::setAnimateSubviews(bool animateSubviews)
{
    m_animateSubviews = animateSubviews;
    if (!animateSubviews && isViewLoaded()) {
        // Deleting stops a running slide where it is.
        qDeleteAll(view()->findChildren<QPropertyAnimation*>());
        if (const std::shared_ptr<ZRViewController> pane = currentViewController(); pane && pane->isViewLoaded())
            pane->view()->move(0, 0);
    }
}

void VLContentViewController::slideInCurrentView()
{
    const std::shared_ptr<ZRViewController> pane = currentViewController();
    if (!pane || !pane->isViewLoaded() || !isViewLoaded())
        return;
    QWidget* paneView = pane->view();
    // Owned by the tab pane's view, so that setAnimateSubviews(false) finds it.
    auto* slide = new QPropertyAnimation(paneView, "pos", view());
    slide->setDuration(vlcontentviewcontroller::SlideDuration);
    slide->setStartValue(QPoint(-view()->width(), 0));
    slide->setEndValue(QPoint(0, 0));
    slide->setEasingCurve(QEasingCurve::OutCubic);
    slide->start(QAbstractAnimation::DeleteWhenStopped);
}

// ---- Sort and Show menus

bool VLContentViewController::buildSortMenu(QMenu& menu)
{
    const auto* sortable = currentAs<VLSortable>();
    const QStringList keys = sortable ? sortable->availableSortKeys() : QStringList();
    if (keys.isEmpty())
        return false;
    zr_removeAllItems(menu);
    for (const QString& key : keys) {
        QAction* item = platform::UserInterfaceItem::makeAction(sortable->localizedTitleForKey(key),
                                                                QStringLiteral("changeSortKey:"), &menu);
        platform::UserInterfaceItem::of(item).setRepresentedObject(platform::Value(key));
        menu.addAction(item);
    }
    menu.addSeparator();
    QAction* ascending = platform::UserInterfaceItem::makeAction(
        ZRLocalizedStringWithDefaultValue(QStringLiteral("VLContentViewController.sortMenu.ascending"),
                                          QStringLiteral("Ascending")),
        QStringLiteral("changeSortAscending:"), &menu);
    platform::UserInterfaceItem::of(ascending).setTag(1);
    menu.addAction(ascending);
    QAction* descending = platform::UserInterfaceItem::makeAction(
        ZRLocalizedStringWithDefaultValue(QStringLiteral("VLContentViewController.sortMenu.descending"),
                                          QStringLiteral("Descending")),
        QStringLiteral("changeSortAscending:"), &menu);
    platform::UserInterfaceItem::of(descending).setTag(0);
    menu.addAction(descending);
    return true;
}

bool VLContentViewController::buildShowMenu(QMenu& menu)
{
    auto* builder = currentAs<VLShowMenuBuilder>();
    return builder ? builder->buildShowMenu(menu) : false;
}

void VLContentViewController::menuNeedsUpdate(QMenu& menu)
{
    const QAction* parent = parentMenuItem(menu);
    const platform::UserInterfaceItem* item = parent ? platform::UserInterfaceItem::find(parent) : nullptr;
    if (!item)
        return;
    if (item->action() == QLatin1String("sortSubmenuAction:"))
        buildSortMenu(menu);
    else if (item->action() == QLatin1String("showSubmenuAction:"))
        buildShowMenu(menu);
}
