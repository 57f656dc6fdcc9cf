#include "Varnel/Source/Browser/Panes/VLImageBrowserViewController.h"

#include "Varnel/Source/Browser/Panes/VLGridViewController.h"
#include "Varnel/Source/Browser/Panes/VLImageBrowserDataSource.h"
#include "Varnel/Source/Browser/Panes/VLImageBrowserDelegate.h"
#include "Varnel/Source/Browser/Panes/VLListViewController.h"
#include "Varnel/Source/Browser/VLPhotoLibraryPath.h"
#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Model/VLArchive.h"
#include "Varnel/Source/VLManagedObject/VLPhoto.h"

#include "ZRAppKit/ViewControllers/ZRTabViewItem.h"
#include "ZRFoundation/ZRObservationManager.h"
#include "ZRFoundation/ZRSortDescriptorAdditions.h"

#include "Platform/Foundation/Class.h"
#include "Platform/Foundation/KeyValueObserving.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Platform/UI/UserInterfaceItem.h"

namespace vlimagebrowserviewcontroller {

const QString ViewModeKey = QStringLiteral("viewMode");
const QString StandardCompare = QStringLiteral("varnStandardCompare:");

} // namespace vlimagebrowserviewcontroller

const platform::Class& VLImageBrowserViewController::staticClass()
{
    using C = VLImageBrowserViewController;
    static const platform::Class cls(
        platform::ClassBuilder<C>(QStringLiteral("VLImageBrowserViewController"))
            .attribute<&C::viewMode, &C::setViewMode>(QStringLiteral("viewMode"))
            .manualNotification(QStringLiteral("viewMode"))
            .toOne<&C::currentContentController>(QStringLiteral("currentContentController"))
            .dependentKey(QStringLiteral("currentContentController"), {QStringLiteral("selectedTabItem")})
            .attribute<&C::zoomValue, &C::setZoomValue>(QStringLiteral("zoomValue"))
            .manualNotification(QStringLiteral("zoomValue"))
            .dependentKey(QStringLiteral("zoomValue"), {QStringLiteral("currentContentController.zoomValue")})
            .attribute<&C::statusMessage>(QStringLiteral("statusMessage"))
            .dependentKey(QStringLiteral("statusMessage"), {QStringLiteral("currentContentController.statusMessage")})
            .attribute<&C::selectedPhotos>(QStringLiteral("selectedPhotos"))
            .dependentKey(QStringLiteral("selectedPhotos"), {QStringLiteral("currentContentController.selectedPhotos")})
            .attribute<&C::allowDragging, &C::setAllowDragging>(QStringLiteral("allowDragging"))
            .attribute<&C::multiLibraryMode, &C::setMultiLibraryMode>(QStringLiteral("multiLibraryMode"))
            .manualNotification(QStringLiteral("allowDragging"))
            .manualNotification(QStringLiteral("multiLibraryMode"))
            .method<&C::validateMenuItem>(QStringLiteral("validateMenuItem:"))
            .method<&C::sortSubmenuAction>(QStringLiteral("sortSubmenuAction:"))
            .method<&C::changeSortKey>(QStringLiteral("changeSortKey:"))
            .method<&C::changeSortAscending>(QStringLiteral("changeSortAscending:")));
    return cls;
}
PLATFORM_REGISTER_CLASS(VLImageBrowserViewController);

VLImageBrowserViewController::VLImageBrowserViewController(const std::shared_ptr<ZRWindowController>& windowController)
    : ZRTabViewController(windowController)
{
}

VLImageBrowserViewController::~VLImageBrowserViewController() = default;

// ---- tabs

void VLImageBrowserViewController::zr_viewDidLoad()
{
    ZRTabViewController::zr_viewDidLoad();
    addViewModeTabItems();
}

void VLImageBrowserViewController::addViewModeTabItems()
{
    if (!tabItems().empty())
        return;
    const std::weak_ptr<platform::Object> weakSelf = weak_from_this();
    const auto didLoad = [weakSelf](ZRTabViewItem& item) {
        const auto self = std::static_pointer_cast<VLImageBrowserViewController>(weakSelf.lock());
        if (const auto pane = std::dynamic_pointer_cast<VLImageViewModeController>(item.viewController()); self && pane)
            self->configureLoadedPane(*pane);
    };
    const auto grid = ZRTabViewItem::create<VLGridViewController>(gridTabIdentifier());
    grid->setViewControllerDidLoadBlock(didLoad);
    addTabItem(grid);
    const auto list = ZRTabViewItem::create<VLListViewController>(listTabIdentifier());
    list->setViewControllerDidLoadBlock(didLoad);
    addTabItem(list);
}

