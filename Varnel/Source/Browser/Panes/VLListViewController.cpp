#include "Varnel/Source/Browser/Panes/VLListViewController.h"

#include "Varnel/Source/Browser/VLBrowserLogging.h"
#include "Varnel/Source/Browser/Panes/VLImageListArrayController.h"
#include "Varnel/Source/Browser/Panes/VLImageListTableView.h"
#include "Varnel/Source/Browser/Panes/VLImageViewModeDataSource.h"
#include "Varnel/Source/Browser/VLThumbnailCache.h"
#include "Varnel/Source/VLManagedObject/VLPhoto.h"

#include "ZRAppKit/ViewControllers/ZRFormRegistry.h"
#include "ZRAppKit/ColumnConfiguration.h"
#include "ZRFoundation/ZRSortDescriptorInfoDictionaryAdditions.h"
#include "ZRFoundation/ZRLocalizedString.h"
#include "ZRFoundation/ZRObservationManager.h"

#include "Platform/Foundation/Class.h"
#include "Platform/Foundation/Comparator.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Formatter.h"
#include "Platform/Foundation/IndexSet.h"
#include "Platform/Foundation/KeyValueCoding.h"
#include "Platform/Foundation/MainQueue.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/UI/Cell.h"
#include "Platform/UI/CellItemDelegate.h"
#include "Platform/UI/ImageCell.h"
#include "Platform/UI/TableViewColumn.h"
#include "Platform/UI/TextFieldCell.h"
#include "Platform/UI/UserInterfaceItem.h"

#include <QtCore/QItemSelection>
#include <QtCore/QItemSelectionModel>
#include <QtCore/QMimeData>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QMenu>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QTableView>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <map>

namespace vllistviewcontroller {

const QString ManualSortKey = QStringLiteral("VLContentManualSortKey");
const QString StandardCompare = QStringLiteral("varnStandardCompare:");
const QString ImageColumn = QStringLiteral("image");
const QString NameColumn = QStringLiteral("name");
const QString DisplayNameKey = QStringLiteral("displayName");
const QString LibraryColumn = QStringLiteral("library");
const QString IDKey = QStringLiteral("id");
const QString ShowObjectIDsKey = QStringLiteral("showObjectIDs");
const QString ColumnConfigurationKey = QStringLiteral("columnConfiguration");
const QString ZoomValueKey = QStringLiteral("zoomValue");
const QString PhotoSortDescriptorKey = QStringLiteral("photoSortDescriptor");
const QString ScrollPositionKey = QStringLiteral("scrollPosition");
const QString IdentifierKey = QStringLiteral("identifier");
const QString WidthKey = QStringLiteral("width");
const QString HiddenKey = QStringLiteral("hidden");

platform::SortDescriptor standardDescriptor(const QString& key, bool ascending = true)
{
    return platform::SortDescriptor(key, ascending, StandardCompare);
}

bool showObjectIDs()
{
    return platform::UserDefaults::standardUserDefaults()->boolForKey(ShowObjectIDsKey);
}

// The columns of the form "ListView": identifier, the photo key path the
// column shows and sorts by, width and whether it starts hidden. The image
// column sorts by the data source's own order.
struct ColumnRow {
    const char* identifier;
    const char* keyPath;
    double width;
    bool hidden;
};

constexpr ColumnRow Columns[] = {
    {"image", "VLContentManualSortKey", 17, false},
    {"displayName", "displayName", 200, false},
    {"date", "date", 150, false},
    {"rating", "rating", 80, false},
    {"fileSize", "fileSize", 100, false},
    {"name", "name", 160, true},
    {"keywordsString", "keywordsString", 160, true},
    {"comment", "comment", 200, true},
    {"eventName", "eventName", 140, true},
    {"localizedKindString", "localizedKindString", 100, true},
    {"library", "libraryName", 140, true},
    {"id", "id", 60, true},
};

QString columnKeyPath(const platform::TableViewColumn& column)
{
    const auto& prototype = column.sortDescriptorPrototype();
    return prototype ? prototype->key() : QString();
}

VLPhoto* photoOf(const platform::Value& value)
{
    return value.objectAs<VLPhoto>().get();
}

platform::ValueArray valuesOf(const std::vector<VLPhoto*>& photos)
{
    platform::ValueArray values;
    values.reserve(photos.size());
    for (VLPhoto* photo : photos) {
        if (photo)
            values.push_back(platform::Value::fromObject(photo));
    }
    return values;
}

std::vector<VLPhoto*> photosOf(const platform::ValueArray& values)
{
    std::vector<VLPhoto*> photos;
    photos.reserve(values.size());
    for (const platform::Value& value : values) {
        if (VLPhoto* photo = photoOf(value))
            photos.push_back(photo);
    }
    return photos;
}

} // namespace vllistviewcontroller

// The form "ListView", built in code: the table (a platform table, which is
// not a widget a designer form can hold) with its columns, filling the view.
struct VLListViewForm {
    std::unique_ptr<VLImageListTableView> imageListTableView;

