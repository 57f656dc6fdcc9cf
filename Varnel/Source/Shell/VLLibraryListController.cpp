#include "Varnel/Source/Shell/VLLibraryListController.h"

#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Catalogue/VLLibraryManager.h"
#include "Varnel/Source/Catalogue/VLListItem.h"
#include "Varnel/Source/Catalogue/VLOperationLock.h"
#include "Varnel/Source/Model/VLNumberAdditions.h"
#include "Varnel/Source/Model/VLPasteboardReference.h"
#include "Varnel/Source/Shell/VLGroupListItem.h"
#include "Varnel/Source/Shell/VLLibraryListActiveCell.h"
#include "Varnel/Source/Shell/VLLibraryListTableView.h"
#include "Varnel/Source/Shell/VLListItemCell.h"
#include "Varnel/Source/Shell/VLListItemStatusView.h"

#include "EventGlue/CUProcessController.h"
#include "ZRAppKit/ViewControllers/ZRWindowController.h"
#include "ZRAppKit/ZRResponderAdditions.h"
#include "ZRAppKit/ZRViewAdditions.h"
#include "ZRFoundation/ZRLocalizedString.h"
#include "ZRFoundation/ZRNotificationCenterAdditions.h"
#include "ZRFoundation/ZRObjectAdditions.h"
#include "ZRFoundation/ZRObservationManager.h"

#include "Platform/Files/MountWatcher.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Class.h"
#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Format.h"
#include "Platform/Foundation/MainQueue.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/OperationQueue.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Processes/FileViewer.h"
#include "Platform/UI/TableViewColumn.h"
#include "Platform/UI/UserInterfaceItem.h"

#include "ui_LibraryList.h"

#include <QtCore/QMimeData>
#include <QtCore/QVariantAnimation>
#include <QtGui/QGuiApplication>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QAbstractItemDelegate>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>

#include <algorithm>
#include <map>

ZR_REGISTER_FORM("LibraryList", Ui::LibraryList);

namespace vllibrarylistcontroller {

const QString ListItemsKey = QStringLiteral("listItems");
const QString SelectedListItemKey = QStringLiteral("selectedListItem");
const QString LibraryManagerKey = QStringLiteral("libraryManager");
const QString FinishedIdentifier = QStringLiteral("kListItemFinishedKVOIdentifier");
const QString OperationIdentifier = QStringLiteral("kListItemOperationKVOIdentifier");
const QString BadgeIconIdentifier = QStringLiteral("kListItemBadgeIconKVOIdentifier");
const QString IPhotoBundleIdentifier = QStringLiteral("com.apple.iPhoto");

// A group's header text: the identifier looked up in the main strings, the
// identifier itself without a translation.
QString groupTitle(const QString& identifier)
{
    const auto bundle = platform::Bundle::main();
    return bundle ? bundle->localizedStringForKey(identifier, QString()) : identifier;
}

std::shared_ptr<platform::Object> asObject(const std::shared_ptr<VLListItem>& item)
{
    return std::static_pointer_cast<platform::Object>(item);
}

} // namespace vllibrarylistcontroller

using namespace vllibrarylistcontroller;

// Double-clicks on the table's rows reach the controller's double action
// before the table handles them (a double-click on the icon never reaches
// the view's own signal).
class VLLibraryListController::EventFilter : public QObject
{
public:
    explicit EventFilter(VLLibraryListController* owner)
        : m_owner(owner)
    {
    }

    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonDblClick
            && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
            m_owner->libraryDoubleClicked(platform::Value());
        return false;
    }

private:
    VLLibraryListController* m_owner;
};

const platform::Class& VLLibraryListController::staticClass()
{
    using C = VLLibraryListController;
    static const platform::Class cls(
        platform::ClassBuilder<C>(QStringLiteral("VLLibraryListController"))
            .orderedToMany<&C::listItems>(ListItemsKey)
            .arrayAccessors<&C::countOfListItems, &C::objectInListItemsAtIndex, &C::insertObjectInListItemsAtIndex,
                            &C::removeObjectFromListItemsAtIndex, &C::replaceObjectInListItemsAtIndex>()
            .toOne<&C::selectedListItem>(SelectedListItemKey)
            .toOne<&C::libraryManager>(LibraryManagerKey)
            .manualNotification(ListItemsKey)
            .manualNotification(SelectedListItemKey)
            .manualNotification(LibraryManagerKey)
            .method<&C::validateMenuItem>(QStringLiteral("validateMenuItem:"))
            .method<&C::validateToolbarItem>(QStringLiteral("validateToolbarItem:"))
            .method<&C::libraryDoubleClicked>(QStringLiteral("libraryDoubleClicked:"))
            .method<&C::validate_revealLibraryInFinder>(QStringLiteral("validate_revealLibraryInFinder:"))
            .method<&C::revealLibraryInFinder>(QStringLiteral("revealLibraryInFinder:"))
            .method<&C::validate_renameLibrary>(QStringLiteral("validate_renameLibrary:"))
            .method<&C::renameLibrary>(QStringLiteral("renameLibrary:"))
            .method<&C::openLibrary>(QStringLiteral("openLibrary:"))
            .method<&C::validate_openLibrary>(QStringLiteral("validate_openLibrary:"))
            .method<&C::validate_sortLibrariesByName>(QStringLiteral("validate_sortLibrariesByName:"))
            .method<&C::sortLibrariesByName>(QStringLiteral("sortLibrariesByName:"))
            .method<&C::cancelListItem>(QStringLiteral("cancelListItem:")));
    return cls;
}
PLATFORM_REGISTER_CLASS(VLLibraryListController);

