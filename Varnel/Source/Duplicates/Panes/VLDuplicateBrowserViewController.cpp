#include "Varnel/Source/Duplicates/Panes/VLDuplicateBrowserViewController.h"

#include "Varnel/Source/Duplicates/Panes/VLDuplicateBrowserView.h"
#include "Varnel/Source/Duplicates/Panes/VLDuplicateBrowserViewControllerDelegate.h"
#include "Varnel/Source/Duplicates/Panes/VLDuplicateGroupCellView.h"
#include "Varnel/Source/Duplicates/Panes/VLDuplicateGroupScroller.h"
#include "Varnel/Source/Duplicates/Panes/VLDuplicateGroupView.h"
#include "Varnel/Source/Duplicates/Panes/VLDuplicateGroupViewController.h"

#include "Varnel/Source/Browser/VLColorAdditions.h"
#include "Varnel/Source/Browser/VLThumbnailCache.h"
#include "Varnel/Source/Catalogue/VLPreferences.h"
#include "Varnel/Source/Catalogue/VLUtilities.h"
#include "Varnel/Source/Duplicates/VLAddToAlbumAction.h"
#include "Varnel/Source/Duplicates/VLAssignKeywordAction.h"
#include "Varnel/Source/Duplicates/VLDuplicateAction.h"
#include "Varnel/Source/Duplicates/VLDuplicateAnalysis.h"
#include "Varnel/Source/Duplicates/VLDuplicateGroup.h"
#include "Varnel/Source/Duplicates/VLDuplicatesLogging.h"
#include "Varnel/Source/Duplicates/VLFlagAction.h"
#include "Varnel/Source/Duplicates/VLHideAction.h"
#include "Varnel/Source/Duplicates/VLMarkPhotoDuplicateAction.h"
#include "Varnel/Source/Duplicates/VLTrashAction.h"
#include "Varnel/Source/VLManagedObject/VLImageFile.h"
#include "Varnel/Source/VLManagedObject/VLPhoto.h"

#include "ZRAppKit/ZRKeyBindingManager.h"
#include "ZRAppKit/ZRMenuAdditions.h"
#include "ZRFoundation/ZRLocalizedString.h"
#include "ZRFoundation/ZRObservationManager.h"

#include "Platform/UI/MagnifyGesture.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Class.h"
#include "Platform/Foundation/Color.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Format.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/SortDescriptor.h"
#include "Platform/Processes/FileViewer.h"
#include "Platform/UI/ArrayController.h"
#include "Platform/UI/Beep.h"
#include "Platform/UI/UserInterfaceItem.h"

#include "ui_DuplicateBrowser.h"

#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>
#include <QtWidgets/QScrollBar>

#include <algorithm>
#include <cmath>
#include <map>

ZR_REGISTER_FORM("DuplicateBrowser", Ui::DuplicateBrowser);

namespace vlduplicatebrowserviewcontroller {

const QString DuplicateGroupsKeyPath = QStringLiteral("representedObject.duplicateGroups");
const QString BackgroundColorKey = QStringLiteral("browserBackgroundColor");
const QString SelectedPhotoKey = QStringLiteral("selectedPhoto");
const QString SelectedItemsKey = QStringLiteral("selectedItems");
const QString StatusMessageKey = QStringLiteral("statusMessage");
const QString ZoomValueKey = QStringLiteral("zoomValue");
const QString MinimumSizeKey = QStringLiteral("minimumSize");
const QString ChangeSubtitleAction = QStringLiteral("changeSubtitle:");

// The settings resource, read once; empty when missing or unreadable.
const platform::ValueDictionary& chooserSettings()
{
    static const platform::ValueDictionary settings = [] {
        const auto bundle = platform::Bundle::main();
        const QString path = bundle ? bundle->pathForResource(QStringLiteral("DuplicateChooserSettings"),
                                                              QStringLiteral("plist"))
                                    : QString();
        if (path.isEmpty())
            return platform::ValueDictionary();
        platform::ErrorPtr error;
        const platform::Value plist = platform::readPropertyListFile(path, nullptr, &error);
        return plist.isDictionary() ? plist.dictionary() : platform::ValueDictionary();
    }();
    return settings;
}

// The current image's or original's path when the file is there.
QString existingPath(VLImageFile* file)
{
    if (!file || file->path().isEmpty() || !file->fileExists())
        return QString();
    return file->path();
}

class PhotoPreviewItem : public platform::PreviewItem
{
public:
    explicit PhotoPreviewItem(VLPhoto* p)
        : photo(p)
    {
        if (photo) {
            previewItemURL = photo->previewItemURL();
            previewItemTitle = photo->previewItemTitle();
        }
    }
    VLPhoto* photo;
};

} // namespace vlduplicatebrowserviewcontroller

using namespace vlduplicatebrowserviewcontroller;

// Hands the grid's keys, clicks and pinches to the pane.
class VLDuplicateBrowserViewController::EventFilter : public QObject
{
public:
    explicit EventFilter(VLDuplicateBrowserViewController* pane)
        : m_pane(pane)
    {
    }
    bool eventFilter(QObject* watched, QEvent* event) override { return m_pane->eventFilter(watched, event); }

private:
    VLDuplicateBrowserViewController* m_pane;
};