    void setupUi(QWidget* view)
    {
        imageListTableView = std::make_unique<VLImageListTableView>();
        VLImageListTableView& table = *imageListTableView;
        auto* layout = new QVBoxLayout(view);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        layout->addWidget(table.view());
        for (const vllistviewcontroller::ColumnRow& row : vllistviewcontroller::Columns) {
            const QString identifier = QString::fromLatin1(row.identifier);
            const QString keyPath = QString::fromLatin1(row.keyPath);
            auto column = std::make_shared<platform::TableViewColumn>(identifier);
            column->setTitle(identifier == vllistviewcontroller::ImageColumn
                                 ? QString()
                                 : VLManagedObject::localizedNameForKey(VLPhoto::staticClass(), keyPath));
            column->setWidth(row.width);
            column->setHidden(row.hidden);
            column->setSortDescriptorPrototype(vllistviewcontroller::standardDescriptor(keyPath));
            std::shared_ptr<platform::Cell> cell;
            if (identifier == vllistviewcontroller::ImageColumn) {
                column->setHeaderToolTip(ZRLocalizedStringWithDefaultValue(
                    QStringLiteral("VLListViewController.imageColumn.headerToolTip"), QStringLiteral("Thumbnail")));
                auto imageCell = std::make_shared<platform::ImageCell>();
                imageCell->setImageScaling(platform::ImageCell::ImageScaleProportionallyUpOrDown);
                cell = imageCell;
                column->setMinWidth(VLListViewController::MinimumRowHeight);
            } else {
                cell = std::make_shared<platform::TextFieldCell>();
            }
            column->setDataCell(table.makeDataCell(cell, *column));
            table.addTableColumn(column);
        }
        table.setTypeSelectColumnIdentifier(vllistviewcontroller::DisplayNameKey);
        table.view()->setAccessibleName(ZRLocalizedStringWithDefaultValue(
            QStringLiteral("VLListViewController.tableView.accessibleName"), QStringLiteral("Photos")));
    }
};
ZR_REGISTER_FORM("ListView", VLListViewForm);

VLListViewController::PreviewItem::PreviewItem(VLPhoto* p) : photo(p)
{
    if (photo) {
        previewItemURL = photo->previewItemURL();
        previewItemTitle = photo->previewItemTitle();
    }
}

VLListViewController::PreviewItem::~PreviewItem() = default;

const platform::Class& VLListViewController::staticClass()
{
    using C = VLListViewController;
    static const platform::Class cls(
        platform::ClassBuilder<C>(QStringLiteral("VLListViewController"))
            .attribute<&C::columnConfigurationValue, &C::setColumnConfiguration>(QStringLiteral("columnConfiguration"))
            .attribute<&C::photoSortDescriptorInfo, &C::setPhotoSortDescriptorInfo>(QStringLiteral("photoSortDescriptor"))
            .manualNotification(QStringLiteral("columnConfiguration"))
            .manualNotification(QStringLiteral("photoSortDescriptor"))
            .method<&C::validate_showSubmenuAction>(QStringLiteral("validate_showSubmenuAction:"))
            .method<&C::showSubmenuAction>(QStringLiteral("showSubmenuAction:"))
            .method<&C::showPreviewPanel>(QStringLiteral("showPreviewPanel:"))
            .method<&C::insertSpace>(QStringLiteral("insertSpace:")));
    return cls;
}
PLATFORM_REGISTER_CLASS(VLListViewController);

VLListViewController::VLListViewController(const std::shared_ptr<ZRWindowController>& windowController)
    : VLImageViewModeController(windowController)
    , m_photosArrayController(std::make_shared<VLImageListArrayController>())
    , m_thumbnailCache(VLThumbnailCache::create())
{
    // A search or a reload never picks photos the user did not select.
    m_photosArrayController->setAvoidsEmptySelection(false);
    m_photosArrayController->setSelectsInsertedObjects(false);
    VLImageViewModeController::setZoomValue(0.0f);
    VLImageViewModeController::setPhotoSortDescriptor(
        vllistviewcontroller::standardDescriptor(vllistviewcontroller::DisplayNameKey));
    m_photosArrayController->setSortDescriptors({*photoSortDescriptor()});
}

VLListViewController::~VLListViewController()
{
    // The observations go first: the array controller they watch is a
    // member, gone before the base would remove them.
    observationManager().removeAllObservers();
    // No cell reload may follow once the list is gone.
    if (m_thumbnailCache)
        m_thumbnailCache->cancelPendingCaching();
    if (VLImageListTableView* table = m_imageListTableView.data()) {
        table->setDelegate(nullptr);
        // A table whose widget is gone draws nothing more (and reloading it
        // would reach for the widget).
        if (table->view())
            table->setDataSource({}, {});
    }
}

QString VLListViewController::viewNibName() const
{
    return QStringLiteral("ListView");
}

VLImageListTableView* VLListViewController::imageListTableView() const
{
    return m_imageListTableView.data();
}

VLImageListTableView* VLListViewController::liveTableView() const
{
    // The table's widget sits in the pane's widgets, which a closing window
    // may delete while this controller lives on: the columns stay readable,
    // but nothing may reach the widget then.
    VLImageListTableView* table = m_imageListTableView.data();
    return table && table->view() ? table : nullptr;
}

void VLListViewController::setThumbnailCache(const std::shared_ptr<VLThumbnailCache>& cache)
{
    if (m_thumbnailCache && m_thumbnailCache != cache)
        m_thumbnailCache->cancelPendingCaching();
    m_thumbnailCache = cache;
}

// ---- loading

