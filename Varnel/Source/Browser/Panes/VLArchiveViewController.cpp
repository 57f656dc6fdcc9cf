#include "Varnel/Source/Browser/Panes/VLArchiveViewController.h"

#include "Varnel/Source/Browser/Panes/VLAlbumListController.h"
#include "Varnel/Source/Browser/Panes/VLImageBrowserViewController.h"
#include "Varnel/Source/Browser/Panes/VLImageViewModeController.h"
#include "Varnel/Source/Browser/Panes/VLSplitView.h"
#include "Varnel/Source/Browser/VLBrowserLogging.h"
#include "Varnel/Source/Browser/VLEventGridViewGroup.h"
#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Catalogue/VLOperation.h"
#include "Varnel/Source/Commit/VLOpenLibraryOperation.h"
#include "Varnel/Source/Model/VLArchive.h"
#include "Varnel/Source/VLScriptObject/VLScriptAlbum.h"
#include "Varnel/Source/VLScriptObject/VLScriptPhoto.h"
#include "Varnel/Source/VLManagedObject/VLAlbum.h"
#include "Varnel/Source/VLManagedObject/VLAlbumGroup.h"
#include "Varnel/Source/VLManagedObject/VLEvent.h"
#include "Varnel/Source/VLManagedObject/VLPhoto.h"

#include "ZRAppKit/ZRViewControllerAdditions.h"
#include "ZRFoundation/ZRLocalizedString.h"
#include "ZRFoundation/ZRObservationManager.h"

#include "EventGlue/CUAppleEventOperation.h"
#include "EventGlue/CUProcess.h"
#include "EventGlue/CUProcessController.h"

#include "Platform/Foundation/Class.h"
#include "Platform/Foundation/MainQueue.h"
#include "Platform/Foundation/OperationQueue.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Platform/ObjectStore/PersistentStore.h"
#include "Platform/ObjectStore/PersistentStoreCoordinator.h"
#include "Platform/Processes/FileViewer.h"
#include "Platform/UI/FilePanel.h"
#include "Platform/UI/ModalResponse.h"
#include "Platform/UI/UserInterfaceItem.h"

#include "ui_Archive.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QUuid>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

ZR_REGISTER_FORM("Archive", Ui::Archive);

namespace vlarchiveviewcontroller {

const QString SplitPositionKey = QStringLiteral("splitPosition");
const QString ViewModeKey = QStringLiteral("viewMode");
const QString AlbumListKey = QStringLiteral("albumListController");
const QString ImageBrowserKey = QStringLiteral("imageBrowserController");
// A width no screen gives the outline: a stored value beyond it is damage.
constexpr double LargestSplitPosition = 100000.0;
const QString ManualSortKey = QStringLiteral("VLContentManualSortKey");
const QString StoreExtension = QStringLiteral("varndb");

VLArchiveViewController::ReplaceFileFunction& replaceFileFunctionForTesting()
{
    static VLArchiveViewController::ReplaceFileFunction function;
    return function;
}

platform::ErrorPtr posixError(int code, const QString& description, const QString& path)
{
    return platform::Error::create(platform::POSIXErrorDomain, code,
                                   {{platform::LocalizedDescriptionKey, platform::Value(description)},
                                    {platform::FilePathErrorKey, platform::Value(path)}});
}

// rename(2): the file at `to`, if any, is replaced in one step.
bool replaceFile(const QString& from, const QString& to, platform::ErrorPtr* error)
{
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0)
        return true;
    const int code = errno;
    platform::setError(error, posixError(code,
                                         ZRLocalizedStringWithDefaultValue(QStringLiteral("VLArchiveViewController.saveFailed"),
                                                                           QStringLiteral("The file “%1” could not be saved: %2"))
                                             .arg(QFileInfo(to).fileName(), QString::fromLocal8Bit(std::strerror(code))),
                                         to));
    return false;
}

