#include "Varnel/Source/Compare/TestHarness/VLTestViewController.h"

#include "Varnel/Source/Compare/TestHarness/VLTest.h"
#include "Varnel/Source/Compare/TestHarness/VLTestSetupListItem.h"

#include "ZRAppKit/ViewControllers/ZRFormRegistry.h"

#include "Platform/Foundation/MutableArrayProxy.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/UI/ArrayController.h"
#include "Platform/UI/ArrayTableModel.h"

#include <QtCore/QMimeData>
#include <QtGui/QDrag>
#include <QtGui/QDragEnterEvent>
#include <QtGui/QDropEvent>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTableView>

#include "ui_Test.h"

ZR_REGISTER_FORM("Test", Ui::Test);

namespace vltestviewcontroller {

// Starts drags from a table and hands drops on it to the pane.
class DragHandler : public QObject
{
public:
    DragHandler(const std::weak_ptr<VLTestViewController>& pane, QObject* parent)
        : QObject(parent)
        , m_pane(pane)
    {
    }

    void watch(QAbstractItemView* table)
    {
        table->setAcceptDrops(true);
        table->viewport()->setAcceptDrops(true);
        table->viewport()->installEventFilter(this);
        m_tables.push_back(table);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        QAbstractItemView* table = tableOf(watched);
        const auto pane = m_pane.lock();
        if (!table || !pane)
            return false;
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            m_pressPosition = static_cast<QMouseEvent*>(event)->position().toPoint();
            return false;
        case QEvent::MouseMove: {
            auto* move = static_cast<QMouseEvent*>(event);
            if (!(move->buttons() & Qt::LeftButton) ||
                (move->position().toPoint() - m_pressPosition).manhattanLength() < QApplication::startDragDistance())
                return false;
            std::vector<int> rows;
            for (const QModelIndex& index : table->selectionModel()->selectedRows())
                rows.push_back(index.row());
            auto data = std::make_unique<QMimeData>();
            if (!pane->tableViewWriteRowsWithIndexes(table, rows, *data))
                return false;
            auto* drag = new QDrag(table);
            drag->setMimeData(data.release());
            drag->exec(Qt::CopyAction);
            return true;
        }
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            auto* drag = static_cast<QDragMoveEvent*>(event);
            const int row = rowAt(table, drag->position().toPoint());
            if (pane->tableViewValidateDrop(table, *drag->mimeData(), row) == platform::DragOperation::None) {
                drag->ignore();
            } else {
                drag->setDropAction(Qt::CopyAction);
                drag->accept();
            }
            return true;
        }
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            if (pane->tableViewAcceptDrop(table, *drop->mimeData(), rowAt(table, drop->position().toPoint()))) {
                drop->setDropAction(Qt::CopyAction);
                drop->accept();
            } else {
                drop->ignore();
            }
            return true;
        }
        default:
            return false;
        }
    }

private:
    QAbstractItemView* tableOf(QObject* viewport) const
    {
        for (const auto& table : m_tables)
            if (table && table->viewport() == viewport)
                return table;
        return nullptr;
    }
    // The row a drop at the point goes before: the row under it, or the end.
    static int rowAt(QAbstractItemView* table, QPoint point)
    {
        const QModelIndex index = table->indexAt(point);
        return index.isValid() ? index.row() : table->model()->rowCount();
    }

    std::weak_ptr<VLTestViewController> m_pane;
    std::vector<QPointer<QAbstractItemView>> m_tables;
    QPoint m_pressPosition;
};

const QString AvailableTestsKey = QStringLiteral("availableTests");
const QString ChosenTestsKey = QStringLiteral("chosenTests");

} // namespace vltestviewcontroller

const VLContentViewControllerClass& VLTestViewController::staticClass()
{
    static const VLContentViewControllerClassOf<VLTestViewController> cls(
        platform::ClassBuilder<VLTestViewController>(QStringLiteral("VLTestViewController"))
            .method<&VLTestViewController::loadSettings>(QStringLiteral("loadSettings:"))
            .method<&VLTestViewController::runTests>(QStringLiteral("runTests:")));
    return cls;
}
PLATFORM_REGISTER_CLASS(VLTestViewController);

VLTestViewController::VLTestViewController(const std::shared_ptr<ZRWindowController>& windowController)
    : VLContentViewController(windowController)
{
}

VLTestViewController::~VLTestViewController()
{
    if (m_availableTestsArrayController)
        m_availableTestsArrayController->unbindContentArray();
    if (m_chosenTestsArrayController)
        m_chosenTestsArrayController->unbindContentArray();
}

QString VLTestViewController::viewNibName() const
{
    return QStringLiteral("Test");
}

QAbstractItemView* VLTestViewController::availableTestsTableView() const
{
    return m_availableTestsTableView;
}

QAbstractItemView* VLTestViewController::chosenTestsTableView() const
{
    return m_chosenTestsTableView;
}

void VLTestViewController::loadView()
{
    ZRViewController::loadView();
}

std::shared_ptr<VLTestSetupListItem> VLTestViewController::testListItem() const
{
    return std::dynamic_pointer_cast<VLTestSetupListItem>(representedObject().object());
}

void VLTestViewController::loadSettings(const platform::Value&)
{
    if (const auto item = testListItem())
        item->loadSettings();
}

