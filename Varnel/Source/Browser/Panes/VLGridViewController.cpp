#include "Varnel/Source/Browser/Panes/VLGridViewController.h"

#include "Varnel/Source/Browser/VLBrowserLogging.h"
#include "Varnel/Source/Browser/Panes/VLGridBrowserItem.h"
#include "Varnel/Source/Browser/Panes/VLGridHeaderLayer.h"
#include "Varnel/Source/Browser/Panes/VLGridView.h"
#include "Varnel/Source/Model/VLGridViewGroup.h"
#include "Varnel/Source/Browser/VLColorAdditions.h"
#include "Varnel/Source/Browser/VLGridViewItem.h"
#include "Varnel/Source/Browser/Panes/VLImageViewModeDataSource.h"
#include "Varnel/Source/Browser/VLPhotoLibraryPath.h"
#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Catalogue/VLPreferences.h"
#include "Varnel/Source/Catalogue/VLUtilities.h"
#include "Varnel/Source/Model/VLArchive.h"
#include "Varnel/Source/VLManagedObject/VLEvent.h"
#include "Varnel/Source/VLManagedObject/VLPhoto.h"

#include "ZRFoundation/ZRSortDescriptorInfoDictionaryAdditions.h"
#include "ZRFoundation/ZRLocalizedString.h"
#include "ZRFoundation/ZRObservationManager.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Class.h"
#include "Platform/Foundation/Color.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/IndexSet.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Platform/Desktop/Pasteboard.h"
#include "Platform/UI/UserInterfaceItem.h"

#include "ui_GridView.h"

#include <QtCore/QMimeData>
#include <QtGui/QAction>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QMenu>

#include <algorithm>
#include <cmath>
#include <numeric>

ZR_REGISTER_FORM("GridView", Ui::GridView);

namespace vlgridviewcontroller {

const QString ManualSortKey = QStringLiteral("VLContentManualSortKey");
const QString StandardCompare = QStringLiteral("varnStandardCompare:");
const QString NameKey = QStringLiteral("name");
const QString IDKey = QStringLiteral("id");
const QString DateKey = QStringLiteral("date");
const QString DisplayNameKey = QStringLiteral("displayName");
const QString LibraryNameKey = QStringLiteral("libraryName");
const QString FilteredPhotosKey = QStringLiteral("filteredPhotos");
const QString SelectedPhotosKey = QStringLiteral("selectedPhotos");
const QString SubtitleKeyKey = QStringLiteral("subtitleKey");
const QString DisplayPhotoTitlesKey = QStringLiteral("displayPhotoTitles");
const QString DisplayEventGroupsKey = QStringLiteral("displayEventGroups");
const QString ZoomValueKey = QStringLiteral("zoomValue");
const QString EventSortDescriptorKey = QStringLiteral("eventSortDescriptor");
const QString PhotoSortDescriptorKey = QStringLiteral("photoSortDescriptor");
const QString CollapsedGroupIDsKey = QStringLiteral("collapsedGroupIDs");
const QString ScrollPositionKey = QStringLiteral("scrollPosition");
const QString UseCustomGroupHeadersKey = QStringLiteral("useCustomGroupHeaders");
const QString ShowMissingPhotoBadgesKey = QStringLiteral("showMissingPhotoBadges");
const QString BackgroundColorKey = QStringLiteral("browserBackgroundColor");

platform::SortDescriptor standardDescriptor(const QString& key, bool ascending = true)
{
    return platform::SortDescriptor(key, ascending, StandardCompare);
}

// The grid settings resource, read once per process; empty when missing or
// unreadable (the subtitle menu then offers only "None").
const platform::ValueDictionary& gridSettings()
{
    static const platform::ValueDictionary settings = [] {
        const auto bundle = platform::Bundle::main();
        const QString path =
            bundle ? bundle->pathForResource(QStringLiteral("GridViewSettings"), QStringLiteral("plist")) : QString();
        if (path.isEmpty()) {
            qCWarning(lcVLGrid) << "The grid settings resource is missing";
            return platform::ValueDictionary();
        }
        platform::ErrorPtr error;
        const platform::Value plist = platform::readPropertyListFile(path, nullptr, &error);
        if (!plist.isDictionary()) {
            qCWarning(lcVLGrid) << "The grid settings cannot be read:" << (error ? error->localizedDescription() : path);
            return platform::ValueDictionary();
        }
        return plist.dictionary();
    }();
    return settings;
}

// A key's value of one photo; a key the photo lacks gives none.
platform::Value photoValue(VLPhoto* photo, const QString& keyPath)
{
    try {
        return photo->valueForKeyPath(keyPath);
    } catch (const std::exception&) {
        return platform::Value();
    }
}

platform::Value groupValue(const VLGridViewGroup& group, const QString& key)
{
    if (key == DateKey) {
        const std::optional<platform::Date> date = group.date();
        return date ? platform::Value(*date) : platform::Value();
    }
    if (key == NameKey)
        return platform::Value(group.name());
    if (key == IDKey)
        return group.id();
    if (key == DisplayNameKey)
        return platform::Value(group.displayName());
    if (const auto* object = dynamic_cast<const platform::Object*>(&group)) {
        try {
            return object->valueForKeyPath(key);
        } catch (const std::exception&) {
        }
    }
    return platform::Value();
}

// The order of `count` elements by the descriptors, over the values taken
// once per element and descriptor. Stable; a comparison that throws leaves
// the order as it was.
template <class ValueOf>
std::vector<std::size_t> sortedOrder(std::size_t count, const platform::SortDescriptors& descriptors,
                                     const ValueOf& valueOf)
{
    std::vector<std::size_t> order(count);
    std::iota(order.begin(), order.end(), std::size_t(0));
    std::vector<std::vector<platform::Value>> values(descriptors.size());
    for (std::size_t d = 0; d < descriptors.size(); ++d) {
        values[d].reserve(count);
        for (std::size_t i = 0; i < count; ++i)
            values[d].push_back(valueOf(i, descriptors[d].key()));
    }
    try {
        std::vector<std::size_t> sorted = order;
        std::stable_sort(sorted.begin(), sorted.end(), [&](std::size_t a, std::size_t b) {
            for (std::size_t d = 0; d < descriptors.size(); ++d) {
                const platform::ComparisonResult result = descriptors[d].compareKeyPathValues(values[d][a], values[d][b]);
                if (result != platform::ComparisonResult::OrderedSame)
                    return result == platform::ComparisonResult::OrderedAscending;
            }
            return false;
        });
        order = std::move(sorted);
    } catch (const std::exception& e) {
        qCWarning(lcVLGrid) << "The grid keeps its order; sorting failed:" << e.what();
    }
    return order;
}

// The descriptors in force for `descriptor`: itself, "name" unless that is
// its key, and "id".
platform::SortDescriptors withTieBreaks(const platform::SortDescriptor& descriptor)
{
    platform::SortDescriptors descriptors{descriptor};
    if (descriptor.key() != NameKey)
        descriptors.push_back(standardDescriptor(NameKey));
    descriptors.push_back(standardDescriptor(IDKey));
    return descriptors;
}

} // namespace vlgridviewcontroller