// Runs the task on VLOperation's shared queue; `completion` gets its error on
// the main thread.
void runOnSharedQueue(const std::shared_ptr<ZROperation>& task, std::function<void(const platform::ErrorPtr&)> completion)
{
    ZROperation* running = task.get();
    task->setCompletionBlock([running, completion = std::move(completion)] {
        platform::ErrorPtr error = running->operationError();
        platform::MainQueue::async([completion, error] {
            if (completion)
                completion(error);
        });
    });
    VLOperation::sharedQueue()->addOperation(task);
}

} // namespace vlarchiveviewcontroller

const platform::Class& VLArchiveViewController::staticClass()
{
    using C = VLArchiveViewController;
    static const platform::Class cls(
        platform::ClassBuilder<C>(QStringLiteral("VLArchiveViewController"))
            .attribute<&C::splitPosition, &C::setSplitPosition>(QStringLiteral("splitPosition"))
            .attribute<&C::viewMode, &C::setViewMode>(QStringLiteral("viewMode"))
            .manualNotification(QStringLiteral("splitPosition"))
            .manualNotification(QStringLiteral("viewMode"))
            .toOne<&C::albumListController>(QStringLiteral("albumListController"))
            .toOne<static_cast<std::shared_ptr<VLImageBrowserViewController> (C::*)() const>(&C::imageBrowserController)>(QStringLiteral("imageBrowserController"))
            .attribute<&C::zoomValue, &C::setZoomValue>(QStringLiteral("zoomValue"))
            .manualNotification(QStringLiteral("zoomValue"))
            .dependentKey(QStringLiteral("zoomValue"), {QStringLiteral("imageBrowserController.zoomValue")})
            .attribute<&C::statusMessage>(QStringLiteral("statusMessage"))
            .dependentKey(QStringLiteral("statusMessage"), {QStringLiteral("imageBrowserController.statusMessage")})
            .attribute<&C::selectedPhotos>(QStringLiteral("selectedPhotos"))
            .dependentKey(QStringLiteral("selectedPhotos"), {QStringLiteral("imageBrowserController.selectedPhotos")})
            .orderedToMany<&C::selectedAlbums>(QStringLiteral("selectedAlbums"))
            .dependentKey(QStringLiteral("selectedAlbums"), {QStringLiteral("albumListController.selectedAlbums")})
            .orderedToMany<&C::photos>(QStringLiteral("photos"))
            .dependentKey(QStringLiteral("photos"), {QStringLiteral("albumListController.photos")})
            .attribute<&C::selectedItems>(QStringLiteral("selectedItems"))
            .dependentKey(QStringLiteral("selectedItems"), {QStringLiteral("selectedAlbums"), QStringLiteral("selectedPhotos")})
            .method<&C::validateMenuItem>(QStringLiteral("validateMenuItem:"))
            .method<&C::selectPhotoInIPhoto>(QStringLiteral("selectPhotoInIPhoto:"))
            .method<&C::dumpArchiveDataStore>(QStringLiteral("dumpArchiveDataStore:")));
    return cls;
}
PLATFORM_REGISTER_CLASS(VLArchiveViewController);

VLArchiveViewController::VLArchiveViewController(const std::shared_ptr<ZRWindowController>& windowController)
    : ZRViewController(windowController)
{
}

VLArchiveViewController::~VLArchiveViewController()
{
    if (VLSplitView* split = browseSplitView())
        split->setDelegate(nullptr);
}

QString VLArchiveViewController::viewNibName() const
{
    return QStringLiteral("Archive");
}

const platform::Class* VLArchiveViewController::representedObjectRequiredClass() const
{
    return &VLArchive::staticClass();
}

std::shared_ptr<VLArchive> VLArchiveViewController::archive() const
{
    return std::dynamic_pointer_cast<VLArchive>(representedObject().object());
}

VLSplitView* VLArchiveViewController::browseSplitView() const
{
    return static_cast<VLSplitView*>(m_browseSplitView.data());
}

std::shared_ptr<VLArchiveViewController> VLArchiveViewController::sharedSelf()
{
    return std::static_pointer_cast<VLArchiveViewController>(shared_from_this());
}

// ---- flags and view state