VLLibraryListController::VLLibraryListController(const std::shared_ptr<ZRWindowController>& windowController)
    : ZRViewController(windowController)
    , m_nameCell(std::make_shared<VLListItemCell>())
    , m_eventFilter(std::make_unique<EventFilter>(this))
{
    ZRObservationManager& observations = observationManager();
    observations.addObserverOfObject(platform::UserDefaults::standardUserDefaults().get(), useSmallIconsKey(),
                                     [this](platform::Object&, const platform::KeyValueChange&) {
                                         refreshLibraryListRowHeight();
                                     });
    observations.addObserverOfObject(this, QStringLiteral("libraryManager.activeLibrary"),
                                     [this](platform::Object&, const platform::KeyValueChange&) {
                                         activeLibraryChanged();
                                     });
    observations.addObserverOfObject(
        this, QStringLiteral("libraryManager.libraries"),
        platform::ObservingOption::New | platform::ObservingOption::Old, QString(), nullptr,
        [this](platform::Object&, const platform::KeyValueChange& change) { refreshLibraryListWithChange(change); });
    refreshTableContent();
}

VLLibraryListController::~VLLibraryListController()
{
    observationManager().removeAllObservers();
    for (const auto& item : m_listItems)
        item->setDelegate({});
    if (m_rowHeightAnimation)
        m_rowHeightAnimation->stop();
    // A window closed and deleted first took the table's view with it: then
    // nothing is left to detach, and the table must not reload into it.
    VLLibraryListTableView* table = m_listTableView.data();
    if (QAbstractItemView* view = table ? table->view() : nullptr) {
        view->viewport()->removeEventFilter(m_eventFilter.get());
        QObject::disconnect(view->selectionModel(), nullptr, m_eventFilter.get(), nullptr);
        table->setListDraggingSource(nullptr, {});
        table->setDelegate(nullptr);
        table->setDataSource([] { return 0; }, [](int, const platform::TableViewColumn&) { return platform::Value(); });
        table->setEditedValueSink(nullptr);
        table->setMenu(nullptr);
    }
    m_listTableViewOwner.reset();
}

QString VLLibraryListController::viewNibName() const
{
    return QStringLiteral("LibraryList");
}

void VLLibraryListController::zr_viewDidLoad()
{
    ZRViewController::zr_viewDidLoad();
    const auto* ui = form<Ui::LibraryList>();
    PLATFORM_ASSERT(ui != nullptr);
    // The table goes where the form keeps its place.
    m_listTableViewOwner = std::make_unique<VLLibraryListTableView>(ui->listTableViewContainer);
    m_listTableView = m_listTableViewOwner.get();
    VLLibraryListTableView& table = *m_listTableView;
    ui->listTableViewLayout->addWidget(table.view());

    auto active = std::make_shared<platform::TableViewColumn>(VLLibraryListTableView::activeColumnIdentifier());
    active->setWidth(22);
    active->setDataCell(table.makeDataCell(std::make_shared<VLLibraryListActiveCell>()));
    auto name = std::make_shared<platform::TableViewColumn>(VLLibraryListTableView::nameColumnIdentifier());
    name->setWidth(160);
    name->setDataCell(table.makeDataCell(m_nameCell));
    table.addTableColumn(active);
    table.addTableColumn(name);
    table.setDelegate(static_cast<VLLibraryListTableViewDelegate*>(this));
    table.setDataSource([this] { return numberOfRowsInTableView(); },
                        [this](int row, const platform::TableViewColumn& column) {
                            return tableViewObjectValueForTableColumnRow(column.identifier(), row);
                        });
    table.setEditedValueSink([this](const platform::Value& value, int row, const platform::TableViewColumn& column) {
        tableViewSetObjectValueForTableColumnRow(value, column.identifier(), row);
        return true;
    });
    QObject::connect(table.view()->selectionModel(), &QItemSelectionModel::selectionChanged, m_eventFilter.get(),
                     [this] { tableViewSelectionDidChange(); });
    table.view()->viewport()->installEventFilter(m_eventFilter.get());
    table.setListDraggingSource(this, {VLLibrary::pasteboardType(), VLPasteboardReference::albumPasteboardType(),
                                       VLPasteboardReference::photoPasteboardType(),
                                       VLPasteboardReference::eventPasteboardType(), QStringLiteral("text/uri-list")});

    // The row height without animation.
    const bool small = platform::UserDefaults::standardUserDefaults()->boolForKey(useSmallIconsKey());
    table.setRowHeight(small ? SmallRowHeight : LargeRowHeight);
    m_nameCell->setUseSmallIcons(small);

    // The context menu: Open goes to the window controller's validated
    // openLibrary: (the list has no validator of its own); Remove and Delete
    // are the main window's, through the responder chain.
    m_contextMenu = std::make_unique<QMenu>();
    const std::shared_ptr<ZRWindowController> owner = windowController();
    const auto add = [&](QAction* action, platform::Object* target) {
        auto& item = platform::UserInterfaceItem::of(action);
        item.setAction(action->property("selector").toString());
        item.setTarget(target);
        m_contextMenu->addAction(action);
    };
    platform::Object* opener =
        owner && owner->objectClass().instancesRespondToSelector(QStringLiteral("openLibrary:"))
            ? static_cast<platform::Object*>(owner.get())
            : static_cast<platform::Object*>(this);
    add(ui->actionOpenLibrary, opener);
    add(ui->actionRevealLibraryInFinder, this);
    m_contextMenu->addSeparator();
    add(ui->actionRenameLibrary, this);
    add(ui->actionSortLibrariesByName, this);
    m_contextMenu->addSeparator();
    add(ui->actionRemoveLibrary, nullptr);
    add(ui->actionDeleteLibrary, nullptr);
    table.setMenu(m_contextMenu.get());

    refreshTableContent();
}