const platform::Class& VLDuplicateBrowserViewController::staticClass()
{
    using C = VLDuplicateBrowserViewController;
    static const platform::Class cls(
        platform::ClassBuilder<C>(QStringLiteral("VLDuplicateBrowserViewController"))
            .attribute<&C::zoomValue, &C::setZoomValue>(ZoomValueKey)
            .attribute<&C::statusMessage>(StatusMessageKey)
            .attribute<&C::selectedItems>(SelectedItemsKey)
            .dependentKey(StatusMessageKey, {QStringLiteral("representedObject"), QStringLiteral("filterPredicate")})
            .manualNotification(ZoomValueKey)
            .method<&C::moveRight>(QStringLiteral("moveRight:"))
            .method<&C::moveLeft>(QStringLiteral("moveLeft:"))
            .method<&C::moveDown>(QStringLiteral("moveDown:"))
            .method<&C::moveUp>(QStringLiteral("moveUp:"))
            .method<&C::assignKeyword>(QStringLiteral("assignKeyword:"))
            .method<&C::moveToTrash>(QStringLiteral("moveToTrash:"))
            .method<&C::flagPhoto>(QStringLiteral("flagPhoto:"))
            .method<&C::hidePhoto>(QStringLiteral("hidePhoto:"))
            .method<&C::addPhotoToDuplicatesAlbum>(QStringLiteral("addPhotoToDuplicatesAlbum:"))
            .method<&C::insertNewline>(QStringLiteral("insertNewline:"))
            .method<&C::deleteBackward>(QStringLiteral("deleteBackward:"))
            .method<&C::insertSpace>(QStringLiteral("insertSpace:"))
            .method<&C::showFile>(QStringLiteral("showFile:"))
            .method<&C::showOriginalFile>(QStringLiteral("showOriginalFile:"))
            .method<&C::validate_assignKeyword>(QStringLiteral("validate_assignKeyword:"))
            .method<&C::validate_moveToTrash>(QStringLiteral("validate_moveToTrash:"))
            .method<&C::validate_flagPhoto>(QStringLiteral("validate_flagPhoto:"))
            .method<&C::validate_hidePhoto>(QStringLiteral("validate_hidePhoto:"))
            .method<&C::validate_addPhotoToDuplicatesAlbum>(QStringLiteral("validate_addPhotoToDuplicatesAlbum:"))
            .method<&C::validate_insertNewline>(QStringLiteral("validate_insertNewline:"))
            .method<&C::validate_deleteBackward>(QStringLiteral("validate_deleteBackward:"))
            .method<&C::validate_showFile>(QStringLiteral("validate_showFile:"))
            .method<&C::validate_showOriginalFile>(QStringLiteral("validate_showOriginalFile:"))
            .method<&C::validateMenuItem>(QStringLiteral("validateMenuItem:"))
            .method<&C::undoAddAction>(QStringLiteral("addActionOfClass:toDuplicateGroup:photo:"))
            .method<&C::undoRemoveAction>(QStringLiteral("removeActionOfClass:fromGroup:photo:")));
    return cls;
}
PLATFORM_REGISTER_CLASS(VLDuplicateBrowserViewController);

VLDuplicateBrowserViewControllerDelegate::~VLDuplicateBrowserViewControllerDelegate() = default;

// ---- geometry

double VLDuplicateBrowserViewController::cellWidthForPhotoWidth(double photoWidth, unsigned numPhotos)
{
    return photoWidth * numPhotos + 20;
}

double VLDuplicateBrowserViewController::cellHeightForImageHeight(double imageHeight)
{
    return imageHeight + 44 + VLDuplicateGroupScroller::smallScrollerWidth() + 6 + 14 + 10 + 12 + 8 + 16;
}

double VLDuplicateBrowserViewController::imageWidthForPhotoWidth(double photoWidth)
{
    return photoWidth - 10;
}

double VLDuplicateBrowserViewController::cellHeightForCellWidth(double cellWidth, unsigned numPhotos)
{
    return cellHeightForImageHeight(
        imageWidthForPhotoWidth(VLDuplicateGroupViewController::photoWidthForCellWidth(cellWidth, numPhotos)));
}

// ---- creation

VLDuplicateBrowserViewController::VLDuplicateBrowserViewController(
    const std::shared_ptr<ZRWindowController>& windowController)
    : ZRViewController(windowController)
    , m_dupeGroupsArrayController(std::make_shared<platform::ArrayController>())
    , m_keyBindingManager(std::make_shared<ZRKeyBindingManager>())
    , m_eventFilter(std::make_unique<EventFilter>(this))
{
    m_keyBindingManager->addBinding(QStringLiteral("assignKeyword:"), QStringLiteral("k"));
    m_keyBindingManager->addBinding(QStringLiteral("moveToTrash:"), QStringLiteral("t"));
    m_keyBindingManager->addBinding(QStringLiteral("flagPhoto:"), QStringLiteral("f"));
    m_keyBindingManager->addBinding(QStringLiteral("hidePhoto:"), QStringLiteral("h"));
    m_keyBindingManager->addBinding(QStringLiteral("addPhotoToDuplicatesAlbum:"), QStringLiteral("a"));
    m_thumbnailCache = VLThumbnailCache::create();
    m_largeThumbnailCache = VLThumbnailCache::create();
    m_largeThumbnailCache->setCacheFullSizeImages(true);
    m_dupeGroupsArrayController->setAvoidsEmptySelection(false);
}

VLDuplicateBrowserViewController::~VLDuplicateBrowserViewController()
{
    if (VLDuplicateBrowserView* view = m_duplicateBrowserView.data()) {
        view->setDelegate({});
        view->removeEventFilter(m_eventFilter.get());
        view->viewport()->removeEventFilter(m_eventFilter.get());
    }
    m_dupeGroupsArrayController->unbindContentArray();
}

QString VLDuplicateBrowserViewController::viewNibName() const
{
    return QStringLiteral("DuplicateBrowser");
}

const platform::Class* VLDuplicateBrowserViewController::representedObjectRequiredClass() const
{
    return &VLDuplicateAnalysis::staticClass();
}

std::shared_ptr<VLDuplicateAnalysis> VLDuplicateBrowserViewController::duplicateAnalysis() const
{
    return representedObject().objectAs<VLDuplicateAnalysis>();
}

std::shared_ptr<platform::Object> VLDuplicateBrowserViewController::forwardingTargetForKey(const QString& key)
{
    if (key == QLatin1String("self"))
        return shared_from_this();
    return ZRViewController::forwardingTargetForKey(key);
}

void VLDuplicateBrowserViewController::zr_viewDidLoad()
{
    ZRViewController::zr_viewDidLoad();
    const auto* ui = form<Ui::DuplicateBrowser>();
    PLATFORM_ASSERT(ui != nullptr);
    m_duplicateBrowserView = ui->duplicateBrowserView;

    // The groups in the order of their names.
    m_dupeGroupsArrayController->setSortDescriptors(
        {platform::SortDescriptor(QStringLiteral("name"), true, QStringLiteral("varnStandardCompare:"))});
    m_dupeGroupsArrayController->setFilterPredicate(m_filterPredicate);
    m_dupeGroupsArrayController->bindContentArray(*this, DuplicateGroupsKeyPath);
    setZoomValue(0.5f);
    applyBackgroundColor();
    m_duplicateBrowserView->setDelegate(
        std::shared_ptr<VLDuplicateBrowserViewDelegate>(shared_from_this(), static_cast<VLDuplicateBrowserViewDelegate*>(this)));

    // The context menu: the form's items, grouped.
    m_contextMenu = std::make_unique<QMenu>();
    const auto add = [&](QAction* action) {
        auto& item = platform::UserInterfaceItem::of(action);
        item.setAction(action->property("selector").toString());
        item.setTarget(this);
        m_contextMenu->addAction(action);
    };
    add(ui->actionInsertNewline);
    m_contextMenu->addSeparator();
    for (QAction* action : {ui->actionMoveToTrash, ui->actionAssignKeyword, ui->actionFlagPhoto, ui->actionHidePhoto,
                            ui->actionAddPhotoToDuplicatesAlbum})
        add(action);
    m_contextMenu->addSeparator();
    add(ui->actionDeleteBackward);
    m_contextMenu->addSeparator();
    add(ui->actionShowFile);
    add(ui->actionShowOriginalFile);
    m_duplicateBrowserView->setMenu(m_contextMenu.get());

    // Keys, clicks and pinches that the grid does not take reach the pane.
    m_duplicateBrowserView->installEventFilter(m_eventFilter.get());
    m_duplicateBrowserView->viewport()->installEventFilter(m_eventFilter.get());
    reloadGrid();
}