const platform::Class& VLGridViewController::staticClass()
{
    // Literals, not the keys above: a subclass registered earlier in the
    // same object file builds this class before those are initialised.
    using C = VLGridViewController;
    static const platform::Class cls(
        platform::ClassBuilder<C>(QStringLiteral("VLGridViewController"))
            .attribute<&C::displayPhotoTitles, &C::setDisplayPhotoTitles>(QStringLiteral("displayPhotoTitles"))
            .attribute<&C::displayEventGroups, &C::setDisplayEventGroups>(QStringLiteral("displayEventGroups"))
            .attribute<&C::useCustomGroupHeaders, &C::setUseCustomGroupHeaders>(QStringLiteral("useCustomGroupHeaders"))
            .attribute<&C::subtitleKey, &C::setSubtitleKey>(QStringLiteral("subtitleKey"))
            .attribute<&C::localizedGroupTypeName, &C::setLocalizedGroupTypeName>(QStringLiteral("localizedGroupTypeName"))
            .attribute<&C::browserItemVersion, &C::setBrowserItemVersion>(QStringLiteral("browserItemVersion"))
            .attribute<&C::eventSortDescriptorInfo, &C::setEventSortDescriptorInfo>(QStringLiteral("eventSortDescriptor"))
            .attribute<&C::photoSortDescriptorInfo, &C::setPhotoSortDescriptorInfo>(QStringLiteral("photoSortDescriptor"))
            .manualNotification(QStringLiteral("displayPhotoTitles"))
            .manualNotification(QStringLiteral("displayEventGroups"))
            .manualNotification(QStringLiteral("useCustomGroupHeaders"))
            .manualNotification(QStringLiteral("subtitleKey"))
            .manualNotification(QStringLiteral("eventSortDescriptor"))
            .manualNotification(QStringLiteral("photoSortDescriptor"))
            .method<&C::validate_toggleDisplayEventTitles>(QStringLiteral("validate_toggleDisplayEventTitles:"))
            .method<&C::toggleDisplayEventTitles>(QStringLiteral("toggleDisplayEventTitles:"))
            .method<&C::validate_toggleDisplayPhotoTitles>(QStringLiteral("validate_toggleDisplayPhotoTitles:"))
            .method<&C::toggleDisplayPhotoTitles>(QStringLiteral("toggleDisplayPhotoTitles:"))
            .method<&C::validate_showSubmenuAction>(QStringLiteral("validate_showSubmenuAction:"))
            .method<&C::showSubmenuAction>(QStringLiteral("showSubmenuAction:"))
            .method<&C::validate_changeSubtitle>(QStringLiteral("validate_changeSubtitle:"))
            .method<&C::changeSubtitle>(QStringLiteral("changeSubtitle:")));
    return cls;
}
PLATFORM_REGISTER_CLASS(VLGridViewController);

VLGridViewController::VLGridViewController(const std::shared_ptr<ZRWindowController>& windowController)
    : VLImageViewModeController(windowController)
    , m_localizedGroupTypeName(ZRLocalizedStringWithDefaultValue(
          QStringLiteral("VLGridViewController.localizedGroupTypeName"), QStringLiteral("Event")))
{
    VLImageViewModeController::setZoomValue(0.5f);
    VLImageViewModeController::setEventSortDescriptor(vlgridviewcontroller::standardDescriptor(vlgridviewcontroller::ManualSortKey));
    VLImageViewModeController::setPhotoSortDescriptor(vlgridviewcontroller::standardDescriptor(vlgridviewcontroller::DateKey));
    m_useCustomGroupHeaders = platform::UserDefaults::standardUserDefaults()->boolForKey(vlgridviewcontroller::UseCustomGroupHeadersKey);
}

VLGridViewController::~VLGridViewController()
{
    if (VLGridView* view = m_imageBrowserView.data()) {
        view->removeSelectionObserver(m_selectionToken);
        view->setDataSource(nullptr);
        view->setDelegate(nullptr);
    }
}

QString VLGridViewController::viewNibName() const
{
    return QStringLiteral("GridView");
}

// ---- loading

void VLGridViewController::zr_viewDidLoad()
{
    VLImageViewModeController::zr_viewDidLoad();
    Ui::GridView* form = this->form<Ui::GridView>();
    m_imageBrowserView = form ? form->imageBrowserView : nullptr;
    VLGridView* view = m_imageBrowserView.data();
    if (!view)
        return;
    const auto self = std::static_pointer_cast<VLGridViewController>(shared_from_this());
    view->setDelegate(self);
    // The view takes dropped files; the data source judges them.
    view->setAcceptDrops(true);
    view->setZoomValue(zoomValue());
    applyBackgroundColor();
    refreshBrowserCellsStyle();
    view->setDataSource(self);
}