void VLArchiveViewController::setSplitPosition(float position)
{
    if (position == m_splitPosition)
        return;
    willChangeValueForKey(vlarchiveviewcontroller::SplitPositionKey);
    m_splitPosition = position;
    didChangeValueForKey(vlarchiveviewcontroller::SplitPositionKey);
}

void VLArchiveViewController::setAllowDragging(bool allow)
{
    m_allowDragging = allow;
    if (m_albumListController)
        m_albumListController->setAllowDragging(allow);
    if (m_imageBrowserController)
        m_imageBrowserController->setAllowDragging(allow);
}

void VLArchiveViewController::setFilterPredicate(const platform::PredicatePtr& predicate)
{
    m_filterPredicate = predicate;
    if (m_imageBrowserController)
        m_imageBrowserController->setFilterPredicate(predicate);
}

float VLArchiveViewController::zoomValue() const
{
    return m_imageBrowserController ? m_imageBrowserController->zoomValue() : 0.0f;
}

void VLArchiveViewController::setZoomValue(float zoomValue)
{
    // Observers hear it through "imageBrowserController.zoomValue".
    if (m_imageBrowserController)
        m_imageBrowserController->setZoomValue(zoomValue);
}

QString VLArchiveViewController::statusMessage() const
{
    return m_imageBrowserController ? m_imageBrowserController->statusMessage() : QString();
}

std::vector<VLPhoto*> VLArchiveViewController::selectedPhotos() const
{
    return m_imageBrowserController ? m_imageBrowserController->selectedPhotos() : std::vector<VLPhoto*>();
}

std::vector<VLContainer*> VLArchiveViewController::selectedAlbums() const
{
    return m_albumListController ? m_albumListController->selectedAlbums() : std::vector<VLContainer*>();
}

std::vector<VLPhoto*> VLArchiveViewController::photos() const
{
    return m_albumListController ? m_albumListController->photos() : std::vector<VLPhoto*>();
}

platform::ValueArray VLArchiveViewController::selectedItems() const
{
    platform::ValueArray items;
    if (const std::vector<VLPhoto*> chosen = selectedPhotos(); !chosen.empty()) {
        for (VLPhoto* photo : chosen)
            items.push_back(platform::Value::fromObject(photo));
        return items;
    }
    for (VLContainer* album : selectedAlbums())
        items.push_back(platform::Value::fromObject(album));
    return items;
}

QStringList VLArchiveViewController::availableSortKeys() const
{
    if (!m_imageBrowserController)
        return {};
    QStringList keys = m_imageBrowserController->availableSortKeys();
    if (!canSortManually())
        keys.removeAll(vlarchiveviewcontroller::ManualSortKey);
    return keys;
}

QString VLArchiveViewController::localizedTitleForKey(const QString& key) const
{
    return m_imageBrowserController ? m_imageBrowserController->localizedTitleForKey(key) : QString();
}

bool VLArchiveViewController::buildShowMenu(QMenu& menu)
{
    return m_imageBrowserController && m_imageBrowserController->buildShowMenu(menu);
}

bool VLArchiveViewController::validateMenuItem(platform::UserInterfaceItem* item)
{
    if (!item)
        return false;
    const QString action = item->action();
    if (action == QLatin1String("dumpArchiveDataStore:"))
        return true;
    if (action == QLatin1String("selectPhotoInIPhoto:")) {
        const std::shared_ptr<VLArchive> shown = archive();
        const auto mode = m_imageBrowserController ? m_imageBrowserController->currentContentController() : nullptr;
        return shown && shown->archiveType() == VLArchiveTypeDisplay && mode && mode->clickedPhotos().size() == 1;
    }
    return false;
}

void VLArchiveViewController::setMultiLibraryMode(bool on)
{
    m_multiLibraryMode = on;
    if (m_imageBrowserController)
        m_imageBrowserController->setMultiLibraryMode(on);
}

std::int32_t VLArchiveViewController::viewMode() const
{
    return m_imageBrowserController ? m_imageBrowserController->viewMode() : 0;
}