void VLDuplicateBrowserViewController::setupObservations()
{
    ZRViewController::setupObservations();
    if (const auto prefs = VLPreferences::prefsForPath(VLGlobalIPhotoPrefsPath())) {
        observationManager().addObserverOfObject(prefs.get(), BackgroundColorKey,
                                                 [this](platform::Object&, const platform::KeyValueChange&) {
                                                     applyBackgroundColor();
                                                 });
    }
    observationManager().addObserverOfObject(this, DuplicateGroupsKeyPath,
                                             [this](platform::Object&, const platform::KeyValueChange&) {
                                                 willChangeValueForKey(MinimumSizeKey);
                                                 calculatePreferredGroupSize();
                                                 didChangeValueForKey(MinimumSizeKey);
                                                 reloadGrid();
                                             });
}

QColor VLDuplicateBrowserViewController::browserBackgroundColor() const
{
    const auto prefs = VLPreferences::prefsForPath(VLGlobalIPhotoPrefsPath());
    const std::shared_ptr<platform::Color> color = prefs ? prefs->browserBackgroundColor() : nullptr;
    return color ? vlQColor(*color) : QColor(Qt::white);
}

void VLDuplicateBrowserViewController::applyBackgroundColor()
{
    VLDuplicateBrowserView* view = m_duplicateBrowserView.data();
    if (!view)
        return;
    const QColor colour = browserBackgroundColor();
    view->setBackgroundColor(colour);
    for (const auto& controller : view->visibleViewControllers())
        static_cast<VLDuplicateGroupViewController&>(*controller).setBackgroundColor(colour);
}

std::vector<std::shared_ptr<VLDuplicateGroup>> VLDuplicateBrowserViewController::duplicateGroups() const
{
    std::vector<std::shared_ptr<VLDuplicateGroup>> groups;
    const platform::ValueArray& arranged = m_dupeGroupsArrayController->arrangedObjects();
    groups.reserve(arranged.size());
    for (const platform::Value& value : arranged)
        groups.push_back(value.objectAs<VLDuplicateGroup>());
    return groups;
}

void VLDuplicateBrowserViewController::reloadGrid()
{
    if (VLDuplicateBrowserView* view = m_duplicateBrowserView.data())
        view->reloadWithItems(m_dupeGroupsArrayController->arrangedObjects(), true);
}

// ---- grid geometry

unsigned VLDuplicateBrowserViewController::effectiveNumPhotos() const
{
    // Until the analysis gives a count, groups are taken to be pairs.
    return m_preferredNumPhotosPerGroup ? m_preferredNumPhotosPerGroup : 2;
}

double VLDuplicateBrowserViewController::gridWidth() const
{
    const VLDuplicateBrowserView* view = m_duplicateBrowserView.data();
    return view ? view->viewport()->width() : 0;
}

void VLDuplicateBrowserViewController::calculatePreferredGroupSize()
{
    std::map<std::size_t, std::size_t> groupsOfCount;
    for (const auto& group : duplicateGroups()) {
        if (group)
            ++groupsOfCount[group->orderedPhotos().size()];
    }
    std::size_t best = 0, bestGroups = 0;
    for (const auto& [count, groups] : groupsOfCount) {
        if (groups > bestGroups) {
            best = count;
            bestGroups = groups;
        }
    }
    m_preferredNumPhotosPerGroup = groupsOfCount.empty() ? 2 : unsigned(std::min<std::size_t>(best, 5));
}

double VLDuplicateBrowserViewController::minCellWidth() const
{
    return cellWidthForPhotoWidth(VLDuplicateGroupViewController::photoWidthForImageWidth(80), effectiveNumPhotos());
}

unsigned VLDuplicateBrowserViewController::maxNumberOfColumns() const
{
    // At least one column, however narrow the grid.
    return std::max(1u, unsigned(std::floor(gridWidth() / minCellWidth())));
}

unsigned VLDuplicateBrowserViewController::numberOfColumns() const
{
    const unsigned most = maxNumberOfColumns();
    return std::min(most, unsigned(std::floor(double(most) * (1.0 - double(m_zoomValue)))) + 1);
}

double VLDuplicateBrowserViewController::currentCellWidth() const
{
    return gridWidth() / double(numberOfColumns());
}

QSizeF VLDuplicateBrowserViewController::minimumSize() const
{
    const double width = minCellWidth();
    return QSizeF(width, cellHeightForCellWidth(width, effectiveNumPhotos()));
}

void VLDuplicateBrowserViewController::recalculateBorderForGroupViewController(VLDuplicateGroupViewController& controller,
                                                                              std::size_t index)
{
    const VLDuplicateBrowserView* view = m_duplicateBrowserView.data();
    if (!view)
        return;
    const std::size_t row = view->rowForItemAtIndex(index), column = view->columnForItemAtIndex(index);
    const std::size_t perRow = view->maxItemsPerRow(), rows = view->numberOfRows();
    unsigned mask = VLDuplicateGroupCellView::Top;
    if (column != perRow - 1)
        mask |= VLDuplicateGroupCellView::Right;
    if (rows >= 2 && row + 2 >= rows)
        mask |= VLDuplicateGroupCellView::Bottom;
    if (row + 1 == rows)
        mask &= ~unsigned(VLDuplicateGroupCellView::Top);
    controller.cellView()->setBorderMask(mask);
    controller.cellView()->update();
}

// ---- the grid's delegate

QSizeF VLDuplicateBrowserViewController::collectionViewCellSize(platform::CollectionView&)
{
    const double width = currentCellWidth();
    return QSizeF(width, cellHeightForCellWidth(width, effectiveNumPhotos()));
}

std::shared_ptr<platform::ViewController>
VLDuplicateBrowserViewController::collectionViewNewReusableViewController(platform::CollectionView&)
{
    return std::make_shared<VLDuplicateGroupViewController>();
}

