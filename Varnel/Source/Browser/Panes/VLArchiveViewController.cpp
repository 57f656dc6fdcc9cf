#include "Varnel/Source/Browser/Panes/VLArchiveViewController.h"

#include "Varnel/Source/Browser/Panes/VLAlbumListController.h"
#include "Varnel/Source/Browser/Panes/VLImageBrowserViewController.h"
#include "Varnel/Source/Browser/Panes/VLImageViewModeController.h"
#include "Varnel/Source/Browser/Panes/VLSplitView.h"
#include "Varnel/Source/Browser/VLBrowserLogging.h"
#include "Varnel/Source/Browser/VLEventGridViewGroup.h"
#include "Varnel/Source/Model/VLArchive.h"
#include "Varnel/Source/VLManagedObject/VLAlbum.h"
#include "Varnel/Source/VLManagedObject/VLAlbumGroup.h"
#include "Varnel/Source/VLManagedObject/VLEvent.h"
#include "Varnel/Source/VLManagedObject/VLPhoto.h"

#include "ZRFoundation/ZRObservationManager.h"

#include "Platform/Foundation/Class.h"

#include "ui_Archive.h"

#include <cmath>

ZR_REGISTER_FORM("Archive", Ui::Archive);

namespace vlarchiveviewcontroller {

const QString SplitPositionKey = QStringLiteral("splitPosition");
const QString ViewModeKey = QStringLiteral("viewMode");
const QString AlbumListKey = QStringLiteral("albumListController");
const QString ImageBrowserKey = QStringLiteral("imageBrowserController");
// A width no screen gives the outline: a stored value beyond it is damage.
constexpr double LargestSplitPosition = 100000.0;

} // namespace vlarchiveviewcontroller

const platform::Class& VLArchiveViewController::staticClass()
{
    using C = VLArchiveViewController;
    static const platform::Class cls(
        platform::ClassBuilder<C>(QStringLiteral("VLArchiveViewController"))
            .attribute<&C::splitPosition, &C::setSplitPosition>(QStringLiteral("splitPosition"))
            .attribute<&C::viewMode, &C::setViewMode>(QStringLiteral("viewMode"))
            .manualNotification(QStringLiteral("splitPosition"))
            .manualNotification(QStringLiteral("viewMode")));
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