void VLGridViewController::setupObservations()
{
    VLImageViewModeController::setupObservations();
    const std::weak_ptr<platform::Object> weakSelf = weak_from_this();
    if (const auto prefs = VLPreferences::prefsForPath(VLGlobalIPhotoPrefsPath())) {
        observationManager().addObserverOfObject(prefs.get(), vlgridviewcontroller::BackgroundColorKey,
                                                 [this](platform::Object&, const platform::KeyValueChange&) {
                                                     applyBackgroundColor();
                                                 });
    }
    observationManager().addObserverOfObject(platform::UserDefaults::standardUserDefaults().get(),
                                             vlgridviewcontroller::ShowMissingPhotoBadgesKey,
                                             [this](platform::Object&, const platform::KeyValueChange&) {
                                                 // Items read the default again when their badges are drawn.
                                                 if (VLGridView* view = m_imageBrowserView.data())
                                                     view->reloadData();
                                             });
    if (VLGridView* view = m_imageBrowserView.data()) {
        m_selectionToken = view->addSelectionObserver([weakSelf] {
            if (const auto self = std::static_pointer_cast<VLGridViewController>(weakSelf.lock()))
                self->selectionDidChange();
        });
    }
}

void VLGridViewController::applyBackgroundColor()
{
    VLGridView* view = m_imageBrowserView.data();
    const auto prefs = VLPreferences::prefsForPath(VLGlobalIPhotoPrefsPath());
    const std::shared_ptr<platform::Color> color = prefs ? prefs->browserBackgroundColor() : nullptr;
    if (view && color)
        view->setBackgroundColor(vlQColor(*color));
}

void VLGridViewController::selectionDidChange()
{
    // Observers of the selection follow the view's.
    willChangeValueForKey(vlgridviewcontroller::SelectedPhotosKey);
    didChangeValueForKey(vlgridviewcontroller::SelectedPhotosKey);
    if (controlsVisiblePreviewPanel())
        previewPanel().reloadData();
}

// ---- configuration

void VLGridViewController::setDataSource(const std::shared_ptr<VLImageViewModeDataSource>& dataSource)
{
    m_savedSelectedPhotoKeys.reset();
    VLImageViewModeController::setDataSource(dataSource);
}

void VLGridViewController::setFilterPredicate(const platform::PredicatePtr& predicate)
{
    if (platform::predicatesEqual(predicate, filterPredicate()))
        return;
    saveSelection();
    VLImageViewModeController::setFilterPredicate(predicate);
    performFiltering();
    restoreSelection();
}

void VLGridViewController::setDisplayPhotoTitles(bool display)
{
    if (display == m_displayPhotoTitles)
        return;
    willChangeValueForKey(vlgridviewcontroller::DisplayPhotoTitlesKey);
    m_displayPhotoTitles = display;
    didChangeValueForKey(vlgridviewcontroller::DisplayPhotoTitlesKey);
    refreshBrowserCellsStyle();
}

void VLGridViewController::setDisplayEventGroups(bool display)
{
    if (display == m_displayEventGroups)
        return;
    willChangeValueForKey(vlgridviewcontroller::DisplayEventGroupsKey);
    m_displayEventGroups = display;
    didChangeValueForKey(vlgridviewcontroller::DisplayEventGroupsKey);
    reloadData();
}

void VLGridViewController::setEventSortDescriptor(const std::optional<platform::SortDescriptor>& descriptor)
{
    if (descriptor == eventSortDescriptor())
        return;
    VLImageViewModeController::setEventSortDescriptor(descriptor);
    reloadData();
}

void VLGridViewController::setPhotoSortDescriptor(const std::optional<platform::SortDescriptor>& descriptor)
{
    if (descriptor == photoSortDescriptor())
        return;
    VLImageViewModeController::setPhotoSortDescriptor(descriptor);
    reloadData();
}

platform::Value VLGridViewController::eventSortDescriptorInfo() const
{
    const auto descriptor = eventSortDescriptor();
    return descriptor ? platform::Value(infoDictionary(*descriptor)) : platform::Value();
}

void VLGridViewController::setEventSortDescriptorInfo(const platform::Value& info)
{
    if (info.isNone() || info.isNull()) {
        setEventSortDescriptor(std::nullopt);
        return;
    }
    if (!info.isDictionary() || !info.value(QStringLiteral("key")).isString())
        platform::Exception::raise(platform::Exception::InvalidArgument,
                                   QStringLiteral("A sort descriptor is a dictionary with a key"));
    setEventSortDescriptor(sortDescriptorFromInfoDictionary(info));
}

platform::Value VLGridViewController::photoSortDescriptorInfo() const
{
    const auto descriptor = photoSortDescriptor();
    return descriptor ? platform::Value(infoDictionary(*descriptor)) : platform::Value();
}

void VLGridViewController::setPhotoSortDescriptorInfo(const platform::Value& info)
{
    if (info.isNone() || info.isNull()) {
        setPhotoSortDescriptor(std::nullopt);
        return;
    }
    if (!info.isDictionary() || !info.value(QStringLiteral("key")).isString())
        platform::Exception::raise(platform::Exception::InvalidArgument,
                                   QStringLiteral("A sort descriptor is a dictionary with a key"));
    setPhotoSortDescriptor(sortDescriptorFromInfoDictionary(info));
}

void VLGridViewController::setUseCustomGroupHeaders(bool use)
{
    if (use == m_useCustomGroupHeaders)
        return;
    willChangeValueForKey(vlgridviewcontroller::UseCustomGroupHeadersKey);
    m_useCustomGroupHeaders = use;
    didChangeValueForKey(vlgridviewcontroller::UseCustomGroupHeadersKey);
    reloadData();
}

bool VLGridViewController::isSortedManually() const
{
    const auto descriptor = m_displayEventGroups ? eventSortDescriptor() : photoSortDescriptor();
    return descriptor && descriptor->key() == vlgridviewcontroller::ManualSortKey;
}