void VLDuplicateBrowserViewController::collectionViewWillShowViewController(platform::CollectionView&,
                                                                            platform::ViewController& controller,
                                                                            const platform::Value& item,
                                                                            std::size_t index)
{
    auto& cell = static_cast<VLDuplicateGroupViewController&>(controller);
    const auto group = item.objectAs<VLDuplicateGroup>();
    cell.setNumVisiblePhotosPerGroup(effectiveNumPhotos());
    cell.duplicateGroupView()->setThumbnailCache(m_thumbnailCache);
    cell.duplicateGroupView()->setLargeThumbnailCache(m_largeThumbnailCache);
    cell.setRepresentedObject(item);
    cell.duplicateGroupView()->setSubtitleKey(m_subtitleKey);
    cell.setBackgroundColor(browserBackgroundColor());
    cell.setNoticeProvider(m_groupNoticeProvider);
    recalculateBorderForGroupViewController(cell, index);
    VLPhoto* selected = nullptr;
    if (group && group == m_selectedDuplicateGroup && m_selectedIndexPath) {
        const std::vector<VLPhoto*>& photos = group->orderedPhotos();
        const std::size_t photoIndex = (*m_selectedIndexPath)[1];
        selected = photoIndex < photos.size() ? photos[photoIndex] : nullptr;
    }
    cell.setSelectedPhoto(selected);
}

std::optional<bool> VLDuplicateBrowserViewController::duplicateBrowserView(VLDuplicateBrowserView& view, QMouseEvent& event)
{
    QWidget* paneView = this->view();
    changeSelectionWithPoint(paneView ? view.viewport()->mapTo(paneView, event.position()) : event.position());
    return m_selectedPhoto != nullptr;
}

// ---- selection

platform::ValueArray VLDuplicateBrowserViewController::selectedItems() const
{
    if (!m_selectedPhoto)
        return {};
    return {platform::Value::fromObject(m_selectedPhoto)};
}

std::shared_ptr<VLDuplicateGroup>
VLDuplicateBrowserViewController::duplicateGroupForIndexPath(const std::optional<IndexPath>& path) const
{
    if (!path || path->empty() || !duplicateAnalysis())
        return nullptr;
    const platform::ValueArray& arranged = m_dupeGroupsArrayController->arrangedObjects();
    return (*path)[0] < arranged.size() ? arranged[(*path)[0]].objectAs<VLDuplicateGroup>() : nullptr;
}

VLPhoto* VLDuplicateBrowserViewController::photoForIndexPath(const std::optional<IndexPath>& path) const
{
    const auto group = duplicateGroupForIndexPath(path);
    if (!group || path->size() < 2)
        return nullptr;
    const std::vector<VLPhoto*>& photos = group->orderedPhotos();
    return (*path)[1] < photos.size() ? photos[(*path)[1]] : nullptr;
}

std::shared_ptr<VLDuplicateGroupViewController> VLDuplicateBrowserViewController::selectedDuplicateGroupViewController() const
{
    const VLDuplicateBrowserView* view = m_duplicateBrowserView.data();
    const auto group = duplicateGroupForIndexPath(m_selectedIndexPath);
    if (!view || !group)
        return nullptr;
    for (const auto& controller : view->visibleViewControllers()) {
        auto cell = std::static_pointer_cast<VLDuplicateGroupViewController>(controller);
        if (cell->duplicateGroup() == group)
            return cell;
    }
    return nullptr;
}

void VLDuplicateBrowserViewController::setSelectedIndexPath(const std::optional<IndexPath>& path)
{
    if (path && path->size() != 2)
        platform::Exception::raise(platform::Exception::InternalInconsistency,
                                   platform::format(QStringLiteral("VLDuplicateBrowserViewController tried to set selected "
                                                                   "index path of length %ld"),
                                                    long(path->size())));
    if (m_selectedIndexPath) {
        if (const auto cell = selectedDuplicateGroupViewController())
            cell->setSelectedPhoto(nullptr);
    }
    willChangeValueForKey(SelectedPhotoKey);
    willChangeValueForKey(SelectedItemsKey);
    m_selectedIndexPath = path;
    if (!path) {
        m_selectedPhoto = nullptr;
        m_selectedDuplicateGroup = nullptr;
    } else {
        VLDuplicateBrowserView* view = m_duplicateBrowserView.data();
        const QRectF rect = view ? view->rectOfItemAtIndex((*path)[0]) : QRectF();
        VLPhoto* photo = photoForIndexPath(path);
        const auto group = duplicateGroupForIndexPath(path);
        if (view)
            view->scrollRectToVisible(rect);
        if (const auto cell = selectedDuplicateGroupViewController())
            cell->setSelectedPhoto(photo);
        m_selectedPhoto = photo;
        m_selectedDuplicateGroup = group;
    }
    didChangeValueForKey(SelectedItemsKey);
    didChangeValueForKey(SelectedPhotoKey);
    changedSelection();
}

void VLDuplicateBrowserViewController::changedSelection()
{
    if (!m_previewPanel && !platform::PreviewPanel::sharedPreviewPanelExists())
        return;
    platform::PreviewPanel& panel = previewPanel();
    if (panel.dataSource().get() == static_cast<platform::PreviewPanelDataSource*>(this))
        panel.reloadData();
}

void VLDuplicateBrowserViewController::selectPhoto(VLPhoto* photo, const std::shared_ptr<VLDuplicateGroup>& group)
{
    const platform::ValueArray& arranged = m_dupeGroupsArrayController->arrangedObjects();
    std::size_t groupIndex = platform::NotFound, photoIndex = platform::NotFound;
    for (std::size_t i = 0; group && i < arranged.size(); ++i) {
        if (arranged[i].objectAs<VLDuplicateGroup>() == group) {
            groupIndex = i;
            break;
        }
    }
    if (groupIndex != platform::NotFound) {
        const std::vector<VLPhoto*>& photos = group->orderedPhotos();
        const auto found = std::find(photos.begin(), photos.end(), photo);
        if (found != photos.end())
            photoIndex = std::size_t(found - photos.begin());
    }
    setSelectedIndexPath(IndexPath{groupIndex, photoIndex});
}