void VLImageBrowserViewController::configureLoadedPane(VLImageViewModeController& pane)
{
    pane.setMultiLibraryMode(m_multiLibraryMode);
    pane.setAllowDragging(m_allowDragging);
    pane.setDelegate(std::static_pointer_cast<VLImageBrowserViewController>(shared_from_this()));
    if (m_gridCanDisplayEventGroups && dynamic_cast<VLGridViewController*>(&pane))
        pane.setCanDisplayEventGroups(*m_gridCanDisplayEventGroups);
    pane.setFilterPredicate(m_filterPredicate);
    // The pane has its photos before the tab restores its state, so that
    // collapsed groups and the scroll position apply to them.
    pane.setDataSource(selfAsDataSource());
}

void VLImageBrowserViewController::setupObservations()
{
    ZRTabViewController::setupObservations();
    const std::weak_ptr<platform::Object> weakSelf = weak_from_this();
    observationManager().addObserverOfObject(
        this, vlimagebrowserviewcontroller::ViewModeKey,
        platform::ObservingOption::New | platform::ObservingOption::Old | platform::ObservingOption::Initial, QString(),
        nullptr, [weakSelf](platform::Object&, const platform::KeyValueChange& change) {
            if (const auto self = std::static_pointer_cast<VLImageBrowserViewController>(weakSelf.lock()))
                self->viewModeDidChange(change);
        });
}

void VLImageBrowserViewController::viewModeDidChange(const platform::KeyValueChange& change)
{
    if (!dataSource())
        return;
    if (!change.oldValue.isNone() && change.oldValue == change.newValue)
        return;
    const std::shared_ptr<ZRTabViewItem> item =
        tabItemForIdentifier(m_viewMode != 0 ? listTabIdentifier() : gridTabIdentifier());
    const std::shared_ptr<VLImageViewModeController> leaving = currentContentController();
    // Another non-zero value while the list is shown: the list stays as it is.
    if (!item || (leaving && item == selectedTabItem()))
        return;

    std::vector<VLPhoto*> selected;
    bool hadFocus = false;
    if (!leaving) {
        // The first pane shows what the data source has now; later changes
        // arrive through reloadData().
        takeDataSourceCopies();
    } else {
        selected = leaving->selectedPhotos();
        hadFocus = leaving->imageViewIsFirstResponder();
        if (dynamic_cast<VLGridViewController*>(leaving.get()))
            m_gridCanDisplayEventGroups = leaving->canDisplayEventGroups();
    }

    // The arriving pane is configured, given its photos and its saved state
    // by the tab switch (configureLoadedPane()).
    setSelectedTabItem(item);
    const std::shared_ptr<VLImageViewModeController> arriving = currentContentController();
    if (!arriving)
        return;
    const std::shared_ptr<VLImageViewModeDataSource> self = selfAsDataSource();
    if (arriving->dataSource() != self)
        arriving->setDataSource(self);
    arriving->setSelectedPhotos(selected);
    if (hadFocus)
        arriving->makeImageViewFirstResponder();
}

std::shared_ptr<VLImageViewModeDataSource> VLImageBrowserViewController::selfAsDataSource()
{
    return std::static_pointer_cast<VLImageBrowserViewController>(shared_from_this());
}

std::shared_ptr<VLImageViewModeController> VLImageBrowserViewController::currentContentController() const
{
    return std::dynamic_pointer_cast<VLImageViewModeController>(selectedViewController());
}

std::shared_ptr<VLGridViewController> VLImageBrowserViewController::gridViewController() const
{
    const std::shared_ptr<ZRTabViewItem> item = selectedTabItem();
    if (!item || item->identifier() != gridTabIdentifier())
        return nullptr;
    return std::dynamic_pointer_cast<VLGridViewController>(item->viewController());
}

std::shared_ptr<VLListViewController> VLImageBrowserViewController::listViewController() const
{
    const std::shared_ptr<ZRTabViewItem> item = selectedTabItem();
    if (!item || item->identifier() != listTabIdentifier())
        return nullptr;
    return std::dynamic_pointer_cast<VLListViewController>(item->viewController());
}

QStringList VLImageBrowserViewController::viewStatePropertyKeyPaths() const
{
    return {vlimagebrowserviewcontroller::ViewModeKey};
}