void VLArchiveViewController::setViewMode(std::int32_t viewMode)
{
    if (!m_imageBrowserController || viewMode == this->viewMode())
        return;
    willChangeValueForKey(vlarchiveviewcontroller::ViewModeKey);
    m_imageBrowserController->setViewMode(viewMode);
    didChangeValueForKey(vlarchiveviewcontroller::ViewModeKey);
    refreshImageBrowser();
}

QStringList VLArchiveViewController::viewStatePropertyKeyPaths() const
{
    return {vlarchiveviewcontroller::ViewModeKey, vlarchiveviewcontroller::SplitPositionKey};
}

void VLArchiveViewController::loadViewState(const platform::ValueDictionary& state)
{
    // A stored state may be old or damaged: values of the wrong kind or out
    // of range are left out, so that the others still apply.
    platform::ValueDictionary checked = state;
    if (const auto found = state.find(viewStatePropertiesKey()); found != state.end()) {
        platform::ValueDictionary properties;
        if (found->second.isDictionary()) {
            for (const auto& [key, value] : found->second.dictionary()) {
                const bool number = value.isNumber() && value.kind() != platform::Value::Kind::Boolean
                                    && std::isfinite(value.toDouble());
                bool fits = false;
                if (key == vlarchiveviewcontroller::SplitPositionKey)
                    fits = number && value.toDouble() > 0 && value.toDouble() <= vlarchiveviewcontroller::LargestSplitPosition;
                else if (key == vlarchiveviewcontroller::ViewModeKey)
                    fits = number && value.kind() == platform::Value::Kind::Integer;
                if (fits)
                    properties.emplace(key, value);
                else
                    qCInfo(lcVLAlbumList) << "Skipped the browser's view-state value" << key << "of the wrong kind";
            }
        }
        checked[viewStatePropertiesKey()] = platform::Value(std::move(properties));
    }
    ZRViewController::loadViewState(checked);
}

// ---- building the browser

void VLArchiveViewController::zr_viewDidLoad()
{
    ZRViewController::zr_viewDidLoad();
    auto* ui = form<Ui::Archive>();
    if (!ui)
        return;
    const std::shared_ptr<VLArchiveViewController> self = sharedSelf();

    m_albumListController = std::make_shared<VLAlbumListController>(windowController());
    m_albumListController->setAllowDragging(m_allowDragging);
    m_albumListController->setDelegate(std::shared_ptr<VLDragDestination>(self, static_cast<VLDragDestination*>(this)));
    addSubcontroller(m_albumListController, vlarchiveviewcontroller::AlbumListKey);

    m_imageBrowserController = std::make_shared<VLImageBrowserViewController>(windowController());
    m_imageBrowserController->setDataSource(
        std::shared_ptr<VLImageBrowserDataSource>(self, static_cast<VLImageBrowserDataSource*>(this)));
    m_imageBrowserController->setDelegate(
        std::shared_ptr<VLImageBrowserDelegate>(self, static_cast<VLImageBrowserDelegate*>(this)));
    m_imageBrowserController->setAllowDragging(m_allowDragging);
    m_imageBrowserController->setMultiLibraryMode(m_multiLibraryMode);
    if (m_filterPredicate)
        m_imageBrowserController->setFilterPredicate(m_filterPredicate);
    addSubcontroller(m_imageBrowserController, vlarchiveviewcontroller::ImageBrowserKey);

    // The panes take the placeholders' places.
    VLSplitView* split = ui->browseSplitView;
    m_browseSplitView = split;
    delete split->replaceWidget(0, m_albumListController->view());
    delete split->replaceWidget(1, m_imageBrowserController->view());
    split->setDelegate(this);
    split->adjustSubviews();
}