std::optional<VLDuplicateBrowserViewController::IndexPath>
VLDuplicateBrowserViewController::indexPathForPoint(const QPointF& point) const
{
    QWidget* paneView = const_cast<VLDuplicateBrowserViewController*>(this)->view();
    const VLDuplicateBrowserView* browser = m_duplicateBrowserView.data();
    if (!paneView || !browser)
        return std::nullopt;
    auto* hit = dynamic_cast<VLDuplicateGroupView*>(paneView->childAt(point.toPoint()));
    if (!hit)
        return std::nullopt;
    for (const auto& controller : browser->visibleViewControllers()) {
        auto cell = std::static_pointer_cast<VLDuplicateGroupViewController>(controller);
        if (cell->duplicateGroupView() != hit)
            continue;
        const platform::ValueArray& arranged = m_dupeGroupsArrayController->arrangedObjects();
        const auto group = cell->duplicateGroup();
        for (std::size_t i = 0; i < arranged.size(); ++i) {
            if (arranged[i].objectAs<VLDuplicateGroup>() == group) {
                // The row's coordinates run upwards.
                const QPointF inRow = hit->mapFrom(paneView, point);
                const std::size_t photo = hit->photoIndexAtPoint(QPointF(inRow.x(), hit->height() - inRow.y()));
                return IndexPath{i, photo};
            }
        }
        return std::nullopt;
    }
    return std::nullopt;
}

bool VLDuplicateBrowserViewController::changeSelectionWithPoint(const QPointF& point)
{
    const std::optional<IndexPath> path = indexPathForPoint(point);
    bool changed = false;
    if (!path || path != m_selectedIndexPath) {
        setSelectedIndexPath(path);
        changed = true;
    }
    if (VLDuplicateBrowserView* view = m_duplicateBrowserView.data())
        view->setFocus(Qt::MouseFocusReason);
    return changed;
}

void VLDuplicateBrowserViewController::moveRight(const platform::Value&)
{
    const std::size_t groups = m_dupeGroupsArrayController->arrangedObjects().size();
    std::optional<IndexPath> next = m_selectedIndexPath;
    if (!m_selectedIndexPath) {
        next = groups > 0 ? std::optional<IndexPath>(IndexPath{0, 0}) : std::nullopt;
    } else {
        const std::size_t g = (*m_selectedIndexPath)[0], p = (*m_selectedIndexPath)[1];
        const std::size_t count = m_selectedDuplicateGroup ? m_selectedDuplicateGroup->orderedPhotos().size() : 0;
        if (p + 1 >= count) {
            if (g + 1 < groups)
                next = IndexPath{g + 1, 0};
        } else {
            next = IndexPath{g, p + 1};
        }
    }
    setSelectedIndexPath(next);
}

void VLDuplicateBrowserViewController::moveLeft(const platform::Value&)
{
    const auto groups = duplicateGroups();
    const auto countOf = [&](std::size_t g) { return groups[g] ? groups[g]->orderedPhotos().size() : 0; };
    std::optional<IndexPath> next = m_selectedIndexPath;
    if (!m_selectedIndexPath) {
        if (!groups.empty())
            next = IndexPath{groups.size() - 1, countOf(groups.size() - 1) - 1};
    } else {
        const std::size_t g = (*m_selectedIndexPath)[0], p = (*m_selectedIndexPath)[1];
        if (p > 0)
            next = IndexPath{g, p - 1};
        else if (g > 0 && g - 1 < groups.size())
            next = IndexPath{g - 1, countOf(g - 1) - 1};
    }
    setSelectedIndexPath(next);
}

void VLDuplicateBrowserViewController::moveDown(const platform::Value&)
{
    const auto groups = duplicateGroups();
    const std::size_t columns = numberOfColumns();
    const std::size_t g = m_selectedIndexPath ? (*m_selectedIndexPath)[0] : 0;
    const std::size_t p = m_selectedIndexPath ? (*m_selectedIndexPath)[1] : 0;
    std::optional<IndexPath> next = m_selectedIndexPath;
    if (g + columns < groups.size()) {
        const std::size_t count = groups[g + columns] ? groups[g + columns]->orderedPhotos().size() : 0;
        next = IndexPath{g + columns, std::min(p, count - 1)};
    }
    setSelectedIndexPath(next);
}

void VLDuplicateBrowserViewController::moveUp(const platform::Value&)
{
    const auto groups = duplicateGroups();
    const std::size_t columns = numberOfColumns();
    std::optional<IndexPath> next = m_selectedIndexPath;
    if (m_selectedIndexPath && (*m_selectedIndexPath)[0] >= columns) {
        const std::size_t g = (*m_selectedIndexPath)[0] - columns, p = (*m_selectedIndexPath)[1];
        if (g < groups.size()) {
            const std::size_t count = groups[g] ? groups[g]->orderedPhotos().size() : 0;
            next = IndexPath{g, std::min(p, count - 1)};
        }
    }
    setSelectedIndexPath(next);
}

// ---- zoom

void VLDuplicateBrowserViewController::setZoomValue(float zoomValue)
{
    VLDuplicateBrowserView* view = m_duplicateBrowserView.data();
    const platform::Range visible = view ? view->visibleRange() : platform::Range{};
    willChangeValueForKey(ZoomValueKey);
    m_zoomValue = zoomValue;
    didChangeValueForKey(ZoomValueKey);
    if (!view)
        return;
    const QPointer<VLDuplicateBrowserView> guard(view);
    view->softReloadWithCompletion([guard, visible] {
        if (guard && visible.length > 0)
            guard->scrollRectToVisible(guard->rectOfItemAtIndex(visible.location));
    });
    view->indexesOfLoadedViewControllers().forEach([&](std::size_t index) {
        if (const auto controller = view->viewControllerForItemAtIndex(index)) {
            auto& cell = static_cast<VLDuplicateGroupViewController&>(*controller);
            cell.updateViewSize();
            recalculateBorderForGroupViewController(cell, index);
        }
        return true;
    });
}

void VLDuplicateBrowserViewController::beginGestureWithEvent()
{
    m_magnifyCumulativeChange = 0;
    m_magnifyInitialZoomValue = m_zoomValue;
}

void VLDuplicateBrowserViewController::magnifyWithEvent(double magnification)
{
    m_magnifyCumulativeChange += magnification;
    setZoomValue(float(std::clamp(m_magnifyInitialZoomValue + m_magnifyCumulativeChange, 0.0, 1.0)));
}

void VLDuplicateBrowserViewController::endGestureWithEvent()
{
}

bool VLDuplicateBrowserViewController::handleNativeGesture(const QNativeGestureEvent& event)
{
    return platform::dispatchMagnifyGesture(*this, event);
}

// ---- filter, subtitles, status