void VLGridViewController::setSubtitleKey(const QString& keyPath)
{
    if (keyPath == m_subtitleKey && keyPath.isNull() == m_subtitleKey.isNull())
        return;
    willChangeValueForKey(vlgridviewcontroller::SubtitleKeyKey);
    m_subtitleKey = keyPath;
    didChangeValueForKey(vlgridviewcontroller::SubtitleKeyKey);
    for (const auto& item : m_browserItems) {
        if (item)
            item->setSubtitleKeyPath(keyPath);
    }
    refreshBrowserCellsStyle();
    // The view keeps the texts it read from the items: it reads them again.
    if (VLGridView* view = m_imageBrowserView.data())
        view->reloadData();
}

void VLGridViewController::setZoomValue(float zoomValue)
{
    VLImageViewModeController::setZoomValue(zoomValue);
    if (VLGridView* view = m_imageBrowserView.data())
        view->setZoomValue(zoomValue);
}

platform::ValueArray VLGridViewController::collapsedGroupIDs() const
{
    platform::ValueArray ids;
    VLGridView* view = m_imageBrowserView.data();
    if (!view || !m_filteredGroups)
        return ids;
    const std::size_t count = std::min(view->numberOfGroups(), m_filteredGroups->size());
    for (std::size_t i = 0; i < count; ++i) {
        if (!view->isGroupExpandedAtIndex(i))
            ids.push_back((*m_filteredGroups)[i].id);
    }
    return ids;
}

void VLGridViewController::setCollapsedGroupIDs(const std::optional<platform::ValueArray>& ids)
{
    if (!ids || !m_displayEventGroups)
        return;
    cacheDataIfNecessary();
    VLGridView* view = m_imageBrowserView.data();
    if (!view || !m_filteredGroups)
        return;
    const std::size_t count = std::min(view->numberOfGroups(), m_filteredGroups->size());
    for (std::size_t i = 0; i < count; ++i) {
        const platform::Value& id = (*m_filteredGroups)[i].id;
        if (std::find(ids->begin(), ids->end(), id) != ids->end())
            view->collapseGroupAtIndex(i);
        else
            view->expandGroupAtIndex(i);
    }
}

// ---- view state

QStringList VLGridViewController::viewStatePropertyKeyPaths() const
{
    return {vlgridviewcontroller::SubtitleKeyKey, vlgridviewcontroller::DisplayPhotoTitlesKey, vlgridviewcontroller::DisplayEventGroupsKey, vlgridviewcontroller::ZoomValueKey, vlgridviewcontroller::EventSortDescriptorKey,
            vlgridviewcontroller::PhotoSortDescriptorKey};
}

platform::ValueDictionary VLGridViewController::currentViewState() const
{
    platform::ValueDictionary state = VLImageViewModeController::currentViewState();
    state[vlgridviewcontroller::CollapsedGroupIDsKey] = platform::Value(collapsedGroupIDs());
    if (VLGridView* view = m_imageBrowserView.data()) {
        const double position = view->visibleRect().top();
        if (position != 0.0)
            state[vlgridviewcontroller::ScrollPositionKey] = platform::Value(position);
    }
    return state;
}

void VLGridViewController::loadViewState(const platform::ValueDictionary& state)
{
    // A stored state may be old or damaged: each value of the wrong kind is
    // left out, so that the others still apply.
    platform::ValueDictionary checked = state;
    if (const auto found = state.find(viewStatePropertiesKey()); found != state.end()) {
        platform::ValueDictionary properties;
        if (found->second.isDictionary()) {
            for (const auto& [key, value] : found->second.dictionary()) {
                bool fits = false;
                if (key == vlgridviewcontroller::SubtitleKeyKey)
                    fits = value.isString() || value.isNull();
                else if (key == vlgridviewcontroller::DisplayPhotoTitlesKey || key == vlgridviewcontroller::DisplayEventGroupsKey)
                    fits = value.kind() == platform::Value::Kind::Boolean || value.kind() == platform::Value::Kind::Integer;
                else if (key == vlgridviewcontroller::ZoomValueKey)
                    fits = value.isNumber() && std::isfinite(value.toDouble());
                else if (key == vlgridviewcontroller::EventSortDescriptorKey || key == vlgridviewcontroller::PhotoSortDescriptorKey)
                    fits = value.isDictionary() && value.value(QStringLiteral("key")).isString();
                if (fits)
                    properties.emplace(key, value);
                else
                    qCInfo(lcVLGrid) << "Skipped the view-state value" << key << "of the wrong kind";
            }
        }
        checked[viewStatePropertiesKey()] = platform::Value(std::move(properties));
    }
    VLImageViewModeController::loadViewState(checked);
    cacheDataIfNecessary();
    if (const auto found = state.find(vlgridviewcontroller::CollapsedGroupIDsKey); found != state.end() && found->second.isArray())
        setCollapsedGroupIDs(found->second.array());
    if (const auto found = state.find(vlgridviewcontroller::ScrollPositionKey); found != state.end()) {
        VLGridView* view = m_imageBrowserView.data();
        if (view && found->second.isNumber() && std::isfinite(found->second.toDouble()))
            view->scrollPoint(QPointF(0.0, found->second.toDouble()));
    }
}

// ---- photos and selection

std::vector<VLPhoto*> VLGridViewController::selectedPhotos() const
{
    std::vector<VLPhoto*> photos;
    VLGridView* view = m_imageBrowserView.data();
    if (!view)
        return photos;
    const std::size_t count = m_filteredPhotos.size();
    for (const auto& range : view->selectionIndexes().ranges()) {
        for (std::size_t i = range.location; i < range.location + range.length && i < count; ++i)
            photos.push_back(m_filteredPhotos[i]);
    }
    return photos;
}

void VLGridViewController::selectIndexes(const platform::IndexSet& indexes)
{
    VLGridView* view = m_imageBrowserView.data();
    if (!view)
        return;
    view->setSelectionIndexes(indexes);
    if (!indexes.empty())
        view->scrollIndexToVisible(indexes.firstIndex());
}

void VLGridViewController::setSelectedPhotos(const std::vector<VLPhoto*>& photos)
{
    cacheDataIfNecessary();
    const std::unordered_set<VLPhoto*> wanted(photos.begin(), photos.end());
    std::vector<std::size_t> indexes;
    for (std::size_t i = 0; i < m_filteredPhotos.size(); ++i) {
        if (wanted.count(m_filteredPhotos[i]))
            indexes.push_back(i);
    }
    selectIndexes(platform::IndexSet::fromVector(indexes));
}