void VLListViewController::zr_viewDidLoad()
{
    VLImageViewModeController::zr_viewDidLoad();
    auto* form = this->form<VLListViewForm>();
    m_imageListTableView = form ? form->imageListTableView.get() : nullptr;
    VLImageListTableView* table = m_imageListTableView.data();
    if (!table)
        return;
    table->setDelegate(static_cast<VLListTableViewDelegate*>(this));
    const std::weak_ptr<platform::Object> weakSelf = weak_from_this();
    table->setDataSource(
        [weakSelf]() -> int {
            const auto self = std::static_pointer_cast<VLListViewController>(weakSelf.lock());
            return self ? int(self->m_photosArrayController->arrangedObjects().size()) : 0;
        },
        [weakSelf](int row, const platform::TableViewColumn& column) -> platform::Value {
            const auto self = std::static_pointer_cast<VLListViewController>(weakSelf.lock());
            const QString keyPath = vllistviewcontroller::columnKeyPath(column);
            if (!self || row < 0 || column.identifier() == vllistviewcontroller::ImageColumn || keyPath.isEmpty())
                return platform::Value();
            const platform::ValueArray& arranged = self->m_photosArrayController->arrangedObjects();
            if (std::size_t(row) >= arranged.size())
                return platform::Value();
            try {
                return platform::valueForKeyPath(arranged[std::size_t(row)], keyPath);
            } catch (const std::exception&) {
                return platform::Value();  // a key the photo lacks shows nothing
            }
        });
    initializeHeaderColumnChooser(*table);
    // Each column's cell formats its values as the photo key's formatter does.
    for (const auto& column : table->tableColumns()) {
        const auto* painter = dynamic_cast<const platform::CellItemDelegate*>(column->dataCell());
        if (painter && painter->cell())
            painter->cell()->setFormatter(
                VLManagedObject::formatterForKey(VLPhoto::staticClass(), vllistviewcontroller::columnKeyPath(*column)));
    }
    if (const auto descriptor = photoSortDescriptor())
        m_photosArrayController->setSortDescriptors({*descriptor});
    refreshSortIndicator();
    refreshImageListRowHeight();
    table->reloadData();
}

void VLListViewController::setupObservations()
{
    VLImageViewModeController::setupObservations();
    ZRObservationManager& observations = observationManager();
    const auto weakSelf = weak_from_this();
    const auto with = [weakSelf](auto step) {
        return [weakSelf, step](platform::Object&, const platform::KeyValueChange&) {
            if (const auto self = std::static_pointer_cast<VLListViewController>(weakSelf.lock()))
                step(*self);
        };
    };
    platform::ArrayController* arrays = m_photosArrayController.get();
    observations.addObserverOfObject(arrays, QStringLiteral("arrangedObjects"),
                                     with([](VLListViewController& self) { self.arrangementDidChange(); }));
    observations.addObserverOfObject(arrays, QStringLiteral("selectedObjects"),
                                     with([](VLListViewController& self) { self.selectionDidChange(); }));
    observations.addObserverOfObject(arrays, QStringLiteral("filterPredicate"),
                                     with([](VLListViewController& self) { self.refreshTableViewMessage(); }));
    observations.addObserverOfObject(arrays, QStringLiteral("content"), with([](VLListViewController& self) {
                                         if (self.m_thumbnailCache)
                                             self.m_thumbnailCache->clearCache();
                                     }));
    observations.addObserverOfObject(arrays, QStringLiteral("sortDescriptors"),
                                     with([](VLListViewController& self) { self.sortDescriptorsDidChange(); }));
    // The "library" column is offered only in multi-library mode.
    observations.addObserverOfObject(this, QStringLiteral("multiLibraryMode"), with([](VLListViewController& self) {
                                         if (VLImageListTableView* table = self.liveTableView())
                                             initializeColumnChooser(*table);
                                     }));
    if (VLImageListTableView* table = m_imageListTableView.data()) {
        for (const auto& column : table->tableColumns()) {
            platform::TableViewColumn* raw = column.get();
            observations.addObserverOfObject(raw, vllistviewcontroller::HiddenKey,
                                             with([raw](VLListViewController& self) { self.columnHiddenDidChange(*raw); }));
        }
    }
}

// ---- message and row height

void VLListViewController::refreshTableViewMessage()
{
    VLImageListTableView* table = liveTableView();
    if (!table)
        return;
    const bool noMatches = dataSource() && m_photosArrayController->arrangedObjects().empty() && filterPredicate();
    table->setMessage(noMatches ? ZRLocalizedStringWithDefaultValue(
                                      QStringLiteral("VLListViewController.noPhotosFoundMessage"),
                                      QStringLiteral("Search found no photos"))
                                : QString());
}

double VLListViewController::rowHeight() const
{
    // A stored zoom outside 0 to 1 (or not a number) cannot make rows
    // vanish or grow without bound.
    const double zoom = std::isfinite(zoomValue()) ? std::clamp(double(zoomValue()), 0.0, 1.0) : 0.0;
    return MinimumRowHeight + RowHeightRange * zoom;
}