void VLDuplicateBrowserViewController::setFilterPredicate(const platform::PredicatePtr& predicate)
{
    if (predicate == m_filterPredicate)
        return;
    VLPhoto* photo = m_selectedPhoto;
    const auto group = m_selectedDuplicateGroup;
    willChangeValueForKey(QStringLiteral("filterPredicate"));
    m_filterPredicate = predicate;
    m_dupeGroupsArrayController->setFilterPredicate(predicate);
    didChangeValueForKey(QStringLiteral("filterPredicate"));
    reloadGrid();
    selectPhoto(photo, group);
    const auto analysis = duplicateAnalysis();
    QString message;
    if (!analysis || analysis->duplicateGroups().empty())
        message = ZRLocalizedStringWithDefaultValue(
            QStringLiteral("VLDuplicateBrowserViewController.message.noDuplicateGroups"),
            QStringLiteral("No duplicate groups found"));
    else if (m_dupeGroupsArrayController->arrangedObjects().empty())
        message = ZRLocalizedStringWithDefaultValue(
            QStringLiteral("VLDuplicateBrowserViewController.message.noMatchingDuplicateGroups"),
            QStringLiteral("No duplicate groups match the selected filters"));
    if (VLDuplicateBrowserView* view = m_duplicateBrowserView.data())
        view->setMessage(message);
}

void VLDuplicateBrowserViewController::setGroupNoticeProvider(GroupNoticeProvider provider)
{
    m_groupNoticeProvider = std::move(provider);
    if (VLDuplicateBrowserView* view = m_duplicateBrowserView.data()) {
        for (const auto& controller : view->visibleViewControllers()) {
            auto& cell = static_cast<VLDuplicateGroupViewController&>(*controller);
            cell.setNoticeProvider(m_groupNoticeProvider);
            cell.cellView()->update();
        }
    }
}

void VLDuplicateBrowserViewController::setSubtitleKey(const QString& key)
{
    m_subtitleKey = key;
    if (VLDuplicateBrowserView* view = m_duplicateBrowserView.data()) {
        for (const auto& controller : view->visibleViewControllers())
            static_cast<VLDuplicateGroupViewController&>(*controller).duplicateGroupView()->setSubtitleKey(key);
    }
}

QString VLDuplicateBrowserViewController::statusMessage() const
{
    const long total = long(m_dupeGroupsArrayController->content().size());
    const long shown = long(m_dupeGroupsArrayController->arrangedObjects().size());
    if (!m_filterPredicate || shown == total) {
        if (total == 1)
            return ZRLocalizedStringWithDefaultValue(QStringLiteral("VLDuplicateBrowserViewController.statusMessage.allSingular"),
                                                     QStringLiteral("%ld duplicate group"), total);
        return ZRLocalizedStringWithDefaultValue(QStringLiteral("VLDuplicateBrowserViewController.statusMessage.allPlural"),
                                                 QStringLiteral("%ld duplicate groups"), total);
    }
    if (shown == 1)
        return ZRLocalizedStringWithDefaultValue(QStringLiteral("VLDuplicateBrowserViewController.statusMessage.matchSingular"),
                                                 QStringLiteral("%ld match in %ld duplicate groups"), shown, total);
    return ZRLocalizedStringWithDefaultValue(QStringLiteral("VLDuplicateBrowserViewController.statusMessage.matchPlural"),
                                             QStringLiteral("%ld matches in %ld duplicate groups"), shown, total);
}

bool VLDuplicateBrowserViewController::buildShowMenu(QMenu& menu)
{
    zr_removeAllItems(menu);
    QAction* none = platform::UserInterfaceItem::makeAction(
        ZRLocalizedStringWithDefaultValue(QStringLiteral("VLDuplicateBrowserViewController.showMenu.none"),
                                          QStringLiteral("None")),
        ChangeSubtitleAction, &menu);
    menu.addAction(none);
    menu.addSeparator();
    const auto subtitles = chooserSettings().find(QStringLiteral("subtitles"));
    if (subtitles != chooserSettings().end() && subtitles->second.isArray()) {
        for (const platform::Value& keyPath : subtitles->second.array()) {
            const QString key = keyPath.toString();
            QAction* entry = platform::UserInterfaceItem::makeAction(
                VLManagedObject::localizedNameForKey(VLPhoto::staticClass(), key), ChangeSubtitleAction, &menu);
            platform::UserInterfaceItem::of(entry).setRepresentedObject(platform::Value(key));
            menu.addAction(entry);
        }
    }
    return true;
}

// ---- permission and changes

bool VLDuplicateBrowserViewController::shouldAllowManualActionOfClass(const platform::Class& actionClass,
                                                                      platform::ErrorPtr* error)
{
    if (!m_selectedPhoto)
        return false;
    if (const auto answering = delegate())
        return answering->duplicateBrowserViewController(*this, actionClass, m_selectedPhoto, m_selectedDuplicateGroup,
                                                         error);
    return true;
}

bool VLDuplicateBrowserViewController::stateForActionClass(const platform::Class& actionClass) const
{
    return m_selectedDuplicateGroup && m_selectedPhoto &&
           m_selectedDuplicateGroup->duplicateActionOfClass(actionClass, m_selectedPhoto) != nullptr;
}

void VLDuplicateBrowserViewController::toggleActionOfClass(const platform::Class& actionClass)
{
    if (!m_selectedPhoto) {
        platform::beep();
        return;
    }
    if (const auto action = m_selectedDuplicateGroup ? m_selectedDuplicateGroup->duplicateActionOfClass(actionClass, m_selectedPhoto)
                                                     : nullptr)
        removeAction(action);
    else
        addActionOfClass(actionClass, m_selectedDuplicateGroup, m_selectedPhoto);
}

void VLDuplicateBrowserViewController::addActionOfClass(const platform::Class& actionClass,
                                                        const std::shared_ptr<VLDuplicateGroup>& group, VLPhoto* photo)
{
    const auto action = std::dynamic_pointer_cast<VLDuplicateAction>(actionClass.createInstance());
    if (!action || !isCurrentGroupOfPhoto(group, photo))
        return;
    group->addDuplicateAction(action, photo);
    if (auto recorder = prepareUndoWithTargetKey(QStringLiteral("self")))
        recorder->send(QStringLiteral("removeActionOfClass:fromGroup:photo:"),
                       {platform::Value(actionClass.name()), platform::Value(group), platform::Value::fromObject(photo)});
    if (const auto analysis = duplicateAnalysis())
        analysis->setHasManualChanges(true);
    if (VLDuplicateBrowserView* view = m_duplicateBrowserView.data())
        view->viewport()->update();
    if (const auto cell = selectedDuplicateGroupViewController()) {
        cell->duplicateGroupView()->update();
        cell->cellView()->update();
    }
}