std::vector<VLPhoto*> VLGridViewController::clickedPhotos() const
{
    return selectedPhotos();
}

std::vector<VLPhoto*> VLGridViewController::filteredPhotos() const
{
    return m_filteredPhotos;
}

bool VLGridViewController::imageViewIsFirstResponder() const
{
    VLGridView* view = m_imageBrowserView.data();
    return view && view->window()->focusWidget() == view;
}

void VLGridViewController::makeImageViewFirstResponder()
{
    if (VLGridView* view = m_imageBrowserView.data())
        view->setFocus(Qt::OtherFocusReason);
}

void VLGridViewController::saveSelection()
{
    if (!m_cachedPhotos)
        return;
    PhotoKeys keys;
    VLPhotoLibraryPath libraryPath;
    for (VLPhoto* photo : selectedPhotos()) {
        if (photo)
            keys[libraryPath(photo)].insert(photo->idValue());
    }
    m_savedSelectedPhotoKeys = std::move(keys);
}

void VLGridViewController::restoreSelection()
{
    if (!m_savedSelectedPhotoKeys)
        return;
    cacheDataIfNecessary();
    const PhotoKeys keys = std::move(*m_savedSelectedPhotoKeys);
    m_savedSelectedPhotoKeys.reset();
    std::vector<std::size_t> indexes;
    if (!keys.empty()) {
        // Photos come in runs of one snapshot: the library's ids are looked
        // up once per run.
        VLPhotoLibraryPath libraryPath;
        bool first = true;
        const platform::ManagedObjectContext* lastContext = nullptr;
        const std::unordered_set<std::int64_t>* ids = nullptr;
        for (std::size_t i = 0; i < m_filteredPhotos.size(); ++i) {
            VLPhoto* photo = m_filteredPhotos[i];
            if (!photo)
                continue;
            const platform::ManagedObjectContext* context = photo->managedObjectContext();
            if (first || context != lastContext) {
                first = false;
                lastContext = context;
                const auto found = keys.find(libraryPath(photo));
                ids = found == keys.end() ? nullptr : &found->second;
            }
            if (ids && ids->count(photo->idValue()))
                indexes.push_back(i);
        }
    }
    selectIndexes(platform::IndexSet::fromVector(indexes));
}

void VLGridViewController::reloadData()
{
    saveSelection();
    m_cachedPhotos.reset();
    m_cachedGroups.reset();
    m_filteredPhotos.clear();
    m_filteredGroups.reset();
    m_browserItems.clear();
    ++m_browserItemVersion;
    VLImageViewModeController::reloadData();
    if (VLGridView* view = m_imageBrowserView.data())
        view->reloadData();
    restoreSelection();
}

std::vector<VLPhoto*> VLGridViewController::sortedPhotos(const std::vector<VLPhoto*>& photos) const
{
    const std::optional<platform::SortDescriptor> descriptor = photoSortDescriptor();
    if (!descriptor)
        return photos;
    if (descriptor->key() == vlgridviewcontroller::ManualSortKey) {
        if (descriptor->ascending())
            return photos;
        return std::vector<VLPhoto*>(photos.rbegin(), photos.rend());
    }
    const std::vector<std::size_t> order =
        vlgridviewcontroller::sortedOrder(photos.size(), vlgridviewcontroller::withTieBreaks(*descriptor),
                    [&](std::size_t i, const QString& key) { return vlgridviewcontroller::photoValue(photos[i], key); });
    std::vector<VLPhoto*> sorted;
    sorted.reserve(photos.size());
    for (std::size_t i : order)
        sorted.push_back(photos[i]);
    return sorted;
}

std::vector<std::shared_ptr<VLGridViewGroup>> VLGridViewController::sortedGroups(
    const std::vector<std::shared_ptr<VLGridViewGroup>>& groups) const
{
    const std::optional<platform::SortDescriptor> descriptor = eventSortDescriptor();
    if (!descriptor || descriptor->key() == vlgridviewcontroller::ManualSortKey)
        return groups;
    const std::vector<std::size_t> order =
        vlgridviewcontroller::sortedOrder(groups.size(), vlgridviewcontroller::withTieBreaks(*descriptor), [&](std::size_t i, const QString& key) {
            return groups[i] ? vlgridviewcontroller::groupValue(*groups[i], key) : platform::Value();
        });
    std::vector<std::shared_ptr<VLGridViewGroup>> sorted;
    sorted.reserve(groups.size());
    for (std::size_t i : order)
        sorted.push_back(groups[i]);
    return sorted;
}

void VLGridViewController::cacheDataIfNecessary()
{
    if (m_cachedPhotos)
        return;
    std::vector<VLPhoto*> photos;
    if (m_displayEventGroups && eventGroups()) {
        std::vector<GroupDescription> groups;
        for (const auto& group : sortedGroups(*eventGroups())) {
            if (!group)
                continue;
            const std::vector<VLPhoto*> visible = group->visiblePhotos();
            if (visible.empty())
                continue;
            GroupDescription description;
            description.location = photos.size();
            description.length = visible.size();
            description.title = group->displayName();
            description.style = GroupDescription::Style::Disclosure;
            description.id = group->id();
            groups.push_back(std::move(description));
            photos.insert(photos.end(), visible.begin(), visible.end());
        }
        m_cachedGroups = std::move(groups);
    } else {
        photos = sortedPhotos(this->photos());
        m_cachedGroups.reset();
    }
    m_cachedPhotos = std::move(photos);
    performFiltering();
}