void VLArchiveViewController::setupObservations()
{
    ZRViewController::setupObservations();
    const std::weak_ptr<platform::Object> weakSelf = weak_from_this();
    const auto with = [weakSelf](auto&& f) {
        return [weakSelf, f](platform::Object&, const platform::KeyValueChange& change) {
            if (const auto self = std::static_pointer_cast<VLArchiveViewController>(weakSelf.lock()))
                f(*self, change);
        };
    };
    observationManager().addObserverOfObject(
        this, QStringLiteral("representedObject"), platform::ObservingOption::Initial, QString(), nullptr,
        with([](VLArchiveViewController& self, const platform::KeyValueChange&) {
            if (self.m_albumListController) {
                const std::shared_ptr<VLArchive> shown = self.archive();
                self.m_albumListController->setRepresentedObject(
                    shown ? platform::Value(std::static_pointer_cast<platform::Object>(shown)) : platform::Value());
            }
        }));
    observationManager().addObserverOfObject(
        this, QStringLiteral("representedObject.isLoading"),
        with([](VLArchiveViewController& self, const platform::KeyValueChange&) { self.refreshImageBrowser(); }));
    if (m_albumListController) {
        observationManager().addObserverOfObject(
            m_albumListController.get(), QStringLiteral("selectedAlbums"),
            with([](VLArchiveViewController& self, const platform::KeyValueChange&) {
                // Only a real change of albums reloads the photos.
                if (self.m_albumListController->selectedAlbums() != self.m_shownAlbums)
                    self.refreshImageBrowser();
            }));
    }
    const std::shared_ptr<VLArchive> shown = archive();
    if (!shown || !shown->isLoading())
        refreshImageBrowser();
}

// ---- what the photo browser shows

void VLArchiveViewController::refreshImageBrowser()
{
    if (!m_imageBrowserController || !m_albumListController)
        return;
    m_shownAlbums = m_albumListController->selectedAlbums();
    m_imageBrowserController->setCanDisplayEventGroups(canDisplayEvents());
    m_imageBrowserController->reloadData();
    const auto mode = m_imageBrowserController->currentContentController();
    if (mode && mode->isSortedManually() && !canSortManually())
        m_imageBrowserController->applySortKey(QStringLiteral("displayName"));
}

bool VLArchiveViewController::canDisplayEvents() const
{
    VLAlbumGroup* group = m_albumListController ? m_albumListController->selectedAlbumGroup() : nullptr;
    return group && (group->idValue() == 0 || group->idValue() == 2);
}

bool VLArchiveViewController::isDisplayingEventGroups() const
{
    return m_imageBrowserController && m_imageBrowserController->isDisplayingEventGroups();
}

bool VLArchiveViewController::canSortManually() const
{
    if (!m_albumListController || m_albumListController->selectedAlbums().size() != 1)
        return false;
    auto* album = dynamic_cast<VLAlbum*>(m_albumListController->selectedAlbums().front());
    if (!album)
        return false;
    const platform::FourCharCode wanted(isDisplayingEventGroups() ? "aral" : "albm");
    return album->containerType() == wanted;
}

std::vector<VLPhoto*> VLArchiveViewController::browserPhotos()
{
    return m_albumListController ? m_albumListController->photos() : std::vector<VLPhoto*>();
}

std::optional<std::vector<std::shared_ptr<VLGridViewGroup>>> VLArchiveViewController::browserGroups()
{
    VLAlbumGroup* group = m_albumListController ? m_albumListController->selectedAlbumGroup() : nullptr;
    if (!group)
        return std::nullopt;
    if (group->idValue() == 0) {
        const std::shared_ptr<VLArchive> shown = archive();
        const auto events = shown ? shown->events() : std::nullopt;
        return VLEventGridViewGroup::groupsForEvents(events.value_or(std::vector<VLEvent*>()));
    }
    if (group->idValue() == 2) {
        std::vector<VLEvent*> events;
        for (VLContainer* album : m_albumListController->selectedAlbums()) {
            if (auto* event = dynamic_cast<VLEvent*>(album))
                events.push_back(event);
        }
        return VLEventGridViewGroup::groupsForEvents(events);
    }
    return std::nullopt;
}

void VLArchiveViewController::imageBrowserController(VLImageBrowserViewController&, VLPhoto* photo)
{
    if (photo && photo->event() && m_albumListController)
        m_albumListController->setSelectedAlbums(std::vector<VLContainer*>{photo->event()});
}

// ---- drops

platform::DragOperation VLArchiveViewController::viewControllerValidateDrop(ZRViewController& pane,
                                                                           const platform::DraggingInfo& info)
{
    const std::shared_ptr<VLDragDestination> destination = delegate();
    return destination ? destination->viewControllerValidateDrop(pane, info) : platform::DragOperation::None;
}