void VLLibraryListController::setupObservations()
{
    ZRViewController::setupObservations();
    // Library rows show whether iPhoto has them open and whether their
    // folder can be found.
    platform::NotificationCenter& center = *platform::NotificationCenter::defaultCenter();
    const auto iPhoto = CUProcessController::controllerWithBundleIdentifier(IPhotoBundleIdentifier);
    const auto reload = [this](const platform::Notification&) { reloadTable(); };
    addLifetimeObserver(center, *this, CUProcessDidLaunchNotification, iPhoto.get(), nullptr, reload);
    addLifetimeObserver(center, *this, CUProcessDidQuitNotification, iPhoto.get(), nullptr, reload);
    addLifetimeObserver(center, *this, platform::MountWatcher::didChangeNotification(), nullptr, nullptr, reload);
    platform::MountWatcher::shared();
}

// ---- errors

QWidget* VLLibraryListController::errorWindow() const
{
    QAbstractItemView* view = m_listTableView ? m_listTableView->view() : nullptr;
    return view ? view->window() : nullptr;
}

void VLLibraryListController::displayError(const platform::ErrorPtr& error)
{
    if (!error)
        return;
    ::zr_presentError(*this, error, errorWindow(), [](const platform::ErrorPtr&) {});
}

void VLLibraryListController::displayError(const platform::ErrorPtr& error, const std::shared_ptr<VLListItem>&,
                                           const VLErrorCompletionHandler& completionHandler)
{
    if (!error)
        return;
    const auto self = std::static_pointer_cast<VLLibraryListController>(shared_from_this());
    platform::MainQueue::async([self, error, completionHandler] {
        // The window may have gone while the error waited: it is then shown on its own.
        ::zr_presentError(*self, error, self->errorWindow(), [completionHandler](const platform::ErrorPtr& result) {
            if (completionHandler)
                completionHandler(result);
        });
    });
}

// ---- following the catalogue

void VLLibraryListController::refreshLibraryListWithChange(const platform::KeyValueChange& change)
{
    platform::ValueSet added;
    platform::ValueSet removed;
    getAddedObjects(&added, &removed, change);
    const std::vector<std::shared_ptr<VLLibrary>> libraries =
        m_libraryManager ? m_libraryManager->libraries() : std::vector<std::shared_ptr<VLLibrary>>();

    if (change.kind == platform::KeyValueChangeKind::Setting && added.empty() && removed.empty()) {
        // A reordering: the libraries in their new order, then the other
        // items as they were (all still observed).
        std::vector<std::shared_ptr<VLListItem>> items(libraries.begin(), libraries.end());
        for (const auto& item : m_listItems)
            if (!dynamic_cast<VLLibrary*>(item.get()))
                items.push_back(item);
        willChangeValueForKey(ListItemsKey);
        m_listItems = std::move(items);
        didChangeValueForKey(ListItemsKey);
        refreshTableContent();
        return;
    }

    std::shared_ptr<VLListItem> successor;
    if (m_selectedListItem && removed.contains(platform::Value(asObject(m_selectedListItem)))) {
        const auto at = std::find(m_listItems.begin(), m_listItems.end(), m_selectedListItem);
        if (at != m_listItems.end()) {
            if (at + 1 != m_listItems.end())
                successor = *(at + 1);
            else if (at != m_listItems.begin())
                successor = *(at - 1);
        }
    }
    for (const platform::Value& value : removed) {
        const auto library = value.objectAs<VLLibrary>();
        if (!library)
            continue;
        // Successors that leave too are forgotten.
        if (successor == library)
            successor.reset();
        const auto at = std::find(m_listItems.begin(), m_listItems.end(), library);
        if (at != m_listItems.end())
            removeObjectFromListItemsAtIndex(static_cast<std::uint32_t>(at - m_listItems.begin()));
    }
    for (std::size_t i = 0; i < libraries.size(); ++i) {
        if (i >= m_listItems.size() || m_listItems[i] != libraries[i])
            insertObjectInListItemsAtIndex(libraries[i], static_cast<std::uint32_t>(i));
    }
    if (successor && rowOfItem(successor.get()) >= 0)
        setSelectedListItem(successor);
}

void VLLibraryListController::refreshLibraryListRowHeight()
{
    const bool small = platform::UserDefaults::standardUserDefaults()->boolForKey(useSmallIconsKey());
    m_nameCell->setUseSmallIcons(small);
    VLLibraryListTableView* table = m_listTableView.data();
    if (!table)
        return;
    const bool slow = QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ShiftModifier)
        || QGuiApplication::keyboardModifiers().testFlag(Qt::ShiftModifier);
    if (m_rowHeightAnimation)
        m_rowHeightAnimation->stop();
    auto* animation = new QVariantAnimation(table);
    animation->setStartValue(table->rowHeight());
    animation->setEndValue(small ? SmallRowHeight : LargeRowHeight);
    animation->setDuration(slow ? SlowRowHeightDuration : RowHeightDuration);
    QPointer<VLLibraryListTableView> target = table;
    QObject::connect(animation, &QVariantAnimation::valueChanged, table, [target](const QVariant& value) {
        if (target)
            target->setRowHeight(value.toDouble());
    });
    m_rowHeightAnimation = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
    reloadTable();
}

QVariantAnimation* VLLibraryListController::rowHeightAnimation() const
{
    return m_rowHeightAnimation.data();
}

void VLLibraryListController::activeLibraryChanged()
{
    reloadTable();
}

// A reload takes the view's open editor away from its row: the edit is set
// aside and opened again on its item's new row with the text typed so far,
// so that a badge or a catalogue change neither strands the editor nor
// renames another row.
std::optional<VLLibraryListController::PendingEdit> VLLibraryListController::takeEdit()
{
    VLLibraryListTableView* table = m_listTableView.data();
    QAbstractItemView* view = table ? table->view() : nullptr;
    if (!view)
        return std::nullopt;
    const int column = table->columnWithIdentifier(VLLibraryListTableView::nameColumnIdentifier());
    const int row = view->currentIndex().row();
    QLineEdit* editor = nullptr;
    for (QLineEdit* found : view->viewport()->findChildren<QLineEdit*>())
        if (found->isVisible())
            editor = found;
    const std::shared_ptr<VLListItem> item = itemAtRow(row);
    if (!editor || !item || column < 0)
        return std::nullopt;
    PendingEdit edit{item, editor->text()};
    if (QAbstractItemDelegate* delegate = view->itemDelegateForColumn(column))
        emit delegate->closeEditor(editor, QAbstractItemDelegate::NoHint);
    return edit;
}