void VLListViewController::refreshImageListRowHeight()
{
    VLImageListTableView* table = liveTableView();
    if (!table)
        return;
    auto* view = static_cast<QTableView*>(table->view());
    const int rows = view->model() ? view->model()->rowCount() : 0;
    const int topRow = table->rowAtPoint(QPoint(0, 0));
    const int height = int(std::lround(rowHeight()));
    view->verticalHeader()->setDefaultSectionSize(height);
    if (platform::TableViewColumn* image = table->tableColumnWithIdentifier(vllistviewcontroller::ImageColumn))
        image->setWidth(height);
    // The scroll range follows the new heights before the top row is placed.
    QMetaObject::invokeMethod(view, "updateGeometries", Qt::DirectConnection);
    if (topRow >= 0 && topRow < rows)
        view->verticalScrollBar()->setValue(view->verticalHeader()->sectionPosition(topRow));
    table->noteHeightOfRowsWithIndexesChanged(platform::IndexSet::withRange(0, std::size_t(std::max(rows, 0))));
}

// ---- view mode

void VLListViewController::reloadData()
{
    VLImageViewModeController::reloadData();
    // The array controller's content follows the photos.
    m_photosArrayController->setContent(vllistviewcontroller::valuesOf(photos()));
    refreshTableViewMessage();
}

void VLListViewController::setFilterPredicate(const platform::PredicatePtr& predicate)
{
    VLImageViewModeController::setFilterPredicate(predicate);
    // The array controller's filter follows the view mode's.
    m_photosArrayController->setFilterPredicate(predicate);
}

void VLListViewController::setZoomValue(float zoomValue)
{
    VLImageViewModeController::setZoomValue(zoomValue);
    refreshImageListRowHeight();
}

std::vector<VLPhoto*> VLListViewController::selectedPhotos() const
{
    return vllistviewcontroller::photosOf(m_photosArrayController->selectedObjects());
}

void VLListViewController::setSelectedPhotos(const std::vector<VLPhoto*>& photos)
{
    m_photosArrayController->setSelectedObjects(vllistviewcontroller::valuesOf(photos));
    const std::size_t first = m_photosArrayController->selectionIndex();
    VLImageListTableView* table = liveTableView();
    if (table && !photos.empty() && first != platform::IndexSet::NotFound) {
        QAbstractItemView* view = table->view();
        view->scrollTo(view->model()->index(int(first), 0));
    }
}

std::vector<VLPhoto*> VLListViewController::clickedPhotos() const
{
    VLImageListTableView* table = m_imageListTableView.data();
    const int clicked = table ? table->clickedRow() : -1;
    if (clicked < 0 || m_photosArrayController->selectionIndexes().contains(std::size_t(clicked)))
        return selectedPhotos();
    VLPhoto* photo = arrangedPhotoAtRow(std::size_t(clicked));
    return photo ? std::vector<VLPhoto*>{photo} : std::vector<VLPhoto*>{};
}

std::vector<VLPhoto*> VLListViewController::filteredPhotos() const
{
    return vllistviewcontroller::photosOf(m_photosArrayController->arrangedObjects());
}

VLPhoto* VLListViewController::arrangedPhotoAtRow(std::size_t row) const
{
    const platform::ValueArray& arranged = m_photosArrayController->arrangedObjects();
    return row < arranged.size() ? vllistviewcontroller::photoOf(arranged[row]) : nullptr;
}

bool VLListViewController::imageViewIsFirstResponder() const
{
    VLImageListTableView* table = liveTableView();
    return table && table->view()->window()->focusWidget() == table->view();
}

void VLListViewController::makeImageViewFirstResponder()
{
    if (VLImageListTableView* table = liveTableView())
        table->view()->setFocus(Qt::OtherFocusReason);
}

void VLListViewController::arrangementDidChange()
{
    willChangeValueForKey(QStringLiteral("filteredPhotos"));
    if (VLImageListTableView* table = liveTableView()) {
        // The view drops its selection with its rows: the array
        // controller's stands and is shown again.
        m_pushingSelection = true;
        table->reloadData();
        m_pushingSelection = false;
        pushSelectionToTable();
    }
    didChangeValueForKey(QStringLiteral("filteredPhotos"));
    refreshTableViewMessage();
}

void VLListViewController::selectionDidChange()
{
    willChangeValueForKey(QStringLiteral("selectedPhotos"));
    pushSelectionToTable();
    didChangeValueForKey(QStringLiteral("selectedPhotos"));
}

void VLListViewController::pushSelectionToTable()
{
    VLImageListTableView* table = liveTableView();
    QItemSelectionModel* selectionModel = table ? table->view()->selectionModel() : nullptr;
    if (!selectionModel || m_pushingSelection)
        return;
    const QAbstractItemModel* model = table->view()->model();
    const int lastColumn = model->columnCount() - 1;
    QItemSelection selection;
    const platform::IndexSet selected = m_photosArrayController->selectionIndexes();
    if (lastColumn >= 0) {
        for (const auto& range : selected.ranges()) {
            const int first = int(range.location);
            const int last = int(std::min<std::size_t>(range.location + range.length, std::size_t(model->rowCount()))) - 1;
            if (first <= last)
                selection.select(model->index(first, 0), model->index(last, lastColumn));
        }
    }
    m_pushingSelection = true;
    selectionModel->select(selection, QItemSelectionModel::ClearAndSelect);
    // The keyboard moves on from the first selected row, in a shown column:
    // from a hidden one the first arrow would only move into a shown column.
    if (!selection.isEmpty()) {
        const QHeaderView* header = table->headerView();
        int column = selectionModel->currentIndex().isValid() ? selectionModel->currentIndex().column() : 0;
        for (int visual = 0; header && header->isSectionHidden(column) && visual < header->count(); ++visual)
            column = header->logicalIndex(visual);
        selectionModel->setCurrentIndex(model->index(selection.first().top(), column), QItemSelectionModel::NoUpdate);
    }
    m_pushingSelection = false;
}