void VLTestViewController::runTests(const platform::Value&)
{
    if (const auto item = testListItem())
        item->runTests();
}

void VLTestViewController::zr_viewDidLoad()
{
    VLContentViewController::zr_viewDidLoad();
    auto* ui = form<Ui::Test>();
    if (!ui)
        return;
    m_availableTestsTableView = ui->availableTestsTableView;
    m_chosenTestsTableView = ui->chosenTestsTableView;
    const std::weak_ptr<VLTestViewController> weakSelf =
        std::static_pointer_cast<VLTestViewController>(shared_from_this());
    auto* handler = new vltestviewcontroller::DragHandler(weakSelf, view());
    m_dragHandler = handler;
    const auto makeTable = [&](QTableView* table, const QString& key) {
        auto controller = std::make_shared<platform::ArrayController>();
        controller->bindContentArray(*this, QStringLiteral("representedObject.") + key);
        auto* model = new platform::ArrayTableModel(controller, {{.title = QStringLiteral("Name"),
                                                                  .keyPath = QStringLiteral("name")}},
                                                    table);
        table->setModel(model);
        table->setSelectionBehavior(QAbstractItemView::SelectRows);
        table->horizontalHeader()->setStretchLastSection(true);
        table->verticalHeader()->hide();
        handler->watch(table);
        return controller;
    };
    m_availableTestsArrayController = makeTable(ui->availableTestsTableView, vltestviewcontroller::AvailableTestsKey);
    m_chosenTestsArrayController = makeTable(ui->chosenTestsTableView, vltestviewcontroller::ChosenTestsKey);
    QObject::connect(ui->loadSettingsButton, &QPushButton::clicked, ui->loadSettingsButton, [weakSelf] {
        if (const auto self = weakSelf.lock())
            self->loadSettings(platform::Value());
    });
    QObject::connect(ui->runTestsButton, &QPushButton::clicked, ui->runTestsButton, [weakSelf] {
        if (const auto self = weakSelf.lock())
            self->runTests(platform::Value());
    });
}

QString VLTestViewController::listKeyForTable(const QAbstractItemView* tableView) const
{
    if (tableView && tableView == m_availableTestsTableView)
        return vltestviewcontroller::AvailableTestsKey;
    if (tableView && tableView == m_chosenTestsTableView)
        return vltestviewcontroller::ChosenTestsKey;
    return QString();
}

bool VLTestViewController::tableViewWriteRowsWithIndexes(QAbstractItemView* tableView, const std::vector<int>& rows,
                                                         QMimeData& pasteboard)
{
    const QString key = listKeyForTable(tableView);
    const auto item = testListItem();
    if (key.isEmpty() || !item || rows.empty())
        return false;
    const auto tests = key == vltestviewcontroller::ChosenTestsKey ? item->chosenTests() : item->availableTests();
    platform::ValueArray names;
    for (const int row : rows)
        if (row >= 0 && static_cast<std::size_t>(row) < tests.size())
            names.push_back(platform::Value(tests[row]->name()));
    if (names.empty())
        return false;
    const QByteArray data =
        platform::dataFromPropertyList(platform::Value(names), platform::PropertyListFormat::Xml, nullptr);
    if (!platform::Pasteboard::writeItems(pasteboard, testPasteboardType(), {data}))
        return false;
    m_dragSourceTableView = tableView;
    return true;
}

platform::DragOperation VLTestViewController::tableViewValidateDrop(QAbstractItemView* tableView,
                                                                    const QMimeData& pasteboard, int)
{
    if (listKeyForTable(tableView).isEmpty() || platform::Pasteboard::readItems(pasteboard, testPasteboardType()).isEmpty())
        return platform::DragOperation::None;
    return platform::DragOperation::Copy;
}

bool VLTestViewController::tableViewAcceptDrop(QAbstractItemView* tableView, const QMimeData& pasteboard, int row)
{
    const QString targetKey = listKeyForTable(tableView);
    const QString sourceKey = listKeyForTable(m_dragSourceTableView);
    const auto item = testListItem();
    const QList<QByteArray> items = platform::Pasteboard::readItems(pasteboard, testPasteboardType());
    if (targetKey.isEmpty() || sourceKey.isEmpty() || !item || items.isEmpty())
        return false;
    const platform::Value names = platform::propertyListFromData(items.front(), nullptr, nullptr);
    if (!names.isArray())
        return false;

    platform::MutableArrayProxy source = item->mutableArrayValueForKey(sourceKey);
    platform::MutableArrayProxy target = item->mutableArrayValueForKey(targetKey);
    std::size_t destination = row < 0 ? target.count() : std::min<std::size_t>(row, target.count());
    // The dragged tests, in drag order, each taken out of the source list.
    platform::ValueArray moving;
    for (const platform::Value& name : names.array()) {
        for (std::size_t i = 0; i < source.count(); ++i) {
            const auto test = source.objectAtIndex(i).objectAs<VLTest>();
            if (!test || test->name() != name.toString())
                continue;
            moving.push_back(source.objectAtIndex(i));
            source.removeObjectAtIndex(i);
            // Within one table the rows above the drop row close up.
            if (sourceKey == targetKey && i < destination)
                --destination;
            break;
        }
    }
    if (moving.empty())
        return false;
    for (const platform::Value& test : moving)
        target.insertObject(test, std::min(destination++, target.count()));
    return true;
}