QAbstractItemView* VLLibraryListController::openNameEditor(const VLListItem* item)
{
    VLLibraryListTableView* table = m_listTableView.data();
    if (!item || !table)
        return nullptr;
    const int row = rowOfItem(item);
    const int column = table->columnWithIdentifier(VLLibraryListTableView::nameColumnIdentifier());
    if (row < 0 || column < 0)
        return nullptr;
    QAbstractItemView* view = table->view();
    if (!view)
        return nullptr;
    const QModelIndex index = view->model()->index(row, column);
    view->setCurrentIndex(index);
    view->edit(index);
    return view;
}

void VLLibraryListController::resumeEdit(const std::optional<PendingEdit>& edit)
{
    QAbstractItemView* view = edit ? openNameEditor(edit->item.get()) : nullptr;
    if (!view)
        return;
    for (QLineEdit* found : view->viewport()->findChildren<QLineEdit*>())
        if (found->isVisible())
            found->setText(edit->text);
}

void VLLibraryListController::reloadTable()
{
    // A row that still runs its task keeps this controller as its delegate
    // after the window, and the table's view with it, has gone.
    VLLibraryListTableView* table = m_listTableView.data();
    if (table && table->view()) {
        const int selected = selectedRow();
        const std::optional<PendingEdit> edit = takeEdit();
        table->reloadData();
        if (selected >= 0 && selected < numberOfRowsInTableView()) {
            m_settingSelection = true;
            selectRow(selected);
            m_settingSelection = false;
        }
        resumeEdit(edit);
    }
}

void VLLibraryListController::refreshTableContent()
{
    // Rows: the library header (always), its items, then each other group
    // in the order of its identifier.
    std::map<QString, std::vector<std::shared_ptr<VLListItem>>> groups;
    groups[libraryGroupIdentifier()];
    for (const auto& item : m_listItems)
        groups[item->groupIdentifier()].push_back(item);
    std::vector<std::shared_ptr<VLListItem>> rows;
    rows.reserve(m_listItems.size() + groups.size());
    rows.push_back(std::make_shared<VLGroupListItem>(groupTitle(libraryGroupIdentifier())));
    for (const auto& item : groups[libraryGroupIdentifier()])
        rows.push_back(item);
    for (const auto& [identifier, items] : groups) {
        if (identifier == libraryGroupIdentifier() || items.empty())
            continue;
        rows.push_back(std::make_shared<VLGroupListItem>(groupTitle(identifier)));
        rows.insert(rows.end(), items.begin(), items.end());
    }

    const int before = selectedRow();
    // Before the rows change: the edit names its item by its old row.
    const std::optional<PendingEdit> edit = takeEdit();
    m_tableListItems = std::move(rows);
    const int count = numberOfRowsInTableView();
    int row = m_selectedListItem ? rowOfItem(m_selectedListItem.get()) : -1;
    if (row < 0) {
        row = before;
        if (row != -1 && row >= count)
            row = count - 1;
        else
            while (row >= 0 && m_tableListItems[static_cast<std::size_t>(row)]->isGroup())
                --row;
        if (row != -1 && m_tableListItems[static_cast<std::size_t>(row)]->isGroup())
            row = -1;
    }

    // Once the window took the table's view with it, only the rows change.
    if (VLLibraryListTableView* table = m_listTableView.data(); table && table->view()) {
        m_settingSelection = true;
        table->reloadData();
        m_settingSelection = false;
    }
    if (row >= 0) {
        if (selectedRow() == row)
            setSelectedListItem(m_tableListItems[static_cast<std::size_t>(row)]);
        else if (m_listTableView)
            selectRow(row);
        else
            setSelectedListItem(m_tableListItems[static_cast<std::size_t>(row)]);
    }
    resumeEdit(edit);
}

void VLLibraryListController::editItemName(const std::shared_ptr<VLListItem>& item)
{
    if (item && item->canEditName())
        (void)openNameEditor(item.get());
}

// ---- the item list

std::shared_ptr<VLListItem> VLLibraryListController::objectInListItemsAtIndex(std::uint32_t index) const
{
    return index < m_listItems.size() ? m_listItems[index] : nullptr;
}

void VLLibraryListController::addListItem(const std::shared_ptr<VLListItem>& item)
{
    insertObjectInListItemsAtIndex(item, countOfListItems());
}

void VLLibraryListController::insertObjectInListItemsAtIndex(const std::shared_ptr<VLListItem>& item,
                                                             std::uint32_t index)
{
    if (!item)
        return;
    index = std::min(index, countOfListItems());
    willChange(platform::KeyValueChangeKind::Insertion, {index}, ListItemsKey);
    m_listItems.insert(m_listItems.begin() + index, item);
    didChange(platform::KeyValueChangeKind::Insertion, {index}, ListItemsKey);
    observeListItem(item);
    refreshTableContent();
}

void VLLibraryListController::removeObjectFromListItemsAtIndex(std::uint32_t index)
{
    if (index >= m_listItems.size())
        return;
    const std::shared_ptr<VLListItem> item = m_listItems[index];
    unobserveListItem(item);
    willChange(platform::KeyValueChangeKind::Removal, {index}, ListItemsKey);
    m_listItems.erase(m_listItems.begin() + index);
    didChange(platform::KeyValueChangeKind::Removal, {index}, ListItemsKey);
    refreshTableContent();
}