platform::ValueDictionary VLImageBrowserViewController::currentViewState() const
{
    if (tabItems().empty())
        return savedViewState();
    platform::ValueDictionary state = ZRTabViewController::currentViewState();
    // The tab pane keeps only its tabs' states; the view mode rides beside them.
    const platform::ValueDictionary own = ZRViewController::currentViewState();
    const auto properties = own.find(viewStatePropertiesKey());
    if (properties != own.end())
        state.insert_or_assign(viewStatePropertiesKey(), properties->second);
    return state;
}

// ---- what the shown pane answers

void VLImageBrowserViewController::setViewMode(std::int32_t viewMode)
{
    assignObserved(m_viewMode, viewMode, vlimagebrowserviewcontroller::ViewModeKey);
}

void VLImageBrowserViewController::setFilterPredicate(const platform::PredicatePtr& predicate)
{
    m_filterPredicate = predicate;
    if (const auto pane = currentContentController())
        pane->setFilterPredicate(predicate);
}

void VLImageBrowserViewController::setAllowDragging(bool allow)
{
    assignObserved(m_allowDragging, allow, QStringLiteral("allowDragging"));
    if (const auto pane = currentContentController())
        pane->setAllowDragging(allow);
}

void VLImageBrowserViewController::setMultiLibraryMode(bool on)
{
    assignObserved(m_multiLibraryMode, on, QStringLiteral("multiLibraryMode"));
    if (const auto pane = currentContentController())
        pane->setMultiLibraryMode(on);
}

void VLImageBrowserViewController::setCanDisplayEventGroups(bool can)
{
    m_gridCanDisplayEventGroups = can;
    if (const auto grid = gridViewController())
        grid->setCanDisplayEventGroups(can);
}

float VLImageBrowserViewController::zoomValue() const
{
    const auto pane = currentContentController();
    return pane ? pane->zoomValue() : 0.0f;
}

void VLImageBrowserViewController::setZoomValue(float zoomValue)
{
    // Observers hear the change through "currentContentController.zoomValue".
    if (const auto pane = currentContentController())
        pane->setZoomValue(zoomValue);
}

QString VLImageBrowserViewController::statusMessage() const
{
    const auto pane = currentContentController();
    return pane ? pane->statusMessage() : QString();
}

std::vector<VLPhoto*> VLImageBrowserViewController::selectedPhotos() const
{
    const auto pane = currentContentController();
    return pane ? pane->selectedPhotos() : std::vector<VLPhoto*>();
}

bool VLImageBrowserViewController::isDisplayingEventGroups() const
{
    if (m_viewMode != 0)
        return false;
    const auto grid = gridViewController();
    return grid && grid->canDisplayEventGroups() && grid->displayEventGroups();
}

// ---- reloading

void VLImageBrowserViewController::reloadData()
{
    saveSelection();
    takeDataSourceCopies();
    if (const auto pane = currentContentController())
        pane->reloadData();
    restoreSelection();
}

void VLImageBrowserViewController::takeDataSourceCopies()
{
    if (const auto source = dataSource()) {
        m_browserPhotos = source->browserPhotos();
        m_browserGroups = source->browserGroups();
    } else {
        m_browserPhotos.clear();
        m_browserGroups.reset();
    }
}

void VLImageBrowserViewController::saveSelection()
{
    PhotoKeys keys;
    VLPhotoLibraryPath libraryPath;
    for (const VLPhoto* photo : selectedPhotos()) {
        if (photo)
            keys[libraryPath(photo)].insert(photo->idValue());
    }
    m_savedSelectedPhotoKeys = std::move(keys);
}

void VLImageBrowserViewController::restoreSelection()
{
    if (!m_savedSelectedPhotoKeys)
        return;
    const PhotoKeys keys = std::move(*m_savedSelectedPhotoKeys);
    m_savedSelectedPhotoKeys.reset();
    const auto pane = currentContentController();
    if (!pane)
        return;
    std::vector<VLPhoto*> selected;
    if (!keys.empty()) {
        VLPhotoLibraryPath libraryPath;
        for (VLPhoto* photo : m_browserPhotos) {
            if (!photo)
                continue;
            const auto found = keys.find(libraryPath(photo));
            if (found != keys.end() && found->second.count(photo->idValue()))
                selected.push_back(photo);
        }
    }
    pane->setSelectedPhotos(selected);
}

// ---- the view modes' data source and delegate