void VLListViewController::tableViewSelectionDidChange(VLImageListTableView& table)
{
    if (!m_pushingSelection) {
        std::vector<std::size_t> rows;
        for (const QModelIndex& index : table.view()->selectionModel()->selectedRows())
            rows.push_back(std::size_t(index.row()));
        std::sort(rows.begin(), rows.end());
        m_pushingSelection = true;
        m_photosArrayController->setSelectionIndexes(platform::IndexSet::fromVector(rows));
        m_pushingSelection = false;
    }
    if (controlsVisiblePreviewPanel())
        previewPanel().reloadData();
}

// ---- sorting

bool VLListViewController::isSortedManually() const
{
    const auto descriptor = photoSortDescriptor();
    return descriptor && descriptor->key() == vllistviewcontroller::ManualSortKey;
}

QStringList VLListViewController::availableSortKeys() const
{
    VLImageListTableView* table = m_imageListTableView.data();
    if (!table)
        return {};
    std::vector<const platform::TableViewColumn*> shown;
    for (const auto& column : table->tableColumns()) {
        if (!column->isHidden() && column->sortDescriptorPrototype())
            shown.push_back(column.get());
    }
    std::stable_sort(shown.begin(), shown.end(), [](const auto* a, const auto* b) {
        return platform::localizedStandardCompare(a->title(), b->title()) == platform::ComparisonResult::OrderedAscending;
    });
    QStringList keys;
    for (const auto* column : shown)
        keys << column->sortDescriptorPrototype()->key();
    return keys;
}

QString VLListViewController::localizedTitleForKey(const QString& key) const
{
    if (key == vllistviewcontroller::ManualSortKey)
        return ZRLocalizedStringWithDefaultValue(QStringLiteral("VLListViewController.manualSortMenuTitle"),
                                                 QStringLiteral("Manual"));
    return VLManagedObject::localizedNameForKey(VLPhoto::staticClass(), key);
}

void VLListViewController::setPhotoSortDescriptor(const std::optional<platform::SortDescriptor>& descriptor)
{
    if (!descriptor || descriptor == photoSortDescriptor())
        return;
    platform::SortDescriptors chain = m_photosArrayController->sortDescriptors();
    std::erase_if(chain, [&](const platform::SortDescriptor& d) { return d.key() == descriptor->key(); });
    chain.insert(chain.begin(), *descriptor);
    const auto hasKey = [&](const QString& key) {
        return std::any_of(chain.begin(), chain.end(), [&](const auto& d) { return d.key() == key; });
    };
    if (!hasKey(vllistviewcontroller::DisplayNameKey))
        chain.push_back(vllistviewcontroller::standardDescriptor(vllistviewcontroller::DisplayNameKey));
    if (!hasKey(vllistviewcontroller::IDKey))
        chain.push_back(vllistviewcontroller::standardDescriptor(vllistviewcontroller::IDKey));
    // The base setter tells observers first, so that the change below finds
    // the new descriptor in force and does not rebuild the chain again.
    VLImageViewModeController::setPhotoSortDescriptor(*descriptor);
    if (chain != m_photosArrayController->sortDescriptors())
        m_photosArrayController->setSortDescriptors(chain);
    refreshSortIndicator();
}

void VLListViewController::sortDescriptorsDidChange()
{
    const platform::SortDescriptors& descriptors = m_photosArrayController->sortDescriptors();
    if (!descriptors.empty())
        setPhotoSortDescriptor(descriptors.front());
    refreshSortIndicator();
}

void VLListViewController::refreshSortIndicator()
{
    VLImageListTableView* table = liveTableView();
    if (!table)
        return;
    const auto descriptor = photoSortDescriptor();
    platform::TableViewColumn* sorted = nullptr;
    for (const auto& column : table->tableColumns()) {
        table->setIndicator(column.get(), std::nullopt);
        if (!sorted && descriptor && vllistviewcontroller::columnKeyPath(*column) == descriptor->key())
            sorted = column.get();
    }
    table->setHighlightedTableColumn(sorted);
    if (sorted)
        table->setIndicator(sorted, descriptor->ascending() ? Qt::AscendingOrder : Qt::DescendingOrder);
}

void VLListViewController::tableViewDidClickTableColumn(VLImageListTableView&, platform::TableViewColumn& column)
{
    const auto& prototype = column.sortDescriptorPrototype();
    if (!prototype)
        return;
    const platform::SortDescriptors& descriptors = m_photosArrayController->sortDescriptors();
    platform::SortDescriptor chosen = *prototype;
    if (!descriptors.empty() && descriptors.front().key() == prototype->key())
        chosen = descriptors.front().reversedSortDescriptor();
    // The chain moves the chosen key first and keeps the others: one
    // arrangement for the click.
    setPhotoSortDescriptor(chosen);
}