void VLDuplicateBrowserViewController::removeActionOfClass(const platform::Class& actionClass,
                                                           const std::shared_ptr<VLDuplicateGroup>& group, VLPhoto* photo)
{
    if (!isCurrentGroupOfPhoto(group, photo))
        return;
    std::shared_ptr<VLDuplicateAction> found;
    for (const auto& action : group->duplicateActions()) {
        if (&action->objectClass() == &actionClass && action->photo() == photo) {
            found = action;
            break;
        }
    }
    // Nothing to remove (an undo after the analysis was replaced): nothing changes.
    if (!found)
        return;
    if (auto recorder = prepareUndoWithTargetKey(QStringLiteral("self")))
        recorder->send(QStringLiteral("addActionOfClass:toDuplicateGroup:photo:"),
                       {platform::Value(actionClass.name()), platform::Value(group), platform::Value::fromObject(photo)});
    group->removeDuplicateAction(found);
    if (const auto analysis = duplicateAnalysis())
        analysis->setHasManualChanges(true);
    if (VLDuplicateBrowserView* view = m_duplicateBrowserView.data())
        view->viewport()->update();
    if (const auto cell = selectedDuplicateGroupViewController()) {
        cell->duplicateGroupView()->update();
        cell->cellView()->update();
    }
}

bool VLDuplicateBrowserViewController::isCurrentGroupOfPhoto(const std::shared_ptr<VLDuplicateGroup>& group,
                                                             VLPhoto* photo) const
{
    // An undo recorded before the analysis was replaced names a group that is
    // no longer shown: it must change neither that group nor the new analysis.
    const auto analysis = duplicateAnalysis();
    return group && photo && analysis && analysis->duplicateGroupForPhoto(photo) == group;
}

void VLDuplicateBrowserViewController::removeAction(const std::shared_ptr<VLDuplicateAction>& action)
{
    if (action)
        removeActionOfClass(action->objectClass(), action->duplicateGroup(), action->photo());
}

void VLDuplicateBrowserViewController::undoAddAction(const platform::Value& className, const platform::Value& group,
                                                     const platform::Value& photo)
{
    if (const platform::Class* cls = platform::Class::named(className.toString()))
        addActionOfClass(*cls, group.objectAs<VLDuplicateGroup>(), dynamic_cast<VLPhoto*>(photo.object().get()));
}

void VLDuplicateBrowserViewController::undoRemoveAction(const platform::Value& className, const platform::Value& group,
                                                        const platform::Value& photo)
{
    if (const platform::Class* cls = platform::Class::named(className.toString()))
        removeActionOfClass(*cls, group.objectAs<VLDuplicateGroup>(), dynamic_cast<VLPhoto*>(photo.object().get()));
}

void VLDuplicateBrowserViewController::displayError(const platform::ErrorPtr& error)
{
    if (error)
        zr_presentError(error, {});
}

void VLDuplicateBrowserViewController::letterCommand(const platform::Class& actionClass)
{
    platform::ErrorPtr error;
    if (shouldAllowManualActionOfClass(actionClass, &error))
        toggleActionOfClass(actionClass);
    else
        displayError(error);
}

bool VLDuplicateBrowserViewController::validateLetterCommand(const platform::Class& actionClass,
                                                             platform::UserInterfaceItem* item)
{
    if (item)
        item->setState(stateForActionClass(actionClass));
    return shouldAllowManualActionOfClass(actionClass, nullptr);
}

void VLDuplicateBrowserViewController::assignKeyword(const platform::Value&) { letterCommand(VLAssignKeywordAction::staticClass()); }
void VLDuplicateBrowserViewController::moveToTrash(const platform::Value&) { letterCommand(VLTrashAction::staticClass()); }
void VLDuplicateBrowserViewController::flagPhoto(const platform::Value&) { letterCommand(VLFlagAction::staticClass()); }
void VLDuplicateBrowserViewController::hidePhoto(const platform::Value&) { letterCommand(VLHideAction::staticClass()); }
void VLDuplicateBrowserViewController::addPhotoToDuplicatesAlbum(const platform::Value&)
{
    letterCommand(VLAddToAlbumAction::staticClass());
}

bool VLDuplicateBrowserViewController::validate_assignKeyword(platform::UserInterfaceItem* item)
{
    return validateLetterCommand(VLAssignKeywordAction::staticClass(), item);
}
bool VLDuplicateBrowserViewController::validate_moveToTrash(platform::UserInterfaceItem* item)
{
    return validateLetterCommand(VLTrashAction::staticClass(), item);
}
bool VLDuplicateBrowserViewController::validate_flagPhoto(platform::UserInterfaceItem* item)
{
    return validateLetterCommand(VLFlagAction::staticClass(), item);
}
bool VLDuplicateBrowserViewController::validate_hidePhoto(platform::UserInterfaceItem* item)
{
    return validateLetterCommand(VLHideAction::staticClass(), item);
}
bool VLDuplicateBrowserViewController::validate_addPhotoToDuplicatesAlbum(platform::UserInterfaceItem* item)
{
    return validateLetterCommand(VLAddToAlbumAction::staticClass(), item);
}
bool VLDuplicateBrowserViewController::validate_insertNewline(platform::UserInterfaceItem* item)
{
    return validateLetterCommand(VLMarkPhotoDuplicateAction::staticClass(), item);
}

void VLDuplicateBrowserViewController::insertNewline(const platform::Value&)
{
    const platform::Class& mark = VLMarkPhotoDuplicateAction::staticClass();
    platform::ErrorPtr error;
    if (!shouldAllowManualActionOfClass(mark, &error)) {
        displayError(error);
        return;
    }
    if (m_selectedDuplicateGroup) {
        for (const auto& action : m_selectedDuplicateGroup->duplicateActions()) {
            if (action->isKindOfClass(mark))
                removeAction(action);
        }
    }
    toggleActionOfClass(mark);
}

bool VLDuplicateBrowserViewController::validate_deleteBackward(platform::UserInterfaceItem*)
{
    if (!m_selectedPhoto || !m_selectedDuplicateGroup)
        return false;
    const auto actions = m_selectedDuplicateGroup->duplicateActionsForPhoto(m_selectedPhoto);
    return std::any_of(actions.begin(), actions.end(), [](const auto& action) {
        return !action->isKindOfClass(VLMarkPhotoDuplicateAction::staticClass());
    });
}

void VLDuplicateBrowserViewController::deleteBackward(const platform::Value&)
{
    if (!m_selectedPhoto) {
        platform::beep();
        return;
    }
    if (!m_selectedDuplicateGroup)
        return;
    for (const auto& action : m_selectedDuplicateGroup->duplicateActions()) {
        if (action->photo() == m_selectedPhoto && !action->isKindOfClass(VLMarkPhotoDuplicateAction::staticClass()))
            removeAction(action);
    }
}