bool VLArchiveViewController::viewControllerAcceptDrop(ZRViewController& pane, const platform::DraggingInfo& info,
                                                       platform::ErrorPtr* error)
{
    const std::shared_ptr<VLDragDestination> destination = delegate();
    return destination && destination->viewControllerAcceptDrop(pane, info, error);
}

// ---- the split view

bool VLArchiveViewController::isBrowseSplitView(const platform::SplitView& splitView) const
{
    return &splitView == m_browseSplitView.data();
}

double VLArchiveViewController::splitViewConstrainMinCoordinateOfSubviewAt(platform::SplitView& splitView,
                                                                          double proposedMinimum, int dividerIndex)
{
    return isBrowseSplitView(splitView) && dividerIndex == 0 ? MinimumSplitPosition : proposedMinimum;
}

double VLArchiveViewController::splitViewConstrainMaxCoordinateOfSubviewAt(platform::SplitView& splitView,
                                                                          double proposedMaximum, int dividerIndex)
{
    return isBrowseSplitView(splitView) && dividerIndex == 0 ? MaximumSplitPosition : proposedMaximum;
}

void VLArchiveViewController::splitViewResizeSubviewsWithOldSize(platform::SplitView& splitView, const QSize& oldSize)
{
    if (splitView.count() < 2)
        return;
    QWidget* left = splitView.widget(0);
    QWidget* right = splitView.widget(1);
    const QSize size = splitView.size();
    if (size.isEmpty()) {
        left->setGeometry(QRect());
        right->setGeometry(QRect());
        return;
    }
    const int thickness = splitView.dividerThickness();
    const int leftWidth = oldSize.isEmpty() ? static_cast<int>(std::lround(m_splitPosition)) : left->width();
    left->setGeometry(0, 0, leftWidth, size.height());
    right->setGeometry(leftWidth + thickness, 0, size.width() - leftWidth - thickness, size.height());
}

QRect VLArchiveViewController::splitViewAdditionalEffectiveRectOfDividerAtIndex(platform::SplitView& splitView, int)
{
    if (!m_albumListController || !m_albumListController->isViewLoaded())
        return {};
    const QRect thumb = m_albumListController->dragThumbRect();
    if (thumb.isNull())
        return {};
    return QRect(m_albumListController->view()->mapTo(&splitView, thumb.topLeft()), thumb.size());
}

void VLArchiveViewController::splitViewDidResizeSubviews(platform::SplitView& splitView)
{
    // Sizes a hidden split view passes through are none the user chose.
    if (!isBrowseSplitView(splitView) || splitView.count() < 1 || !splitView.isVisible())
        return;
    const int width = splitView.widget(0)->width();
    if (width != 0)
        setSplitPosition(static_cast<float>(width));
}

// ---- Show in iPhoto

void VLArchiveViewController::setReplaceFileFunctionForTesting(ReplaceFileFunction function)
{
    vlarchiveviewcontroller::replaceFileFunctionForTesting() = std::move(function);
}

void VLArchiveViewController::selectAlbumInIPhoto(VLAlbum* album, IPhotoCompletion completion)
{
    if (!album)
        return;
    album->createScriptObject();
    const auto proxy = album->scriptAlbum();
    if (!proxy)
        return;
    vlarchiveviewcontroller::runOnSharedQueue(proxy->operationToSelectInIPhoto(), std::move(completion));
}

void VLArchiveViewController::selectSelectedAlbumInIPhotoWithCompletionBlock(IPhotoCompletion completion)
{
    for (VLContainer* container : selectedAlbums()) {
        if (auto* album = dynamic_cast<VLAlbum*>(container)) {
            selectAlbumInIPhoto(album, std::move(completion));
            return;
        }
    }
}

void VLArchiveViewController::selectPhotoInIPhotoWithCompletionBlock(VLPhoto* photo, IPhotoCompletion completion)
{
    if (!photo)
        return;
    photo->createScriptObject();
    const auto proxy = photo->scriptPhoto();
    if (!proxy)
        return;
    vlarchiveviewcontroller::runOnSharedQueue(proxy->operationToSelectInIPhoto(), std::move(completion));
}