void VLLibraryListController::replaceObjectInListItemsAtIndex(std::uint32_t index,
                                                              const std::shared_ptr<VLListItem>& item)
{
    if (index >= m_listItems.size() || !item || m_listItems[index] == item)
        return;
    unobserveListItem(m_listItems[index]);
    willChange(platform::KeyValueChangeKind::Replacement, {index}, ListItemsKey);
    m_listItems[index] = item;
    didChange(platform::KeyValueChangeKind::Replacement, {index}, ListItemsKey);
    observeListItem(item);
    refreshTableContent();
}

void VLLibraryListController::observeListItem(const std::shared_ptr<VLListItem>& item)
{
    const auto self = std::static_pointer_cast<VLLibraryListController>(shared_from_this());
    item->setDelegate(std::shared_ptr<VLListItemDelegate>(self, static_cast<VLListItemDelegate*>(this)));
    const std::weak_ptr<VLListItem> weakItem = item;
    const auto mainQueue = platform::OperationQueue::mainQueue();
    ZRObservationManager& observations = observationManager();
    // Queued, never at once: a finished task shows its message right after
    // its state changes, and leaving the list takes its delegate away.
    observations.addObserverOfObject(item.get(), QStringLiteral("listItemState"), {}, FinishedIdentifier, mainQueue,
                                     [this, weakItem](platform::Object&, const platform::KeyValueChange&) {
                                         if (const auto strong = weakItem.lock())
                                             listItemStateChanged(strong);
                                     });
    observations.addObserverOfObject(item.get(), QStringLiteral("operation"), {}, OperationIdentifier, mainQueue,
                                     [this](platform::Object&, const platform::KeyValueChange&) { reloadTable(); });
    observations.addObserverOfObject(item.get(), QStringLiteral("badgeIcon"), {}, BadgeIconIdentifier, mainQueue,
                                     [this](platform::Object&, const platform::KeyValueChange&) { reloadTable(); });
}

void VLLibraryListController::unobserveListItem(const std::shared_ptr<VLListItem>& item)
{
    item->setDelegate({});
    ZRObservationManager& observations = observationManager();
    observations.removeObserverOfObject(item.get(), QStringLiteral("listItemState"), FinishedIdentifier);
    observations.removeObserverOfObject(item.get(), QStringLiteral("operation"), OperationIdentifier);
    observations.removeObserverOfObject(item.get(), QStringLiteral("badgeIcon"), BadgeIconIdentifier);
    m_statusViews.erase(item.get());
}

void VLLibraryListController::listItemStateChanged(const std::shared_ptr<VLListItem>& item)
{
    if (item->listItemState() != 2)
        return;
    const auto at = std::find(m_listItems.begin(), m_listItems.end(), item);
    // Already gone (a second finish, or removed meanwhile).
    if (at == m_listItems.end())
        return;
    if (item == m_selectedListItem) {
        const std::shared_ptr<VLListItem> result = item->resultItem();
        if (result && std::find(m_listItems.begin(), m_listItems.end(), result) != m_listItems.end())
            setSelectedListItem(result);
    }
    const auto index = std::find(m_listItems.begin(), m_listItems.end(), item);
    removeObjectFromListItemsAtIndex(static_cast<std::uint32_t>(index - m_listItems.begin()));
}

VLListItemStatusView* VLLibraryListController::statusViewForItem(const VLListItem* item) const
{
    const auto found = m_statusViews.find(item);
    return found == m_statusViews.end() ? nullptr : found->second.data();
}

// ---- selection

int VLLibraryListController::rowOfItem(const VLListItem* item) const
{
    for (std::size_t row = 0; row < m_tableListItems.size(); ++row)
        if (m_tableListItems[row].get() == item)
            return static_cast<int>(row);
    return -1;
}

std::shared_ptr<VLListItem> VLLibraryListController::itemAtRow(int row) const
{
    return row >= 0 && row < numberOfRowsInTableView() ? m_tableListItems[static_cast<std::size_t>(row)] : nullptr;
}