void VLListViewController::columnHiddenDidChange(platform::TableViewColumn& column)
{
    const auto descriptor = photoSortDescriptor();
    VLImageListTableView* table = m_imageListTableView.data();
    if (table && column.isHidden() && descriptor && vllistviewcontroller::columnKeyPath(column) == descriptor->key()) {
        const platform::SortDescriptors& chain = m_photosArrayController->sortDescriptors();
        if (chain.size() > 1) {
            setPhotoSortDescriptor(chain[1]);
        } else {
            for (const auto& other : table->tableColumns()) {
                if (vllistviewcontroller::columnKeyPath(*other) == vllistviewcontroller::DisplayNameKey) {
                    setPhotoSortDescriptor(other->sortDescriptorPrototype());
                    break;
                }
            }
        }
    }
    currentViewStateDidChange();
}

platform::Value VLListViewController::photoSortDescriptorInfo() const
{
    const auto descriptor = photoSortDescriptor();
    return descriptor ? platform::Value(infoDictionary(*descriptor)) : platform::Value();
}

void VLListViewController::setPhotoSortDescriptorInfo(const platform::Value& info)
{
    if (!info.isDictionary() || !info.value(QStringLiteral("key")).isString())
        platform::Exception::raise(platform::Exception::InvalidArgument,
                                   QStringLiteral("A sort descriptor is a dictionary with a key"));
    setPhotoSortDescriptor(sortDescriptorFromInfoDictionary(info));
}

// ---- columns and menus

platform::ValueArray VLListViewController::columnConfiguration() const
{
    platform::ValueArray configuration;
    VLImageListTableView* table = m_imageListTableView.data();
    if (!table)
        return configuration;
    for (const auto& column : table->tableColumns()) {
        platform::ValueDictionary entry;
        entry[vllistviewcontroller::HiddenKey] = platform::Value(column->isHidden());
        entry[vllistviewcontroller::WidthKey] = platform::Value(column->width());
        entry[vllistviewcontroller::IdentifierKey] = platform::Value(column->identifier());
        configuration.push_back(platform::Value(std::move(entry)));
    }
    return configuration;
}

platform::Value VLListViewController::columnConfigurationValue() const
{
    return platform::Value(columnConfiguration());
}

void VLListViewController::setColumnConfiguration(const platform::Value& configuration)
{
    VLImageListTableView* table = liveTableView();
    if (!table || !configuration.isArray())
        return;
    const bool idsShown = vllistviewcontroller::showObjectIDs();
    std::map<QString, std::size_t> positions;
    for (const platform::Value& entry : configuration.array()) {
        const platform::Value identifier = entry.value(vllistviewcontroller::IdentifierKey);
        if (!entry.isDictionary() || !identifier.isString() || positions.count(identifier.string()))
            continue;
        platform::TableViewColumn* column = table->tableColumnWithIdentifier(identifier.string());
        if (!column)
            continue;  // a column of an older version
        const platform::Value hidden = entry.value(vllistviewcontroller::HiddenKey);
        if (identifier.string() == vllistviewcontroller::IDKey && !idsShown)
            column->setHidden(true);
        else if (hidden.isNumber())
            column->setHidden(hidden.toBool());
        const platform::Value width = entry.value(vllistviewcontroller::WidthKey);
        if (width.isNumber() && std::isfinite(width.toDouble()) && width.toDouble() > 0)
            column->setWidth(width.toDouble());
        const std::size_t position = positions.size();
        positions.emplace(identifier.string(), position);
    }
    // Columns the configuration does not name follow, in their present order.
    std::vector<QString> order(table->tableColumns().size());
    std::size_t next = positions.size();
    for (const auto& column : table->tableColumns()) {
        const auto found = positions.find(column->identifier());
        order[found != positions.end() ? found->second : next++] = column->identifier();
    }
    for (std::size_t to = 0; to < order.size(); ++to) {
        const int from = table->columnWithIdentifier(order[to]);
        if (from >= 0 && std::size_t(from) != to)
            table->moveColumn(from, int(to));
    }
    // The image column stays square whatever the stored width.
    refreshImageListRowHeight();
}

bool VLListViewController::buildShowMenu(QMenu& menu)
{
    if (VLImageListTableView* table = liveTableView())
        initializeColumnChooserMenu(*table, menu);
    return true;
}

bool VLListViewController::validate_showSubmenuAction(platform::UserInterfaceItem* item)
{
    if (item)
        item->setTitle(ZRLocalizedStringWithDefaultValue(QStringLiteral("VLListViewController.showMenuTitle"),
                                                         QStringLiteral("Show Columns")));
    return true;
}

void VLListViewController::showSubmenuAction(const platform::Value&)
{
}

std::optional<QStringList> VLListViewController::tableViewAllowedColumnIdentifiers(platform::TableView& table)
{
    const bool idsShown = vllistviewcontroller::showObjectIDs();
    QStringList identifiers;
    for (const auto& column : table.tableColumns()) {
        const QString identifier = column->identifier();
        if (identifier == vllistviewcontroller::LibraryColumn && !multiLibraryMode())
            continue;
        if (identifier == vllistviewcontroller::IDKey && !idsShown)
            continue;
        identifiers << identifier;
    }
    return identifiers;
}

bool VLListViewController::tableViewShouldEnableChoiceForColumnIdentifier(platform::TableView& table,
                                                                          const QString& identifier)
{
    return !(&table == m_imageListTableView.data() && identifier == vllistviewcontroller::DisplayNameKey);
}

void VLListViewController::tableViewColumnDidMove(VLImageListTableView&)
{
    currentViewStateDidChange();
}

void VLListViewController::tableViewColumnDidResize(VLImageListTableView&)
{
    currentViewStateDidChange();
}