VLAlbum* VLArchiveViewController::albumToSelectInIPhoto() const
{
    const std::shared_ptr<VLArchive> shown = archive();
    const std::vector<VLContainer*> albums = selectedAlbums();
    if (albums.empty())
        return shown ? shown->libraryAlbum() : nullptr;
    auto* album = dynamic_cast<VLAlbum*>(albums.front());
    // An event is no album of iPhoto's: its photos are in the library album.
    if (!album)
        return shown ? shown->libraryAlbum() : nullptr;
    static const platform::FourCharCode unselectable[] = {platform::FourCharCode("subc"), platform::FourCharCode("roll"),
                                                          platform::FourCharCode("aluk"), platform::FourCharCode("book"),
                                                          platform::FourCharCode("pubs")};
    for (const platform::FourCharCode& type : unselectable) {
        if (album->containerType() == type)
            return shown ? shown->libraryAlbum() : album;
    }
    return album;
}

void VLArchiveViewController::selectPhotoInIPhoto(const platform::Value&)
{
    const std::shared_ptr<VLArchive> shown = archive();
    const auto mode = m_imageBrowserController ? m_imageBrowserController->currentContentController() : nullptr;
    if (!shown || !shown->library() || !mode)
        return;
    const std::vector<VLPhoto*> clicked = mode->clickedPhotos();
    if (clicked.empty())
        return;
    // The photo's proxy is taken now: a reload while iPhoto opens replaces the photo object.
    VLPhoto* photo = clicked.front();
    photo->createScriptObject();
    const std::shared_ptr<VLScriptObject> photoProxy = photo->scriptPhoto();
    if (!photoProxy)
        return;

    const auto opening = std::make_shared<VLOpenLibraryOperation>(shown->library(), false, true);
    const std::weak_ptr<platform::Object> weakSelf = weak_from_this();
    // Every way out of the chain ends it once.
    const auto end = [weakSelf] {
        if (const auto self = std::static_pointer_cast<VLArchiveViewController>(weakSelf.lock()))
            --self->m_iPhotoChainsRunning;
    };
    ++m_iPhotoChainsRunning;
    VLOpenLibraryOperation* running = opening.get();
    opening->setCompletionBlock([running, weakSelf, photoProxy, end] {
        const bool opened = !running->operationError();
        platform::MainQueue::async([weakSelf, photoProxy, opened, end] {
            const auto self = std::static_pointer_cast<VLArchiveViewController>(weakSelf.lock());
            VLAlbum* album = self && opened ? self->albumToSelectInIPhoto() : nullptr;
            if (!album) {
                end();
                return;
            }
            self->selectAlbumInIPhoto(album, [photoProxy, end](const platform::ErrorPtr& albumError) {
                if (albumError) {
                    end();
                    return;
                }
                vlarchiveviewcontroller::runOnSharedQueue(
                    photoProxy->operationToSelectInIPhoto(), [end](const platform::ErrorPtr& photoError) {
                        if (!photoError) {
                            const auto iPhoto =
                                CUProcessController::controllerWithBundleIdentifier(QStringLiteral("com.apple.iPhoto"));
                            if (const auto process = iPhoto ? iPhoto->process() : nullptr)
                                process->activate();
                        }
                        end();
                    });
            });
        });
    });
    opening->startInBackground();
}

// ---- saving the store

QString VLArchiveViewController::proposedStoreFileName() const
{
    const std::shared_ptr<VLArchive> shown = archive();
    const std::shared_ptr<VLLibrary> library = shown ? shown->library() : nullptr;
    const QString name = library ? library->name() : QString();
    return (name.isEmpty() ? QStringLiteral("Library") : name) + QLatin1Char('.') + vlarchiveviewcontroller::StoreExtension;
}