int VLLibraryListController::selectedRow() const
{
    VLLibraryListTableView* table = m_listTableView.data();
    // The window may have taken the table's view with it.
    if (!table || !table->view() || !table->view()->selectionModel())
        return -1;
    const QModelIndexList rows = table->view()->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

void VLLibraryListController::selectRow(int row)
{
    VLLibraryListTableView* table = m_listTableView.data();
    QAbstractItemView* view = table ? table->view() : nullptr;
    if (!view || row < 0 || row >= numberOfRowsInTableView())
        return;
    const QModelIndex index = view->model()->index(row, 0);
    view->selectionModel()->setCurrentIndex(
        index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void VLLibraryListController::setSelectedListItem(const std::shared_ptr<VLListItem>& item)
{
    const int row = item ? rowOfItem(item.get()) : -1;
    if (row < 0) {
        platform::Exception::raise(platform::Exception::InternalInconsistency,
                                   platform::format(QStringLiteral("Tried to select list item not in list: %@"),
                                                    item ? platform::Value(item->description()) : platform::Value()));
    }
    if (item == m_selectedListItem)
        return;
    if (const auto library = std::dynamic_pointer_cast<VLLibrary>(item))
        library->updatePathWithAutoMount(false, false, platform::DispatchQueue::global(), nullptr, nullptr);
    willChangeValueForKey(SelectedListItemKey);
    m_selectedListItem = item;
    // The window may have taken the table's view with it.
    if (VLLibraryListTableView* table = m_listTableView.data(); table && table->view()) {
        const bool setting = m_settingSelection;
        m_settingSelection = true;
        selectRow(row);
        m_settingSelection = setting;
        table->view()->scrollTo(table->view()->model()->index(row, 0));
        table->view()->viewport()->update();
    }
    didChangeValueForKey(SelectedListItemKey);
}

void VLLibraryListController::selectListItem(const std::shared_ptr<VLListItem>& item, bool scrollToVisible,
                                             bool makeFirstResponder)
{
    setSelectedListItem(item);
    VLLibraryListTableView* table = m_listTableView.data();
    if (!table || !table->view())
        return;
    const int row = selectedRow();
    if (scrollToVisible && row >= 0)
        table->view()->scrollTo(table->view()->model()->index(row, 0));
    if (makeFirstResponder)
        table->view()->setFocus(Qt::OtherFocusReason);
}

std::shared_ptr<VLListItem> VLLibraryListController::clickedListItem() const
{
    VLLibraryListTableView* table = m_listTableView.data();
    const int clicked = table ? table->clickedRow() : -1;
    if (clicked == -1)
        return m_selectedListItem;
    return itemAtRow(clicked);
}

void VLLibraryListController::tableViewSelectionDidChange()
{
    if (m_settingSelection)
        return;
    const int row = selectedRow();
    if (row >= 0 && row < numberOfRowsInTableView())
        setSelectedListItem(m_tableListItems[static_cast<std::size_t>(row)]);
}

// ---- actions

bool VLLibraryListController::validateMenuItem(platform::UserInterfaceItem* item)
{
    return item && zr_validateUserInterfaceItem(*this, *item);
}

bool VLLibraryListController::validateToolbarItem(platform::UserInterfaceItem* item)
{
    return item && zr_validateUserInterfaceItem(*this, *item);
}

void VLLibraryListController::libraryDoubleClicked(const platform::Value&)
{
    VLLibraryListTableView* table = m_listTableView.data();
    if (!table)
        return;
    doubleClickAt(table->clickedRow(), table->clickedColumn());
}

void VLLibraryListController::doubleClickAt(int row, int column)
{
    VLLibraryListTableView* table = m_listTableView.data();
    if (column < 0 || column != table->columnWithIdentifier(VLLibraryListTableView::nameColumnIdentifier()))
        return;
    // Row 0 is always the library header.
    const auto library = row > 0 ? std::dynamic_pointer_cast<VLLibrary>(itemAtRow(row)) : nullptr;
    if (!library || VLOperationLock::defaultLock()->currentOperation())
        return;
    QRectF iconRect;
    auto cell = m_nameCell->copy();
    cell->setListItem(library);
    cell->calcIconRect(&iconRect, nullptr, nullptr, nullptr, nullptr, QRectF(table->frameOfCellAtColumn(column, row)));
    performZoomAnimationFromRect(*table->view()->viewport(), iconRect, library->icon(), QSizeF(160, 160));
    openInIPhoto(library);
}

void VLLibraryListController::openInIPhoto(const std::shared_ptr<VLLibrary>& library)
{
    if (!m_libraryManager)
        return;
    const std::weak_ptr<platform::Object> weakSelf = shared_from_this();
    m_libraryManager->openLibrary(library, true, true, [weakSelf](const platform::ErrorPtr& error) {
        if (!error)
            return;
        platform::MainQueue::async([weakSelf, error] {
            if (const auto self = std::static_pointer_cast<VLLibraryListController>(weakSelf.lock()))
                self->displayError(error);
        });
    });
}

bool VLLibraryListController::validate_revealLibraryInFinder(platform::UserInterfaceItem*)
{
    const auto library = std::dynamic_pointer_cast<VLLibrary>(clickedListItem());
    return library && library->libraryExists();
}

void VLLibraryListController::revealLibraryInFinder(const platform::Value&)
{
    if (const auto library = std::dynamic_pointer_cast<VLLibrary>(clickedListItem())) {
        platform::ErrorPtr error;
        if (!platform::selectFileInFileViewer(library->path(), &error))
            displayError(error);
    }
}

bool VLLibraryListController::validate_renameLibrary(platform::UserInterfaceItem*)
{
    const auto item = clickedListItem();
    return item && item->canEditName();
}

void VLLibraryListController::renameLibrary(const platform::Value&)
{
    editItemName(clickedListItem());
}

void VLLibraryListController::openLibrary(const platform::Value& sender)
{
    // The list comes first in the chain while it has the focus: the window's
    // command (which also quits iPhoto) when the window has one.
    const std::shared_ptr<ZRWindowController> owner = windowController();
    if (owner && owner->respondsToSelector(QStringLiteral("openLibrary:"))) {
        owner->performSelector(QStringLiteral("openLibrary:"), {sender});
        return;
    }
    if (const auto library = std::dynamic_pointer_cast<VLLibrary>(clickedListItem()))
        openInIPhoto(library);
}

bool VLLibraryListController::validate_openLibrary(platform::UserInterfaceItem* item)
{
    const std::shared_ptr<ZRWindowController> owner = windowController();
    if (owner && owner->respondsToSelector(QStringLiteral("validate_openLibrary:")))
        return owner->performSelector(QStringLiteral("validate_openLibrary:"), {platform::Value::fromObject(item)}).toBool();
    return std::dynamic_pointer_cast<VLLibrary>(clickedListItem()) != nullptr;
}

bool VLLibraryListController::validate_sortLibrariesByName(platform::UserInterfaceItem*)
{
    return std::dynamic_pointer_cast<VLLibrary>(clickedListItem()) != nullptr;
}

void VLLibraryListController::sortLibrariesByName(const platform::Value&)
{
    if (!m_libraryManager)
        return;
    std::vector<std::shared_ptr<VLLibrary>> libraries = m_libraryManager->libraries();
    std::stable_sort(libraries.begin(), libraries.end(), [](const auto& a, const auto& b) {
        return varnStandardCompare(platform::Value(a->name()), platform::Value(b->name()))
            == platform::ComparisonResult::OrderedAscending;
    });
    m_libraryManager->setLibraries(libraries);
}

void VLLibraryListController::cancelListItem(const platform::Value& sender)
{
    const auto view = sender.objectAs<VLListItemStatusView>();
    const std::shared_ptr<VLListItem> item = view ? view->listItem() : nullptr;
    if (item && item->canCancel())
        item->cancelWithUserConfirmation(true);
}

// ---- the table

platform::Value VLLibraryListController::tableViewObjectValueForTableColumnRow(const QString& column, int row) const
{
    const std::shared_ptr<VLListItem> item = itemAtRow(row);
    if (!item)
        return {};
    if (column == VLLibraryListTableView::activeColumnIdentifier()) {
        const auto* library = dynamic_cast<const VLLibrary*>(item.get());
        return library ? platform::Value(library->isActive()) : platform::Value();
    }
    if (column == VLLibraryListTableView::nameColumnIdentifier())
        return platform::Value(item->name());
    return {};
}

void VLLibraryListController::tableViewSetObjectValueForTableColumnRow(const platform::Value& value,
                                                                       const QString& column, int row)
{
    const std::shared_ptr<VLListItem> item = itemAtRow(row);
    if (!item)
        return;
    if (column == VLLibraryListTableView::activeColumnIdentifier()) {
        const auto library = std::dynamic_pointer_cast<VLLibrary>(item);
        if (!library || !m_libraryManager)
            return;
        if (CUProcessController::controllerWithBundleIdentifier(IPhotoBundleIdentifier)->isRunning())
            openInIPhoto(library);
        else
            displayError(m_libraryManager->makeLibraryActive(library));
    } else if (column == VLLibraryListTableView::nameColumnIdentifier()) {
        item->setName(value.toString());
    }
}

void VLLibraryListController::tableViewWillDisplayCell(VLLibraryListTableView&, platform::Cell& cell,
                                                       platform::TableViewColumn& column, int row)
{
    const std::shared_ptr<VLListItem> item = itemAtRow(row);
    if (column.identifier() == VLLibraryListTableView::nameColumnIdentifier()) {
        if (auto* name = dynamic_cast<VLListItemCell*>(&cell)) {
            name->setListItem(item);
            name->setUseSmallIcons(m_nameCell->useSmallIcons());
        }
    } else if (column.identifier() == VLLibraryListTableView::activeColumnIdentifier()) {
        if (auto* active = dynamic_cast<VLLibraryListActiveCell*>(&cell)) {
            const bool library = dynamic_cast<VLLibrary*>(item.get()) != nullptr;
            active->setTransparent(!library);
            active->setEnabled(library);
        }
    }
}

bool VLLibraryListController::tableViewIsGroupRow(VLLibraryListTableView&, int row)
{
    const auto item = itemAtRow(row);
    return item && item->isGroup();
}

double VLLibraryListController::tableViewHeightOfRow(VLLibraryListTableView& table, int row)
{
    return tableViewIsGroupRow(table, row) ? GroupRowHeight : table.rowHeight();
}

bool VLLibraryListController::tableViewShouldSelectRow(VLLibraryListTableView& table, int row)
{
    return !tableViewIsGroupRow(table, row);
}

bool VLLibraryListController::tableViewShouldEditTableColumn(VLLibraryListTableView&, platform::TableViewColumn&,
                                                             int row)
{
    const auto item = itemAtRow(row);
    return item && item->canEditName();
}

QString VLLibraryListController::tableViewToolTipForCell(VLLibraryListTableView&, platform::TableViewColumn& column,
                                                         int)
{
    if (column.identifier() != VLLibraryListTableView::activeColumnIdentifier())
        return {};
    return ZRLocalizedStringWithDefaultValue(
        QStringLiteral("VLLibraryListController.toolTip"),
        QStringLiteral("Click to make this the active library (i.e. the one displayed when iPhoto is opened"));
}

std::optional<QWidget*> VLLibraryListController::dynamicTableView(ATDynamicTableView& table, int row)
{
    const auto item = itemAtRow(row);
    if (!item || !item->operation())
        return nullptr;
    auto cell = m_nameCell->copy();
    cell->setListItem(item);
    QRectF progress;
    cell->calcIconRect(nullptr, nullptr, nullptr, nullptr, &progress, QRectF(table.rectOfRow(row)));
    QPointer<VLListItemStatusView>& view = m_statusViews[item.get()];
    if (view) {
        view->setGeometry(progress.toAlignedRect());
    } else {
        view = new VLListItemStatusView(progress.toAlignedRect());
        view->setTarget(this);
        view->setAction(QStringLiteral("cancelListItem:"));
    }
    view->setListItem(item);
    return view.data();
}

// ---- dragging

bool VLLibraryListController::isOwnTable(const platform::TableRowDragging& table) const
{
    return m_listTableView && table.view() == m_listTableView->view();
}

bool VLLibraryListController::tableViewWriteRowsWithIndexesToPasteboard(platform::TableRowDragging& table,
                                                                        const platform::IndexSet& rows,
                                                                        QMimeData& pasteboard)
{
    if (!isOwnTable(table))
        return false;
    QList<QByteArray> references;
    bool anyLibrary = false;
    for (const std::size_t row : rows.toVector()) {
        const auto library = std::dynamic_pointer_cast<VLLibrary>(itemAtRow(static_cast<int>(row)));
        if (!library)
            continue;
        anyLibrary = true;
        const QByteArray reference = library->pasteboardPropertyListForType(VLLibrary::pasteboardType());
        if (!reference.isEmpty())
            references.append(reference);
    }
    // Headers and tasks cannot be dragged; a library drag goes ahead whatever
    // the writing reports.
    (void)platform::Pasteboard::writeItems(pasteboard, VLLibrary::pasteboardType(), references);
    return anyLibrary;
}

platform::DragOperation VLLibraryListController::tableViewValidateDropProposedRowProposedDropOperation(
    platform::TableRowDragging& table, const platform::DraggingInfo& info, int row,
    platform::TableViewDropOperation operation)
{
    using platform::DragOperation;
    if (!isOwnTable(table))
        return DragOperation::None;
    const QMimeData& pasteboard = info.draggingPasteboard();
    DragOperation answer = DragOperation::None;
    if (operation == platform::TableViewDropOperation::Above) {
        // Only catalogued libraries go between rows, and only among the
        // library rows or just below the last of them.
        int first = -1;
        int last = -1;
        for (int at = 0; at < numberOfRowsInTableView(); ++at) {
            if (dynamic_cast<VLLibrary*>(m_tableListItems[static_cast<std::size_t>(at)].get())) {
                if (first < 0)
                    first = at;
                last = at;
            }
        }
        if (first >= 0 && row >= first && row <= last + 1
            && !VLLibrary::librariesFromPasteboard(pasteboard, m_libraryManager).empty())
            answer = DragOperation::Move;
    } else if (platform::Pasteboard::hasURLs(pasteboard)) {
        const QList<QUrl> urls = platform::Pasteboard::fileURLs(pasteboard);
        QList<QUrl> libraries;
        QList<QUrl> others;
        if (!urls.isEmpty())
            VLLibrary::separateFileURLs(urls, &libraries, &others);
        if (urls.isEmpty() || (!libraries.isEmpty() && !others.isEmpty())) {
            answer = DragOperation::None;
        } else if (!libraries.isEmpty()) {
            // Library folders join the catalogue wherever they land.
            table.setDropRow(-1, platform::TableViewDropOperation::On);
            answer = DragOperation::Copy;
        } else if (const auto item = itemAtRow(row)) {
            answer = item->validateDrop(info);
        }
    } else if (const auto item = itemAtRow(row)) {
        answer = item->validateDrop(info);
    }
    if (m_listTableView) {
        if (answer == DragOperation::None)
            m_listTableView->clearDropHighlight();
        else
            m_listTableView->setDropHighlight(table.dropRow(), table.dropOperation());
    }
    return answer;
}

bool VLLibraryListController::tableViewAcceptDropRowDropOperation(platform::TableRowDragging& table,
                                                                  const platform::DraggingInfo& info, int row,
                                                                  platform::TableViewDropOperation operation)
{
    if (!isOwnTable(table))
        return false;
    if (m_listTableView)
        m_listTableView->clearDropHighlight();
    if (operation == platform::TableViewDropOperation::Above)
        return reorderLibraries(info, row);

    const QMimeData& pasteboard = info.draggingPasteboard();
    if (platform::Pasteboard::hasURLs(pasteboard)) {
        QList<QUrl> libraries;
        for (const QUrl& url : platform::Pasteboard::fileURLs(pasteboard))
            if (VLLibrary::isValidLibraryAtPath(url.toLocalFile()))
                libraries.append(url);
        if (!libraries.isEmpty()) {
            addLibrariesFromURLs(libraries);
            return true;
        }
    }
    const std::shared_ptr<VLListItem> item = itemAtRow(row);
    if (!item)
        return false;
    std::shared_ptr<VLListItem> newItem;
    platform::ErrorPtr error;
    const bool accepted = item->acceptDrop(info, &newItem, &error);
    if (accepted && newItem && newItem->listItemState() != 2) {
        addListItem(newItem);
        setSelectedListItem(newItem);
    }
    displayError(error);
    return accepted;
}

// The dragged libraries leave the catalogue by identity (positions taken
// before the first removal would name other libraries after it) and come
// back at the drop position, lowered for each that stood above it, in the
// pasteboard's order.
bool VLLibraryListController::reorderLibraries(const platform::DraggingInfo& info, int row)
{
    if (!m_libraryManager)
        return false;
    const std::vector<std::shared_ptr<VLLibrary>> dragged =
        VLLibrary::librariesFromPasteboard(info.draggingPasteboard(), m_libraryManager);
    if (dragged.empty())
        return false;
    const std::vector<std::shared_ptr<VLLibrary>> catalogue = m_libraryManager->libraries();
    // The header is row 0; the libraries follow in catalogue order.
    int position = std::clamp(row - 1, 0, static_cast<int>(catalogue.size()));
    const int dropPosition = position;
    for (const auto& library : dragged) {
        const auto at = std::find(catalogue.begin(), catalogue.end(), library);
        if (at != catalogue.end() && at - catalogue.begin() < dropPosition)
            --position;
    }
    const std::shared_ptr<VLListItem> selected = m_selectedListItem;
    for (const auto& library : dragged) {
        const std::vector<std::shared_ptr<VLLibrary>> now = m_libraryManager->libraries();
        const auto at = std::find(now.begin(), now.end(), library);
        if (at != now.end())
            m_libraryManager->removeObjectFromLibrariesAtIndex(static_cast<std::uint32_t>(at - now.begin()));
    }
    for (std::size_t i = 0; i < dragged.size(); ++i)
        m_libraryManager->insertObjectInLibrariesAtIndex(dragged[i], static_cast<std::uint32_t>(position) + static_cast<std::uint32_t>(i));
    // A moved library that was selected stays selected.
    if (selected && rowOfItem(selected.get()) >= 0)
        setSelectedListItem(selected);
    return true;
}

void VLLibraryListController::addLibrariesFromURLs(const QList<QUrl>& urls)
{
    if (!m_libraryManager)
        return;
    QStringList paths;
    for (const QUrl& url : urls) {
        const QString path = url.toLocalFile();
        if (!path.isEmpty() && !paths.contains(path))
            paths.append(path);
    }
    const std::weak_ptr<platform::Object> weakSelf = shared_from_this();
    const std::set<std::shared_ptr<VLLibrary>> added =
        m_libraryManager->addLibrariesFromPaths(paths, [weakSelf](const platform::ErrorPtr& error) {
            if (const auto self = std::static_pointer_cast<VLLibraryListController>(weakSelf.lock()))
                self->displayError(error);
        });
    // The catalogue's change notification has brought them into the list.
    for (const auto& library : added) {
        if (rowOfItem(library.get()) >= 0) {
            setSelectedListItem(library);
            break;
        }
    }
}

void VLLibraryListController::setLibraryManager(const std::shared_ptr<VLLibraryManager>& manager)
{
    if (manager == m_libraryManager)
        return;
    willChangeValueForKey(LibraryManagerKey);
    m_libraryManager = manager;
    didChangeValueForKey(LibraryManagerKey);
}