void VLGridViewController::performFiltering()
{
    if (!m_cachedPhotos)
        return;
    willChangeValueForKey(vlgridviewcontroller::FilteredPhotosKey);
    const platform::PredicatePtr predicate = filterPredicate();
    const auto matches = [&](VLPhoto* photo) {
        try {
            return photo && predicate->evaluateWithObject(platform::Value::fromObject(photo));
        } catch (const std::exception&) {
            // A key the photo lacks: no match.
            return false;
        }
    };
    if (!predicate) {
        m_filteredPhotos = *m_cachedPhotos;
        m_filteredGroups = m_cachedGroups;
    } else if (m_cachedGroups) {
        std::vector<VLPhoto*> shown;
        std::vector<GroupDescription> groups;
        for (const GroupDescription& group : *m_cachedGroups) {
            const std::size_t start = shown.size();
            const std::size_t end = std::min(group.location + group.length, m_cachedPhotos->size());
            for (std::size_t i = group.location; i < end; ++i) {
                if (matches((*m_cachedPhotos)[i]))
                    shown.push_back((*m_cachedPhotos)[i]);
            }
            if (shown.size() == start)
                continue;
            GroupDescription copy = group;
            copy.location = start;
            copy.length = shown.size() - start;
            groups.push_back(std::move(copy));
        }
        m_filteredPhotos = std::move(shown);
        m_filteredGroups = std::move(groups);
    } else {
        std::vector<VLPhoto*> shown;
        for (VLPhoto* photo : *m_cachedPhotos) {
            if (matches(photo))
                shown.push_back(photo);
        }
        m_filteredPhotos = std::move(shown);
        m_filteredGroups.reset();
    }
    // Header painters show a group's shown range, made when the view asks.
    if (m_filteredGroups) {
        for (GroupDescription& group : *m_filteredGroups)
            group.headerPainter.reset();
    }
    m_browserItems.assign(m_filteredPhotos.size(), nullptr);
    if (VLGridView* view = m_imageBrowserView.data()) {
        view->setMessage(m_filteredPhotos.empty() && predicate
                             ? ZRLocalizedStringWithDefaultValue(
                                   QStringLiteral("VLGridViewController.imageBrowserMessage.noPhotosFound"),
                                   QStringLiteral("Search found no photos"))
                             : QString());
        view->reloadData();
    }
    didChangeValueForKey(vlgridviewcontroller::FilteredPhotosKey);
}

const std::optional<std::vector<VLGridViewController::GroupDescription>>& VLGridViewController::filteredGroups()
{
    cacheDataIfNecessary();
    return m_filteredGroups;
}

std::shared_ptr<VLGridViewItem> VLGridViewController::browserItemAtIndex(std::size_t index)
{
    cacheDataIfNecessary();
    if (index >= m_browserItems.size())
        return nullptr;
    std::shared_ptr<VLGridViewItem>& item = m_browserItems[index];
    if (!item)
        item = createBrowserItemWithPhoto(m_filteredPhotos[index]);
    return item;
}

std::size_t VLGridViewController::createdBrowserItemCount() const
{
    return std::size_t(std::count_if(m_browserItems.begin(), m_browserItems.end(),
                                     [](const auto& item) { return item != nullptr; }));
}

std::shared_ptr<VLGridViewItem> VLGridViewController::createBrowserItemWithPhoto(VLPhoto* photo)
{
    auto item = std::make_shared<VLGridViewItem>(photo);
    item->setSubtitleKeyPath(m_subtitleKey);
    item->setImageVersion(m_browserItemVersion);
    if (const auto source = dataSource())
        item->setCustomBadges(source->imageViewModeControllerBadgesForPhoto(*this, photo));
    return item;
}

void VLGridViewController::refreshBrowserCellsStyle()
{
    VLGridView* view = m_imageBrowserView.data();
    if (!view)
        return;
    unsigned mask = view->cellsStyleMask();
    mask &= ~unsigned(platform::ImageBrowserView::CellsStyleSubtitled | platform::ImageBrowserView::CellsStyleTitled);
    if (!m_subtitleKey.isNull())
        mask |= platform::ImageBrowserView::CellsStyleSubtitled;
    if (m_displayPhotoTitles)
        mask |= platform::ImageBrowserView::CellsStyleTitled;
    view->setCellsStyleMask(mask);
}

void VLGridViewController::scrollGroupToVisible(const VLGridViewGroup& group)
{
    if (!m_displayEventGroups)
        return;
    cacheDataIfNecessary();
    VLGridView* view = m_imageBrowserView.data();
    if (!view || !m_filteredGroups)
        return;
    const platform::Value id = group.id();
    const auto& groups = *m_filteredGroups;
    const auto found = std::find_if(groups.begin(), groups.end(), [&](const GroupDescription& g) { return g.id == id; });
    if (found == groups.end())
        return;
    const std::size_t index = std::size_t(found - groups.begin());
    if (index != 0 && index < view->numberOfGroups() && view->isGroupExpandedAtIndex(index)) {
        // The view's y grows downwards: the visible area starts the margin
        // above the group's first row, which leaves its header in sight.
        const QRectF frame = view->itemFrameAtIndex(found->location);
        view->scrollPoint(QPointF(view->visibleRect().left(), frame.top() - GroupScrollMargin));
    } else {
        view->scrollIndexToVisible(found->location);
    }
}

// ---- menus

QStringList VLGridViewController::subtitleKeyPaths()
{
    static const QStringList keyPaths = [] {
        QStringList paths;
        const auto found = vlgridviewcontroller::gridSettings().find(QStringLiteral("subtitles"));
        if (found != vlgridviewcontroller::gridSettings().end()) {
            for (const platform::Value& value : found->second.array()) {
                if (value.isString())
                    paths << value.string();
            }
        }
        return paths;
    }();
    return keyPaths;
}

bool VLGridViewController::buildShowMenu(QMenu& menu)
{
    menu.clear();
    const QString action = QStringLiteral("changeSubtitle:");
    QAction* none = platform::UserInterfaceItem::makeAction(
        ZRLocalizedStringWithDefaultValue(QStringLiteral("VLGridViewController.showSubtitleMenu.none"),
                                          QStringLiteral("None")),
        action, &menu);
    menu.addAction(none);
    menu.addSeparator();
    for (const QString& keyPath : subtitleKeyPaths()) {
        if (keyPath == vlgridviewcontroller::LibraryNameKey && !multiLibraryMode())
            continue;
        QAction* entry = platform::UserInterfaceItem::makeAction(
            VLManagedObject::localizedNameForKey(VLPhoto::staticClass(), keyPath), action, &menu);
        platform::UserInterfaceItem::of(entry).setRepresentedObject(platform::Value(keyPath));
        menu.addAction(entry);
    }
    return true;
}