void VLDuplicateBrowserViewController::insertSpace(const platform::Value&)
{
    platform::PreviewPanel& panel = previewPanel();
    if (panel.isVisible())
        panel.orderOut();
    else
        panel.orderFront(std::shared_ptr<platform::PreviewPanelController>(
            shared_from_this(), static_cast<platform::PreviewPanelController*>(this)));
}

bool VLDuplicateBrowserViewController::validate_showFile(platform::UserInterfaceItem*)
{
    return m_selectedPhoto && !existingPath(m_selectedPhoto->image()).isEmpty();
}

void VLDuplicateBrowserViewController::showFile(const platform::Value&)
{
    const QString path = m_selectedPhoto ? existingPath(m_selectedPhoto->image()) : QString();
    if (!path.isEmpty())
        revealFileInFileViewer(path);
}

bool VLDuplicateBrowserViewController::validate_showOriginalFile(platform::UserInterfaceItem*)
{
    return m_selectedPhoto && !existingPath(m_selectedPhoto->originalImage()).isEmpty();
}

void VLDuplicateBrowserViewController::showOriginalFile(const platform::Value&)
{
    const QString path = m_selectedPhoto ? existingPath(m_selectedPhoto->originalImage()) : QString();
    if (!path.isEmpty())
        revealFileInFileViewer(path);
}

void VLDuplicateBrowserViewController::revealFileInFileViewer(const QString& path)
{
    platform::ErrorPtr error;
    if (!platform::selectFileInFileViewer(path, &error) && error)
        qCWarning(lcVLDuplicateRules) << "The file cannot be shown:" << error->localizedDescription();
}

bool VLDuplicateBrowserViewController::validateMenuItem(platform::UserInterfaceItem* item)
{
    if (!item)
        return false;
    const QString selector = QStringLiteral("validate_%1").arg(item->action());
    if (!objectClass().instancesRespondToSelector(selector))
        return false;
    return objectClass().performSelector(*this, selector, {platform::Value::fromObject(item)}).toBool();
}

// ---- keys, menus, mouse

bool VLDuplicateBrowserViewController::keyDown(const QKeyEvent& event)
{
    return m_keyBindingManager->handleKeyEvent(event, *this, platform::Value());
}

std::unique_ptr<QMenu> VLDuplicateBrowserViewController::menuForEvent(QMouseEvent* event)
{
    VLDuplicateBrowserView* view = m_duplicateBrowserView.data();
    return view ? view->menuForEvent(event) : nullptr;
}

void VLDuplicateBrowserViewController::mouseDown(QMouseEvent* event)
{
    QWidget* paneView = view();
    VLDuplicateBrowserView* browser = m_duplicateBrowserView.data();
    if (!paneView || !browser)
        return;
    const QPointF point = browser->viewport()->mapTo(paneView, event->position());
    if (event->type() == QEvent::MouseButtonDblClick) {
        if (indexPathForPoint(point) && photoForIndexPath(indexPathForPoint(point)))
            previewPanel().orderFront(std::shared_ptr<platform::PreviewPanelController>(
                shared_from_this(), static_cast<platform::PreviewPanelController*>(this)));
        return;
    }
    if (event->modifiers() & Qt::MetaModifier) {
        // A Control-click is a right click.
        browser->rightMouseDown(event);
        return;
    }
    changeSelectionWithPoint(point);
}

void VLDuplicateBrowserViewController::mouseDragged(QMouseEvent* event)
{
    QWidget* paneView = view();
    VLDuplicateBrowserView* browser = m_duplicateBrowserView.data();
    if (paneView && browser)
        changeSelectionWithPoint(browser->viewport()->mapTo(paneView, event->position()));
}

bool VLDuplicateBrowserViewController::eventFilter(QObject* watched, QEvent* event)
{
    VLDuplicateBrowserView* browser = m_duplicateBrowserView.data();
    if (!browser)
        return false;
    if (watched == browser && event->type() == QEvent::KeyPress)
        return keyDown(static_cast<QKeyEvent&>(*event));
    if (watched != browser->viewport())
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton)
            return false;
        mouseDown(mouse);
        return true;
    }
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (!(mouse->buttons() & Qt::LeftButton))
            return false;
        mouseDragged(mouse);
        return true;
    }
    case QEvent::NativeGesture:
        return handleNativeGesture(static_cast<QNativeGestureEvent&>(*event));
    default:
        return false;
    }
}

// ---- preview panel

platform::PreviewPanel& VLDuplicateBrowserViewController::previewPanel() const
{
    return m_previewPanel ? *m_previewPanel : platform::PreviewPanel::sharedPreviewPanel();
}

bool VLDuplicateBrowserViewController::acceptsPreviewPanelControl(platform::PreviewPanel&)
{
    return true;
}

void VLDuplicateBrowserViewController::beginPreviewPanelControl(platform::PreviewPanel& panel)
{
    const auto self = shared_from_this();
    panel.setDataSource(std::shared_ptr<platform::PreviewPanelDataSource>(self, static_cast<platform::PreviewPanelDataSource*>(this)));
    panel.setDelegate(std::shared_ptr<platform::PreviewPanelDelegate>(self, static_cast<platform::PreviewPanelDelegate*>(this)));
}

void VLDuplicateBrowserViewController::endPreviewPanelControl(platform::PreviewPanel&)
{
}

std::size_t VLDuplicateBrowserViewController::numberOfPreviewItemsInPreviewPanel(platform::PreviewPanel&)
{
    return 1;
}

std::shared_ptr<const platform::PreviewItem>
VLDuplicateBrowserViewController::previewPanelPreviewItemAtIndex(platform::PreviewPanel&, std::size_t)
{
    return std::make_shared<PhotoPreviewItem>(m_selectedPhoto);
}

QRectF VLDuplicateBrowserViewController::previewPanelSourceFrameOnScreenForPreviewItem(platform::PreviewPanel&,
                                                                                       const platform::PreviewItem&)
{
    const auto cell = selectedDuplicateGroupViewController();
    if (!cell || !m_selectedIndexPath)
        return QRectF();
    VLDuplicateGroupView* row = cell->duplicateGroupView();
    const QRectF rect = vlFlippedRect(row->rectForPhotoAtIndex((*m_selectedIndexPath)[1]), row->height());
    return QRectF(row->mapToGlobal(rect.topLeft()), rect.size());
}