// ---- view state

QStringList VLListViewController::viewStatePropertyKeyPaths() const
{
    return {vllistviewcontroller::ColumnConfigurationKey, vllistviewcontroller::ZoomValueKey,
            vllistviewcontroller::PhotoSortDescriptorKey};
}

platform::ValueDictionary VLListViewController::currentViewState() const
{
    platform::ValueDictionary state = VLImageViewModeController::currentViewState();
    if (VLImageListTableView* table = liveTableView()) {
        const int position = table->view()->verticalScrollBar()->value();
        if (position != 0)
            state[vllistviewcontroller::ScrollPositionKey] = platform::Value(double(position));
    }
    return state;
}

void VLListViewController::loadViewState(const platform::ValueDictionary& state)
{
    // A stored state may be old or damaged: a value of the wrong kind is
    // left out, so that the others still apply.
    platform::ValueDictionary checked = state;
    if (const auto found = state.find(viewStatePropertiesKey()); found != state.end()) {
        platform::ValueDictionary properties;
        for (const auto& [key, value] : found->second.dictionary()) {
            bool fits = false;
            if (key == vllistviewcontroller::ColumnConfigurationKey)
                fits = value.isArray();
            else if (key == vllistviewcontroller::ZoomValueKey)
                fits = value.isNumber() && std::isfinite(value.toDouble());
            else if (key == vllistviewcontroller::PhotoSortDescriptorKey)
                fits = value.isDictionary() && value.value(QStringLiteral("key")).isString();
            if (fits)
                properties.emplace(key, value);
            else
                qCInfo(lcVLList) << "Skipped the view-state value" << key << "of the wrong kind";
        }
        checked[viewStatePropertiesKey()] = platform::Value(std::move(properties));
    }
    VLImageViewModeController::loadViewState(checked);
    const auto found = state.find(vllistviewcontroller::ScrollPositionKey);
    VLImageListTableView* table = liveTableView();
    if (table && found != state.end() && found->second.isNumber() && std::isfinite(found->second.toDouble()))
        table->view()->verticalScrollBar()->setValue(int(std::lround(found->second.toDouble())));
}

// ---- thumbnails

QImage VLListViewController::listTableView(VLImageListTableView&, std::size_t row)
{
    VLPhoto* photo = arrangedPhotoAtRow(row);
    if (!photo || !m_thumbnailCache)
        return {};
    // Rows are drawn again and again while a picture is made: one handler
    // per photo, so that a finished picture reloads its cell once.
    if (m_pendingThumbnails.count(photo))
        return m_thumbnailCache->imageForPhoto(photo, true, {});
    const std::weak_ptr<platform::Object> weakSelf = weak_from_this();
    const QImage image = m_thumbnailCache->imageForPhoto(photo, true, [weakSelf, row, photo](const QImage&) {
        // On the worker that made the picture: only the reload goes to the main queue.
        platform::MainQueue::asyncWhileRunning([weakSelf, row, photo] {
            if (const auto self = std::static_pointer_cast<VLListViewController>(weakSelf.lock()))
                self->reloadThumbnailAtRow(row, photo);
        });
    });
    if (!m_thumbnailCache->isImageCachedForPhoto(photo))
        m_pendingThumbnails.insert(photo);
    return image;
}

void VLListViewController::reloadThumbnailAtRow(std::size_t row, const VLPhoto* photo)
{
    m_pendingThumbnails.erase(photo);
    VLImageListTableView* table = liveTableView();
    if (!table)
        return;
    // A sort or a search while the picture was made moves the photo: its
    // row was drawn again meanwhile, with the placeholder, so the row it
    // has now is the one to reload (none when it is no longer listed).
    if (arrangedPhotoAtRow(row) != photo) {
        const platform::ValueArray& arranged = m_photosArrayController->arrangedObjects();
        const auto found = std::find_if(arranged.begin(), arranged.end(), [photo](const platform::Value& value) {
            return vllistviewcontroller::photoOf(value) == photo;
        });
        if (found == arranged.end())
            return;
        row = std::size_t(found - arranged.begin());
    }
    const int column = table->columnWithIdentifier(vllistviewcontroller::ImageColumn);
    if (column >= 0)
        table->reloadDataForRowIndexes(platform::IndexSet(row), platform::IndexSet(std::size_t(column)));
}

void VLListViewController::tableViewWillDisplayCellForTableColumnRow(VLImageListTableView& table, platform::Cell& cell,
                                                                     platform::TableViewColumn& column, int row)
{
    if (column.identifier() != vllistviewcontroller::ImageColumn || row < 0)
        return;
    if (auto* imageCell = dynamic_cast<platform::ImageCell*>(&cell))
        imageCell->setImage(listTableView(table, std::size_t(row)));
}

// ---- dragging and dropping