bool VLGridViewController::validate_toggleDisplayEventTitles(platform::UserInterfaceItem* item)
{
    if (item) {
        item->setState(m_displayEventGroups);
        item->setTitle(ZRLocalizedStringWithDefaultValue(QStringLiteral("VLGridViewController.toggleEventTitlesMenuTitle"),
                                                         QStringLiteral("%@ Titles"), m_localizedGroupTypeName));
    }
    return canDisplayEventGroups();
}

void VLGridViewController::toggleDisplayEventTitles(const platform::Value&)
{
    setDisplayEventGroups(!m_displayEventGroups);
}

bool VLGridViewController::validate_toggleDisplayPhotoTitles(platform::UserInterfaceItem* item)
{
    if (item)
        item->setState(m_displayPhotoTitles);
    return true;
}

void VLGridViewController::toggleDisplayPhotoTitles(const platform::Value&)
{
    setDisplayPhotoTitles(!m_displayPhotoTitles);
}

bool VLGridViewController::validate_showSubmenuAction(platform::UserInterfaceItem* item)
{
    if (item)
        item->setTitle(ZRLocalizedStringWithDefaultValue(QStringLiteral("VLGridViewController.showSubtitleMenu.title"),
                                                         QStringLiteral("Show Subtitle")));
    return true;
}

void VLGridViewController::showSubmenuAction(const platform::Value&)
{
}

bool VLGridViewController::validate_changeSubtitle(platform::UserInterfaceItem* item)
{
    if (item) {
        const platform::Value represented = item->representedObject();
        const bool noKey = represented.isNone() || represented.isNull();
        item->setState(noKey ? m_subtitleKey.isNull() : (represented.isString() && represented.string() == m_subtitleKey));
    }
    return true;
}

void VLGridViewController::changeSubtitle(const platform::Value& sender)
{
    const auto item = sender.objectAs<platform::UserInterfaceItem>();
    const platform::Value represented = item ? item->representedObject() : platform::Value();
    setSubtitleKey(represented.isString() ? represented.string() : QString());
}

QString VLGridViewController::localizedTitleForKey(const QString& key) const
{
    if (key == vlgridviewcontroller::ManualSortKey)
        return ZRLocalizedStringWithDefaultValue(QStringLiteral("VLGridViewController.sortMenuManualTitle"),
                                                 QStringLiteral("Manual"));
    return VLManagedObject::localizedNameForKey(
        m_displayEventGroups ? VLEvent::staticClass() : VLPhoto::staticClass(), key);
}

QStringList VLGridViewController::availableSortKeys() const
{
    static const QStringList groupKeys{vlgridviewcontroller::DisplayNameKey, vlgridviewcontroller::DateKey, vlgridviewcontroller::ManualSortKey};
    static const QStringList photoKeys{vlgridviewcontroller::DisplayNameKey, vlgridviewcontroller::DateKey, QStringLiteral("rating"), vlgridviewcontroller::ManualSortKey};
    if (m_displayEventGroups)
        return groupKeys;
    if (multiLibraryMode())
        return photoKeys + QStringList{vlgridviewcontroller::LibraryNameKey};
    return photoKeys;
}

// ---- the grid view's data source and delegate

std::size_t VLGridViewController::numberOfItemsInImageBrowser(platform::ImageBrowserView&)
{
    cacheDataIfNecessary();
    return m_browserItems.size();
}

std::shared_ptr<const platform::ImageBrowserItem> VLGridViewController::imageBrowserItemAtIndex(
    platform::ImageBrowserView&, std::size_t index)
{
    const std::shared_ptr<VLGridViewItem> item = browserItemAtIndex(index);
    return item ? std::make_shared<VLGridBrowserItem>(item) : nullptr;
}

std::size_t VLGridViewController::numberOfGroupsInImageBrowser(platform::ImageBrowserView&)
{
    cacheDataIfNecessary();
    return m_filteredGroups ? m_filteredGroups->size() : 0;
}

platform::ImageBrowserGroup VLGridViewController::imageBrowserGroupAtIndex(platform::ImageBrowserView&,
                                                                           std::size_t index)
{
    cacheDataIfNecessary();
    if (!m_filteredGroups || index >= m_filteredGroups->size())
        return {};
    GroupDescription& group = (*m_filteredGroups)[index];
    if (m_useCustomGroupHeaders && !group.headerPainter && m_imageBrowserView)
        group.headerPainter = VLGridHeaderLayer::headerLayerWithGroup(group, m_imageBrowserView.data());
    return group;
}

std::size_t VLGridViewController::imageBrowserWriteItemsAtIndexesToPasteboard(platform::ImageBrowserView&,
                                                                              const platform::IndexSet& indexes,
                                                                              QMimeData& pasteboard)
{
    if (!allowDragging())
        return 0;
    pasteboard.clear();
    QList<QByteArray> references;
    QList<QUrl> urls;
    std::size_t written = 0;
    const QString photoType = VLPhoto::pasteboardType();
    indexes.forEach([&](std::size_t index) {
        if (index >= m_filteredPhotos.size())
            return false;
        VLPhoto* photo = m_filteredPhotos[index];
        if (!photo)
            return true;
        ++written;
        if (const auto reference = photo->pasteboardPropertyListForType(photoType); reference && reference->isData())
            references << reference->toData();
        const QUrl url = photo->previewItemURL();
        if (url.isLocalFile())
            urls << url;
        return true;
    });
    if (!references.isEmpty() && !platform::Pasteboard::writeItems(pasteboard, photoType, references)) {
        // More photos than one drag carries: refused, as the list refuses it,
        // since a drag of their files alone would import copies where a
        // transfer was meant.
        qCWarning(lcVLGrid) << "Refused a drag of" << references.size() << "photos: at most"
                            << platform::Pasteboard::maximumItemCount << "go in one drag";
        pasteboard.clear();
        return 0;
    }
    if (!urls.isEmpty())
        pasteboard.setUrls(urls);
    return written;
}