void VLArchiveViewController::dumpArchiveDataStore(const platform::Value&)
{
    QWidget* pane = view();
    auto* panel = new platform::FilePanel(platform::FilePanel::Kind::Save, pane);
    panel->setNameFieldStringValue(proposedStoreFileName());
    const std::weak_ptr<platform::Object> weakSelf = weak_from_this();
    panel->beginSheetModalForWindow(pane ? pane->window() : nullptr, [weakSelf, panel](int response) {
        const QString path = panel->path();
        panel->deleteLater();
        const auto self = std::static_pointer_cast<VLArchiveViewController>(weakSelf.lock());
        if (!self || response != platform::ModalResponseOK || path.isEmpty())
            return;
        platform::ErrorPtr error;
        if (!self->saveArchiveStoreToPath(path, &error))
            displayError(*self, error);
    });
}

bool VLArchiveViewController::saveArchiveStoreToPath(const QString& path, platform::ErrorPtr* error)
{
    using vlarchiveviewcontroller::posixError;
    const std::shared_ptr<VLArchive> shown = archive();
    const auto context = shown ? shown->managedObjectContext() : nullptr;
    const auto coordinator = shown ? shown->persistentStoreCoordinator() : nullptr;
    const auto store = shown ? shown->persistentStore() : nullptr;
    const QString target = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    if (!context || !coordinator || !store) {
        platform::setError(error, posixError(ENOENT,
                                             ZRLocalizedStringWithDefaultValue(QStringLiteral("VLArchiveViewController.noStore"),
                                                                               QStringLiteral("The library has not been read yet.")),
                                             target));
        return false;
    }
    if (!context->save(error))
        return false;
    const QString storePath = QDir::cleanPath(store->path());
    if (target == storePath) {
        // The user's own file: saving the context brought it up to date.
        if (target == shown->userStorePath()) {
            (void)platform::selectFileInFileViewer(target, nullptr);
            return true;
        }
        // The library's cache is Varnel's to replace: it can be no user's copy.
        platform::setError(error, posixError(EEXIST,
                                             ZRLocalizedStringWithDefaultValue(QStringLiteral("VLArchiveViewController.storeInUse"),
                                                                               QStringLiteral("“%1” is the library's own store. Choose another location."))
                                                 .arg(QFileInfo(target).fileName()),
                                             target));
        return false;
    }

    // The copy is made beside the chosen file and replaces it only once it is
    // whole, so that a failure leaves an existing file as it was. It is made
    // through a coordinator of its own: the snapshot's store stays put until
    // the copy has its final name.
    const QFileInfo targetInfo(target);
    const QString temporary = targetInfo.absolutePath() + QStringLiteral("/.") + targetInfo.fileName() + QLatin1Char('.')
                              + QUuid::createUuid().toString(QUuid::Id128).left(12) + QStringLiteral(".saving");
    std::shared_ptr<platform::PersistentStore> copy;
    {
        const auto copier = platform::PersistentStoreCoordinator::create(coordinator->managedObjectModel());
        const auto source = copier->addPersistentStore(storePath, error);
        if (!source)
            return false;
        copy = copier->migratePersistentStore(source, temporary, error);
        (void)copier->removePersistentStore(copy ? copy : source, nullptr);
    }
    if (!copy) {
        (void)platform::PersistentStoreCoordinator::destroyPersistentStoreAtPath(temporary, nullptr);
        return false;
    }
    const ReplaceFileFunction& replace = vlarchiveviewcontroller::replaceFileFunctionForTesting();
    if (!(replace ? replace(temporary, target, error) : vlarchiveviewcontroller::replaceFile(temporary, target, error))) {
        (void)platform::PersistentStoreCoordinator::destroyPersistentStoreAtPath(temporary, nullptr);
        return false;
    }
    // A journal the replaced file left would be played back into the copy.
    QFile::remove(target + QStringLiteral("-journal"));
    // A transfer or import snapshot goes on from its own store, which its
    // reloads write into and which goes with it: the saved file stays a copy
    // that nothing of Varnel touches again.
    if (shown->archiveType() == VLArchiveTypeDisplay && !shown->adoptPersistentStoreAtPath(target, error))
        return false;
    (void)platform::selectFileInFileViewer(target, nullptr);
    return true;
}