bool VLListViewController::tableViewWriteRowsWithIndexesToPasteboard(VLImageListTableView&,
                                                                     const platform::IndexSet& rows,
                                                                     QMimeData& pasteboard)
{
    if (!allowDragging())
        return false;
    std::vector<VLPhoto*> photos;
    rows.forEach([&](std::size_t row) {
        if (VLPhoto* photo = arrangedPhotoAtRow(row))
            photos.push_back(photo);
        return true;
    });
    if (photos.empty())
        return false;
    QList<QByteArray> references;
    QList<QUrl> urls;
    for (const QString& type : VLPhoto::writableTypesForPasteboard()) {
        for (VLPhoto* photo : photos) {
            const std::optional<platform::Value> value = photo->pasteboardPropertyListForType(type);
            if (!value)
                continue;
            if (value->isData())
                references << value->toData();
            else if (value->isString())
                urls << QUrl(value->string());
        }
    }
    pasteboard.clear();
    if (!references.isEmpty() && !platform::Pasteboard::writeItems(pasteboard, VLPhoto::pasteboardType(), references)) {
        // More photos than one drag carries: a drag of their files alone
        // would import copies where a transfer was meant.
        qCWarning(lcVLList) << "Refused a drag of" << references.size() << "photos: at most"
                            << platform::Pasteboard::maximumItemCount << "go in one drag";
        pasteboard.clear();
        return false;
    }
    if (!urls.isEmpty())
        pasteboard.setUrls(urls);
    return true;
}

platform::DragOperation VLListViewController::tableViewValidateDropProposedRowProposedDropOperation(
    VLImageListTableView& table, const platform::DraggingInfo& info, int)
{
    const auto source = dataSource();
    const platform::DragOperation operation =
        source ? source->viewControllerValidateDrop(*this, info) : platform::DragOperation::None;
    if (operation != platform::DragOperation::None)
        table.setDropRow(-1, VLImageListTableView::DropOperation::On);
    return operation;
}

bool VLListViewController::tableViewAcceptDropRowDropOperation(VLImageListTableView&,
                                                               const platform::DraggingInfo& info, int)
{
    const auto source = dataSource();
    if (!source)
        return false;
    // The data source shows its own errors.
    platform::ErrorPtr error;
    return source->viewControllerAcceptDrop(*this, info, &error);
}

void VLListViewController::tableViewRightClickedRow(VLImageListTableView&, int, const QPoint& globalPosition)
{
    if (QMenu* menu = imageViewContextualMenu())
        popUpContextualMenu(*menu, globalPosition);
}

void VLListViewController::popUpContextualMenu(QMenu& menu, const QPoint& globalPosition)
{
    menu.popup(globalPosition);
}

void VLListViewController::tableViewDoubleAction(VLImageListTableView&)
{
    showPreviewPanel(platform::Value());
}

// ---- the preview panel

platform::PreviewPanel& VLListViewController::previewPanel() const
{
    return m_previewPanel ? *m_previewPanel : platform::PreviewPanel::sharedPreviewPanel();
}

bool VLListViewController::controlsVisiblePreviewPanel() const
{
    if (!m_previewPanel && !platform::PreviewPanel::sharedPreviewPanelExists())
        return false;
    const platform::PreviewPanel& panel = previewPanel();
    return panel.isVisible() && panel.dataSource().get() == static_cast<const platform::PreviewPanelDataSource*>(this);
}

void VLListViewController::showPreviewPanel(const platform::Value&)
{
    VLImageListTableView* table = m_imageListTableView.data();
    if (table && table->clickedRow() != -1)
        previewPanel().orderFront(std::static_pointer_cast<VLListViewController>(shared_from_this()));
}

void VLListViewController::insertSpace(const platform::Value&)
{
    platform::PreviewPanel& panel = previewPanel();
    if (panel.isVisible())
        panel.orderOut();
    else
        panel.orderFront(std::static_pointer_cast<VLListViewController>(shared_from_this()));
}

bool VLListViewController::acceptsPreviewPanelControl(platform::PreviewPanel&)
{
    return true;
}

void VLListViewController::beginPreviewPanelControl(platform::PreviewPanel& panel)
{
    const auto self = std::static_pointer_cast<VLListViewController>(shared_from_this());
    panel.setDataSource(self);
    panel.setDelegate(self);
}

void VLListViewController::endPreviewPanelControl(platform::PreviewPanel&)
{
}

std::size_t VLListViewController::numberOfPreviewItemsInPreviewPanel(platform::PreviewPanel&)
{
    return m_photosArrayController->selectedObjects().size();
}

std::shared_ptr<const platform::PreviewItem> VLListViewController::previewPanelPreviewItemAtIndex(
    platform::PreviewPanel&, std::size_t index)
{
    const platform::ValueArray selected = m_photosArrayController->selectedObjects();
    if (index >= selected.size())
        return nullptr;
    return std::make_shared<PreviewItem>(vllistviewcontroller::photoOf(selected[index]));
}

QRectF VLListViewController::previewPanelSourceFrameOnScreenForPreviewItem(platform::PreviewPanel&,
                                                                           const platform::PreviewItem&)
{
    VLImageListTableView* table = liveTableView();
    const std::size_t row = m_photosArrayController->selectionIndex();
    if (!table || row == platform::IndexSet::NotFound)
        return {};
    int column = table->columnWithIdentifier(vllistviewcontroller::ImageColumn);
    if (column < 0 || table->tableColumns()[std::size_t(column)]->isHidden())
        column = table->columnWithIdentifier(vllistviewcontroller::NameColumn);
    if (column < 0)
        return {};
    auto* view = static_cast<QTableView*>(table->view());
    const QRect cell = view->visualRect(view->model()->index(int(row), column));
    if (cell.isNull())
        return {};
    // The size stays; only the origin goes to the screen.
    return QRectF(QPointF(view->viewport()->mapToGlobal(cell.topLeft())), QSizeF(cell.size()));
}