void VLGridViewController::imageBrowserCellWasDoubleClickedAtIndex(platform::ImageBrowserView&, std::size_t)
{
    showPreviewPanel();
}

void VLGridViewController::imageBrowserCellWasRightClickedAtIndexWithEvent(platform::ImageBrowserView& view,
                                                                           std::size_t index, const QMouseEvent& event)
{
    if (!view.selectionIndexes().contains(index))
        view.setSelectionIndexes(platform::IndexSet(index));
    if (QMenu* menu = imageViewContextualMenu())
        popUpContextualMenu(*menu, event.globalPosition().toPoint());
}

void VLGridViewController::popUpContextualMenu(QMenu& menu, const QPoint& globalPosition)
{
    menu.popup(globalPosition);
}

bool VLGridViewController::gridViewDidReceiveSpaceKeyDown(platform::ImageBrowserView&)
{
    togglePreviewPanel();
    return true;
}

platform::DragOperation VLGridViewController::draggingEntered(platform::ImageBrowserView& view,
                                                              const platform::DraggingInfo& info)
{
    return draggingUpdated(view, info);
}

platform::DragOperation VLGridViewController::draggingUpdated(platform::ImageBrowserView& view,
                                                              const platform::DraggingInfo& info)
{
    const auto source = dataSource();
    const platform::DragOperation operation =
        source ? source->viewControllerValidateDrop(*this, info) : platform::DragOperation::None;
    if (operation != platform::DragOperation::None)
        view.setDropIndex(-1, platform::ImageBrowserView::DropOperation::On);
    return operation;
}

bool VLGridViewController::prepareForDragOperation(platform::ImageBrowserView&, const platform::DraggingInfo&)
{
    return true;
}

bool VLGridViewController::performDragOperation(platform::ImageBrowserView&, const platform::DraggingInfo& info)
{
    const auto source = dataSource();
    if (!source)
        return false;
    // The data source shows its own errors.
    platform::ErrorPtr error;
    return source->viewControllerAcceptDrop(*this, info, &error);
}

// ---- the preview panel

VLGridViewController::PreviewItem::PreviewItem(std::shared_ptr<VLGridViewItem> item)
    : gridViewItem(std::move(item))
{
    if (gridViewItem) {
        previewItemURL = gridViewItem->previewItemURL();
        previewItemTitle = gridViewItem->imageTitle();
    }
}

VLGridViewController::PreviewItem::~PreviewItem() = default;

platform::PreviewPanel& VLGridViewController::previewPanel() const
{
    return m_previewPanel ? *m_previewPanel : platform::PreviewPanel::sharedPreviewPanel();
}

bool VLGridViewController::controlsVisiblePreviewPanel() const
{
    if (!m_previewPanel && !platform::PreviewPanel::sharedPreviewPanelExists())
        return false;
    const platform::PreviewPanel& panel = previewPanel();
    return panel.isVisible()
           && panel.dataSource().get() == static_cast<const platform::PreviewPanelDataSource*>(this);
}

void VLGridViewController::togglePreviewPanel()
{
    if (controlsVisiblePreviewPanel())
        previewPanel().orderOut();
    else
        showPreviewPanel();
}

void VLGridViewController::showPreviewPanel()
{
    previewPanel().orderFront(std::static_pointer_cast<VLGridViewController>(shared_from_this()));
}

bool VLGridViewController::acceptsPreviewPanelControl(platform::PreviewPanel&)
{
    return true;
}

void VLGridViewController::beginPreviewPanelControl(platform::PreviewPanel& panel)
{
    const auto self = std::static_pointer_cast<VLGridViewController>(shared_from_this());
    panel.setDataSource(self);
    panel.setDelegate(self);
}

void VLGridViewController::endPreviewPanelControl(platform::PreviewPanel&)
{
}

std::size_t VLGridViewController::numberOfPreviewItemsInPreviewPanel(platform::PreviewPanel&)
{
    cacheDataIfNecessary();
    VLGridView* view = m_imageBrowserView.data();
    return view ? view->selectionIndexes().count() : 0;
}

std::shared_ptr<const platform::PreviewItem> VLGridViewController::previewPanelPreviewItemAtIndex(
    platform::PreviewPanel&, std::size_t index)
{
    VLGridView* view = m_imageBrowserView.data();
    if (!view)
        return nullptr;
    std::size_t found = platform::ImageBrowserView::NotFound;
    std::size_t n = 0;
    view->selectionIndexes().forEach([&](std::size_t selected) {
        if (selected >= m_browserItems.size())
            return false;
        if (n++ == index) {
            found = selected;
            return false;
        }
        return true;
    });
    if (found == platform::ImageBrowserView::NotFound)
        return nullptr;
    return std::make_shared<PreviewItem>(browserItemAtIndex(found));
}

QRectF VLGridViewController::previewPanelSourceFrameOnScreenForPreviewItem(platform::PreviewPanel&,
                                                                           const platform::PreviewItem& item)
{
    VLGridView* view = m_imageBrowserView.data();
    const auto* ours = dynamic_cast<const PreviewItem*>(&item);
    if (!view || !ours || !ours->gridViewItem)
        return {};
    const auto at = std::find(m_browserItems.begin(), m_browserItems.end(), ours->gridViewItem);
    if (at == m_browserItems.end())
        return {};
    const QRectF frame = view->itemFrameAtIndex(std::size_t(at - m_browserItems.begin()));
    if (frame.isNull())
        return {};
    // Content coordinates, then the viewport's, then the screen's.
    const QPointF inViewport = frame.topLeft() - view->visibleRect().topLeft();
    const QPoint onScreen = view->viewport()->mapToGlobal(inViewport.toPoint());
    return QRectF(QPointF(onScreen), frame.size());
}