platform::DragOperation VLImageBrowserViewController::viewControllerValidateDrop(VLImageViewModeController& controller,
                                                                                 const platform::DraggingInfo& info)
{
    const auto source = dataSource();
    return source ? source->viewControllerValidateDrop(controller, info) : platform::DragOperation::None;
}

bool VLImageBrowserViewController::viewControllerAcceptDrop(VLImageViewModeController& controller,
                                                            const platform::DraggingInfo& info, platform::ErrorPtr* error)
{
    const auto source = dataSource();
    return source && source->viewControllerAcceptDrop(controller, info, error);
}

bool VLImageBrowserViewController::respondsToRevealEventForPhoto() const
{
    const auto browserDelegate = delegate();
    return browserDelegate && browserDelegate->respondsToImageBrowserControllerRevealEventForPhoto();
}

void VLImageBrowserViewController::imageViewModeControllerRevealEventForPhoto(VLImageViewModeController&, VLPhoto* photo)
{
    if (const auto browserDelegate = delegate();
        browserDelegate && browserDelegate->respondsToImageBrowserControllerRevealEventForPhoto())
        browserDelegate->imageBrowserController(*this, photo);
}

// ---- menus

QStringList VLImageBrowserViewController::availableSortKeys() const
{
    const auto pane = currentContentController();
    return pane ? pane->availableSortKeys() : QStringList();
}

QString VLImageBrowserViewController::localizedTitleForKey(const QString& key) const
{
    const auto pane = currentContentController();
    return pane ? pane->localizedTitleForKey(key) : key;
}

bool VLImageBrowserViewController::buildShowMenu(QMenu& menu)
{
    const auto pane = currentContentController();
    return pane && pane->buildShowMenu(menu);
}

std::optional<platform::SortDescriptor> VLImageBrowserViewController::concernedSortDescriptor() const
{
    const auto pane = currentContentController();
    if (!pane)
        return std::nullopt;
    return isDisplayingEventGroups() ? pane->eventSortDescriptor() : pane->photoSortDescriptor();
}

void VLImageBrowserViewController::setConcernedSortDescriptor(const platform::SortDescriptor& descriptor)
{
    const auto pane = currentContentController();
    if (!pane)
        return;
    if (isDisplayingEventGroups())
        pane->setEventSortDescriptor(descriptor);
    else
        pane->setPhotoSortDescriptor(descriptor);
}

bool VLImageBrowserViewController::validateMenuItem(platform::UserInterfaceItem* item)
{
    if (!item)
        return false;
    const QString action = item->action();
    if (action == QLatin1String("changeSortKey:")) {
        const std::optional<platform::SortDescriptor> descriptor = concernedSortDescriptor();
        const platform::Value key = item->representedObject();
        item->setState(descriptor && key.isString() && key.string() == descriptor->key());
        return true;
    }
    if (action == QLatin1String("changeSortAscending:")) {
        const std::optional<platform::SortDescriptor> descriptor = concernedSortDescriptor();
        item->setState(descriptor && item->tag() == (descriptor->ascending() ? 1 : 0));
        return true;
    }
    if (action == QLatin1String("sortSubmenuAction:"))
        return true;
    // The pane base answers these two; they follow its undo manager.
    if (action == QLatin1String("undo:") || action == QLatin1String("redo:"))
        return ZRTabViewController::validateMenuItem(item);
    return false;
}

void VLImageBrowserViewController::applySortKey(const QString& key)
{
    if (!currentContentController())
        return;
    const std::optional<platform::SortDescriptor> current = concernedSortDescriptor();
    setConcernedSortDescriptor(current ? sortDescriptorByChangingKey(*current, key)
                                       : platform::SortDescriptor(key, true, vlimagebrowserviewcontroller::StandardCompare));
}

void VLImageBrowserViewController::changeSortKey(const platform::Value& sender)
{
    const auto item = sender.objectAs<platform::UserInterfaceItem>();
    const platform::Value key = item ? item->representedObject() : platform::Value();
    if (key.isString())
        applySortKey(key.string());
}

void VLImageBrowserViewController::changeSortAscending(const platform::Value& sender)
{
    const auto item = sender.objectAs<platform::UserInterfaceItem>();
    if (!item || (item->tag() != 0 && item->tag() != 1))
        return;
    if (const std::optional<platform::SortDescriptor> current = concernedSortDescriptor())
        setConcernedSortDescriptor(sortDescriptorByChangingAscending(*current, item->tag() == 1));
}

void VLImageBrowserViewController::sortSubmenuAction(const platform::Value&)
{
}
