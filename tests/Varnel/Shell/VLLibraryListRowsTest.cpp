// The library list's rows: the row cell's layout and drawing, the check-mark
// column's hover, the stripes, the pruned context menu, editing kept to the
// name, and the task rows' status views.
//
// What is checked:
//   - the layout as a table of rectangles for large and small rows, with and
//     without icon, status, badge and operation, and the badges that bend
//     the rules (taller than the row, no width, no text);
//   - how a row is drawn: bold only for the active library, the name's
//     colour on plain and selected rows, stripes on odd rows only;
//   - the hover check mark on every visible row, also after the row height
//     changed under the mouse;
//   - the context menu keeps the entries that validate for the clicked row;
//   - clicks and edits outside the name start nothing;
//   - a status view shows its cancel button only for a cancellable task, and
//     never keeps it once the mouse has left;
//   - pictures of the rows (list-rows-large, list-rows-small,
//     list-row-cancel) over catalogued fixture libraries, one of them gone.

#include "ContentPaneTestSupport.h"

#include "Varnel/Source/Catalogue/VLBadgeIconImageRep.h"
#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Catalogue/VLLibraryManager.h"
#include "Varnel/Source/Catalogue/VLUtilities.h"
#include "Varnel/Source/Shell/VLGroupListItem.h"
#include "Varnel/Source/Shell/VLLibraryListActiveCell.h"
#include "Varnel/Source/Shell/VLLibraryListTableView.h"
#include "Varnel/Source/Shell/VLLibraryListTableViewDelegate.h"
#include "Varnel/Source/Shell/VLListItemCell.h"
#include "Varnel/Source/Shell/VLListItemStatusView.h"

#include "ZRAppKit/ZRSpinningProgressIndicator.h"

#include "Platform/Foundation/Class.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/UI/TableViewColumn.h"
#include "Platform/UI/UserInterfaceItem.h"
#include "support/TestSupport.h"
#include "tests/Varnel/Shared/ReaderTestSupport.h"
#include "tests/fixtures/LibraryBuilder.h"
#include "tests/fixtures/LibraryDescription.h"
#include "tests/fixtures/PreferencesWriter.h"

#include <QtCore/QDir>
#include <QtGui/QPainter>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QTableView>
#include <QtWidgets/QToolButton>

#include <gtest/gtest.h>

#include <map>

using platform::Value;

namespace vllibrarylistrowstest {

using namespace contentpanetest;

// A task's row: its operation a test task; whether it can be cancelled is
// the test's to say, as a task item of the task areas decides it.
class TaskItem : public VLListItem
{
public:
    explicit TaskItem(const QString& name, bool cancellable = true)
        : cancellable(cancellable)
    {
        setName(name);
        setGroupIdentifier(QStringLiteral("Operations"));
        setIcon(VLListItem::bundleIcon(QStringLiteral("import")));
    }
    bool canCancel() const override { return cancellable; }

    bool cancellable;
};

// A task row with its (unstarted) task; the item is its task's delegate, so
// the task comes once the item is shared.
std::shared_ptr<TaskItem> taskItem(const QString& name, bool cancellable = true)
{
    auto item = std::make_shared<TaskItem>(name, cancellable);
    item->setOperation(std::make_shared<TestTask>());
    return item;
}

// A square icon of camera-roll blue, the size library icons come in.
QIcon squareIcon()
{
    QPixmap pixmap(32, 32);
    pixmap.fill(QColor(70, 120, 200));
    return QIcon(pixmap);
}

// Moves the mouse over `widget` at `position` the way the window system
// does, so that enter and leave events follow.
void moveMouse(QWidget* widget, QPoint position)
{
    QWidget* window = widget->window();
    QTest::mouseMove(window->windowHandle(), widget->mapTo(window, position));
    QCoreApplication::processEvents();
}

// A plain row with just what the test gives it.
std::shared_ptr<VLListItem> plainItem(const QString& name, bool withIcon)
{
    auto item = std::make_shared<VLListItem>();
    item->setName(name);
    item->setIcon(withIcon ? squareIcon() : QIcon());
    return item;
}

// A badge icon of exactly that size, drawn as a plain grey block.
QIcon blockBadge(int width, int height)
{
    QPixmap pixmap(width, height);
    pixmap.fill(Qt::gray);
    return QIcon(pixmap);
}

// Receives the status views' cancel action.
class CancelTarget : public platform::Object
{
    PLATFORM_OBJECT(CancelTarget, platform::Object)

public:
    void cancelListItem(const Value& sender) { senders.push_back(sender.objectAs<VLListItemStatusView>().get()); }
    std::vector<VLListItemStatusView*> senders;
};

// The list controller's part, as far as the rows need it: the items of the
// rows, the small-rows setting, the status views of the task rows.
class RowsDelegate : public VLLibraryListTableViewDelegate
{
public:
    using VLLibraryListTableViewDelegate::dynamicTableView;

    std::vector<std::shared_ptr<VLListItem>> rows;
    bool small = false;
    std::shared_ptr<VLListItemCell> nameCell;
    CancelTarget* target = nullptr;
    std::map<const VLListItem*, QPointer<VLListItemStatusView>> statusViews;

    void tableViewWillDisplayCell(VLLibraryListTableView&, platform::Cell& cell, platform::TableViewColumn&,
                                  int row) override
    {
        const std::shared_ptr<VLListItem>& item = rows.at(static_cast<std::size_t>(row));
        if (auto* name = dynamic_cast<VLListItemCell*>(&cell)) {
            name->setListItem(item);
            name->setUseSmallIcons(small);
        } else if (auto* active = dynamic_cast<VLLibraryListActiveCell*>(&cell)) {
            const bool library = dynamic_cast<VLLibrary*>(item.get()) != nullptr;
            active->setTransparent(!library);
            active->setEnabled(library);
        }
    }
    bool tableViewIsGroupRow(VLLibraryListTableView&, int row) override { return rows.at(row)->isGroup(); }
    double tableViewHeightOfRow(VLLibraryListTableView&, int row) override
    {
        return rows.at(static_cast<std::size_t>(row))->isGroup() ? 18.0 : -1.0;
    }
    bool tableViewShouldSelectRow(VLLibraryListTableView&, int row) override
    {
        return !rows.at(static_cast<std::size_t>(row))->isGroup();
    }
    bool tableViewShouldEditTableColumn(VLLibraryListTableView&, platform::TableViewColumn&, int row) override
    {
        return rows.at(static_cast<std::size_t>(row))->canEditName();
    }

    std::optional<QWidget*> dynamicTableView(ATDynamicTableView& table, int row) override
    {
        const std::shared_ptr<VLListItem>& item = rows.at(static_cast<std::size_t>(row));
        if (!item->operation())
            return nullptr;
        nameCell->setListItem(item);
        nameCell->setUseSmallIcons(small);
        QRectF progress;
        nameCell->calcIconRect(nullptr, nullptr, nullptr, nullptr, &progress, QRectF(table.rectOfRow(row)));
        QPointer<VLListItemStatusView>& view = statusViews[item.get()];
        if (view) {
            view->setGeometry(progress.toAlignedRect());
        } else {
            view = new VLListItemStatusView(progress.toAlignedRect());
            view->setTarget(target);
            view->setAction(QStringLiteral("cancelListItem:"));
        }
        view->setListItem(item);
        return view.data();
    }
};

// The list's table with its two columns over the delegate's rows.
class ListTable
{
public:
    explicit ListTable(std::vector<std::shared_ptr<VLListItem>> rows, int width = 280, double rowHeight = 36)
        : nameCell(std::make_shared<VLListItemCell>())
        , activeCell(std::make_shared<VLLibraryListActiveCell>())
    {
        delegate.rows = std::move(rows);
        delegate.nameCell = nameCell->copy();
        delegate.target = &target;
        auto active = std::make_shared<platform::TableViewColumn>(VLLibraryListTableView::activeColumnIdentifier());
        active->setWidth(22);
        active->setDataCell(table.makeDataCell(activeCell));
        auto name = std::make_shared<platform::TableViewColumn>(VLLibraryListTableView::nameColumnIdentifier());
        name->setWidth(width - 22);
        name->setDataCell(table.makeDataCell(nameCell));
        table.addTableColumn(active);
        table.addTableColumn(name);
        table.setDelegate(&delegate);
        table.setDataSource([this] { return static_cast<int>(delegate.rows.size()); },
                            [this](int row, const platform::TableViewColumn& column) {
                                const auto& item = delegate.rows.at(static_cast<std::size_t>(row));
                                if (column.identifier() == VLLibraryListTableView::activeColumnIdentifier()) {
                                    const auto* library = dynamic_cast<const VLLibrary*>(item.get());
                                    return library ? Value(library->isActive()) : Value();
                                }
                                return Value(item->name());
                            });
        table.setEditedValueSink([this](const Value& value, int row, const platform::TableViewColumn& column) {
            edits.emplace_back(row, column.identifier(), value);
            return true;
        });
        table.setRowHeight(rowHeight);
        view()->resize(width, 260);
        view()->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(view()));
        QCoreApplication::processEvents();
    }
    ~ListTable() { table.setDelegate(nullptr); }

    QTableView* view() const { return static_cast<QTableView*>(table.view()); }
    QWidget* viewport() const { return view()->viewport(); }
    QRect cell(int row, const QString& column) const
    {
        return table.frameOfCellAtColumn(table.columnWithIdentifier(column), row);
    }
    QRect nameFrame(int row) const { return cell(row, VLLibraryListTableView::nameColumnIdentifier()); }
    QRect activeFrame(int row) const { return cell(row, VLLibraryListTableView::activeColumnIdentifier()); }
    // The name's rectangle inside the row's name cell.
    QRect nameRect(int row)
    {
        delegate.nameCell->setListItem(delegate.rows.at(static_cast<std::size_t>(row)));
        delegate.nameCell->setUseSmallIcons(delegate.small);
        return delegate.nameCell->editingFrameForCellFrame(QRectF(nameFrame(row))).toAlignedRect();
    }
    QImage picture() const { return viewport()->grab().toImage(); }

    VLLibraryListTableView table;
    RowsDelegate delegate;
    CancelTarget target;
    std::shared_ptr<VLListItemCell> nameCell;
    std::shared_ptr<VLLibraryListActiveCell> activeCell;
    std::vector<std::tuple<int, QString, Value>> edits;
};

// The libraries of the pictures: "Family" (iPhoto's current library),
// "Travel" (being opened, with a search's count badge) and "Old Disk" (its
// folder gone), as the catalogue holds them.
class ListRows : public readertest::ReaderTest
{
protected:
    void SetUp() override
    {
        ReaderTest::SetUp();
        startShell();
        userFolders = std::make_unique<fixtures::ScopedUserFolders>(m_folder.filePath(QStringLiteral("user")));
    }

    void TearDown() override
    {
        if (manager && manager->openLibraryOperation())
            manager->endOpenLibraryOperation();
        manager.reset();
        userFolders.reset();
        ReaderTest::TearDown();
    }

    QString libraryFolder(const QString& name)
    {
        fixtures::LibraryDescription description;
        description.kind = fixtures::LibraryKind::AlbumData;
        description.name = name;
        description.extension = QStringLiteral("photolibrary");
        const QString where = m_folder.filePath(QStringLiteral("user/home/Pictures"));
        QDir().mkpath(where);
        return fixtures::LibraryBuilder::build(description, where).path;
    }

    // The catalogue of the three libraries, "Family" current.
    void makeCatalogue()
    {
        const QString family = libraryFolder(QStringLiteral("Family"));
        const QString travel = libraryFolder(QStringLiteral("Travel"));
        const QString oldDisk = libraryFolder(QStringLiteral("Old Disk"));
        fixtures::writePlistFile(VLGlobalIPhotoPrefsPath(), fixtures::PlistForm::Xml,
                                 {{"RootDirectory", Value(family)}});
        manager = std::make_shared<VLLibraryManager>();
        manager->setAutosave(false);
        for (const QString& path : {family, travel, oldDisk})
            manager->addLibrary(VLLibrary::create(path));
        ASSERT_EQ(manager->countOfLibraries(), 3u);
        ASSERT_EQ(manager->activeLibrary(), manager->objectInLibrariesAtIndex(0));
        ASSERT_TRUE(QDir(oldDisk).removeRecursively());
        VLBadgeIconImageRep badge;
        badge.setBadgeString(QStringLiteral("7"));
        library(1)->setBadgeIcon(badge.icon());
        ASSERT_EQ(manager->beginOpenLibraryOperation(std::make_shared<TestTask>(), library(1)), nullptr);
    }

    std::shared_ptr<VLLibrary> library(std::uint32_t index) const { return manager->objectInLibrariesAtIndex(index); }

    // Header, the three libraries, header, one copy task.
    std::vector<std::shared_ptr<VLListItem>> catalogueRows(const std::shared_ptr<TaskItem>& task) const
    {
        return {std::make_shared<VLGroupListItem>(QStringLiteral("iPhoto Libraries")),
                library(0),
                library(1),
                library(2),
                std::make_shared<VLGroupListItem>(QStringLiteral("Operations")),
                task};
    }

    std::unique_ptr<fixtures::ScopedUserFolders> userFolders;
    std::shared_ptr<VLLibraryManager> manager;
};

// Rectangles as text, for messages.
std::string text(const QRectF& r)
{
    return QStringLiteral("(%1,%2 %3x%4)").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toStdString();
}

void expectRect(const QRectF& actual, const QRectF& expected, const char* what, const char* part)
{
    const bool same = std::abs(actual.x() - expected.x()) < 0.01 && std::abs(actual.y() - expected.y()) < 0.01
        && std::abs(actual.width() - expected.width()) < 0.01 && std::abs(actual.height() - expected.height()) < 0.01;
    EXPECT_TRUE(same || (actual.isEmpty() && expected.isEmpty() && expected.isNull()))
        << what << ", " << part << ": " << text(actual) << " instead of " << text(expected);
}

} // namespace vllibrarylistrowstest

using namespace vllibrarylistrowstest;

const platform::Class& CancelTarget::staticClass()
{
    static const platform::Class cls(platform::ClassBuilder<CancelTarget>(QStringLiteral("VLListRowsCancelTarget"))
                                         .method<&CancelTarget::cancelListItem>(QStringLiteral("cancelListItem:")));
    return cls;
}

// The layout of a 200-wide row as rectangles; T is one line's height.
TEST(ListItemCellLayout, rectanglesForLargeAndSmallRows)
{
    startShell();
    VLListItemCell cell;
    const double T = cell.cellSize().height();
    ASSERT_GT(T, 8.0);
    ASSERT_LT(T, 18.0);
    const QRectF none;
    const struct
    {
        const char* what;
        double height;
        bool small;
        bool icon;
        QString status;
        QSizeF badge;  // empty height: no badge
        bool operation;
        QRectF icon_, name, status_, badge_, progress;
    } rows[] = {
        {"everything, large", 36, false, true, "Open", {26, 14}, true,
         {0, 0, 36, 36}, {36, 0, 122, T}, {39, T + 3, 116, 36 - T - 6}, {158, 11, 26, 14}, {184, 10, 16, 16}},
        {"everything, small: no status line, the name centred", 18, true, true, "Open", {26, 14}, true,
         {0, 0, 18, 18}, {18, (18 - T) / 2, 140, T}, none, {158, 2, 26, 14}, {184, 1, 16, 16}},
        {"a status in small rows is never shown", 18, true, false, "Opening\u2026", {}, false,
         none, {0, (18 - T) / 2, 200, T}, none, none, none},
        {"no operation: no progress area, the badge at the right edge", 36, false, true, {}, {26, 14}, false,
         {0, 0, 36, 36}, {36, (36 - T) / 2, 138, T}, none, {174, 11, 26, 14}, none},
        {"neither icon nor operation: the name takes the row", 36, false, false, {}, {}, false,
         none, {0, (36 - T) / 2, 200, T}, none, none, none},
        {"a badge taller than the row is scaled to its height", 36, false, false, {}, {60, 200}, false,
         none, {0, (36 - T) / 2, 200 - 60 * 36.0f / 200.0f, T}, none,
         {200 - 60 * 36.0f / 200.0f, 0, 60 * 36.0f / 200.0f, 36}, none},
        {"a badge of no width takes no room", 36, false, false, {}, {0, 14}, true,
         none, {0, (36 - T) / 2, 184, T}, none, {184, 11, 0, 14}, {184, 10, 16, 16}},
        {"a status message of 300 characters stays in its rectangle", 36, false, true, QString(300, u'x'), {}, false,
         {0, 0, 36, 36}, {36, 0, 164, T}, {39, T + 3, 158, 36 - T - 6}, none, none},
    };
    for (const auto& row : rows) {
        auto item = plainItem(QStringLiteral("Family"), row.icon);
        item->setStatusMessage(row.status);
        if (row.badge.height() > 0) {
            if (row.badge.width() > 0) {
                item->setBadgeIcon(blockBadge(static_cast<int>(row.badge.width()), static_cast<int>(row.badge.height())));
            } else {
                VLBadgeIconImageRep empty;
                empty.setSize(row.badge);
                item->setBadgeIcon(empty.icon());
            }
        }
        if (row.operation)
            item->setOperation(std::make_shared<TestTask>());
        cell.setListItem(item);
        cell.setUseSmallIcons(row.small);
        QRectF icon, name, status, badge, progress;
        cell.calcIconRect(&icon, &name, &status, &badge, &progress, QRectF(0, 0, 200, row.height));
        expectRect(icon, row.icon_, row.what, "icon");
        expectRect(name, row.name, row.what, "name");
        expectRect(status, row.status_, row.what, "status");
        expectRect(badge, row.badge_, row.what, "badge");
        expectRect(progress, row.progress, row.what, "progress");
        // Out-rectangles are optional.
        cell.calcIconRect(nullptr, nullptr, nullptr, nullptr, nullptr, QRectF(0, 0, 200, row.height));
    }
}

// The row's edge cases, one row each.
TEST_F(ListRows, edgeCases)
{
    makeCatalogue();
    auto task = taskItem(QStringLiteral("Copy Photos to Family"), false);
    const struct
    {
        const char* what;
        std::function<void()> check;
    } rows[] = {
        {"an empty badge string still makes a pill 26 wide, centred in the row",
         [&] {
             VLBadgeIconImageRep empty;
             empty.setBadgeString(QString());
             auto item = plainItem(QStringLiteral("Travel"), false);
             item->setBadgeIcon(empty.icon());
             VLListItemCell cell;
             cell.setListItem(item);
             QRectF badge;
             cell.calcIconRect(nullptr, nullptr, nullptr, &badge, nullptr, QRectF(0, 0, 200, 36));
             EXPECT_EQ(badge, QRectF(174, 11, 26, 14));
         }},
        {"the active library is bold; the others are regular, also when selected",
         [&] {
             const QPalette palette = QApplication::palette();
             VLListItemCell cell;
             // Dark pixels right of the icon: a bold name has more of them.
             const auto ink = [&](const std::shared_ptr<VLListItem>& item, bool selected) {
                 QImage image(200, 36, QImage::Format_ARGB32_Premultiplied);
                 image.fill(selected ? palette.color(QPalette::Highlight) : QColor(Qt::white));
                 QPainter painter(&image);
                 cell.setListItem(item);
                 cell.setBackgroundStyle(selected ? VLListItemCell::BackgroundStyle::Dark
                                                  : VLListItemCell::BackgroundStyle::Light);
                 cell.drawInteriorWithFrame(painter, QRectF(0, 0, 200, 36), palette);
                 painter.end();
                 const QColor text = selected ? palette.color(QPalette::HighlightedText) : QColor(Qt::black);
                 int count = 0;
                 for (int y = 0; y < image.height(); ++y)
                     for (int x = 40; x < image.width(); ++x)
                         count += std::abs(qGray(image.pixel(x, y)) - qGray(text.rgb())) < 60 ? 1 : 0;
                 return count;
             };
             ASSERT_EQ(manager->activeLibrary(), library(0));
             // A plain row showing the same as the library, but no library.
             const auto lookalike = [](const std::shared_ptr<VLLibrary>& library) {
                 auto item = plainItem(library->name(), true);
                 item->setStatusMessage(library->statusMessage());
                 item->setBadgeIcon(library->badgeIcon());
                 if (library->operation())
                     item->setOperation(std::make_shared<TestTask>());
                 return item;
             };
             for (bool selected : {false, true}) {
                 EXPECT_GT(ink(library(0), selected), ink(lookalike(library(0)), selected))
                     << "the active library, selected " << selected;
                 EXPECT_EQ(ink(library(1), selected), ink(lookalike(library(1)), selected))
                     << "another library, selected " << selected;
             }
             EXPECT_FALSE(cell.font().bold()) << "the shared cell's font comes back regular";
         }},
        {"the name's colour: highlighted text on a selected row unless the item has its own (a missing folder's red)",
         [&] {
             ListTable list(catalogueRows(task));
             list.view()->selectRow(3);
             QCoreApplication::processEvents();
             const QImage picture = list.picture();
             const QRect name = list.nameRect(3);
             bool red = false;
             for (int x = name.left(); x < name.right() && !red; ++x)
                 for (int y = name.top(); y < name.bottom() && !red; ++y) {
                     const QColor c = picture.pixelColor(x, y);
                     red = c.red() > 180 && c.green() < 80 && c.blue() < 80;
                 }
             EXPECT_TRUE(red) << "\"Old Disk\" stays red on its selected row";
         }},
        {"names with newlines and right-to-left names stay on one line inside the name's rectangle",
         [&] {
             for (const QString& name : {QStringLiteral("Summer\nWinter\nSpring"),
                                         QStringLiteral("\u05E1\u05E4\u05E8\u05D9\u05D9\u05EA \u05EA\u05DE\u05D5\u05E0\u05D5\u05EA")}) {
                 auto item = plainItem(name, true);
                 VLListItemCell cell;
                 cell.setListItem(item);
                 QImage image(200, 36, QImage::Format_ARGB32_Premultiplied);
                 image.fill(Qt::white);
                 QPainter painter(&image);
                 cell.drawInteriorWithFrame(painter, QRectF(0, 0, 200, 36), QApplication::palette());
                 painter.end();
                 QRectF icon, nameRect;
                 cell.calcIconRect(&icon, &nameRect, nullptr, nullptr, nullptr, QRectF(0, 0, 200, 36));
                 int inside = 0, outside = 0;
                 for (int y = 0; y < 36; ++y)
                     for (int x = static_cast<int>(icon.right()) + 1; x < 200; ++x) {
                         if (qGray(image.pixel(x, y)) > 128)
                             continue;
                         (nameRect.adjusted(-1, -1, 1, 1).contains(QPointF(x + 0.5, y + 0.5)) ? inside : outside) += 1;
                     }
                 EXPECT_GT(inside, 20) << name.toStdString();
                 EXPECT_EQ(outside, 0) << name.toStdString();
             }
         }},
        {"a task that cannot be cancelled keeps its spinner under the mouse",
         [&] {
             ListTable list(catalogueRows(task));
             auto* status = dynamic_cast<VLListItemStatusView*>(list.table.viewInRow(5));
             ASSERT_TRUE(status);
             moveMouse(status, QPoint(8, 8));
             QCoreApplication::processEvents();
             EXPECT_TRUE(status->progressIndicator()->isVisible());
             EXPECT_TRUE(status->cancelButton()->isHidden());
         }},
        {"stripes on rows 1, 3 and 5, none on rows 0, 2 and 4",
         [&] {
             std::vector<std::shared_ptr<VLListItem>> plain;
             for (int i = 0; i < 6; ++i)
                 plain.push_back(plainItem(QStringLiteral("R%1").arg(i), false));
             ListTable list(plain, 200, 18);
             list.view()->clearSelection();
             QCoreApplication::processEvents();
             const QImage picture = list.picture();
             for (int row = 0; row < 6; ++row) {
                 const QRect frame = list.nameFrame(row);
                 const QColor c = picture.pixelColor(frame.right() - 4, frame.center().y());
                 EXPECT_EQ(c.red(), row % 2 ? 242 : 255) << "row " << row << text(frame) << picture.width();
             }
         }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        row.check();
    }
}

// The faint check mark follows the mouse down the check-mark column, in
// large rows and again after the rows became small under the mouse.
TEST_F(ListRows, hoverCheckMarkOnEveryVisibleRowAfterAHeightChange)
{
    makeCatalogue();
    ASSERT_FALSE(VLLibraryListActiveCell::hoverImage().isNull());
    ASSERT_FALSE(VLLibraryListActiveCell::checkmarkImage().isNull()) << "the image \"checkmark16\"";
    auto task = taskItem(QStringLiteral("Copy Photos to Family"));
    ListTable list(catalogueRows(task));
    const int active = list.table.columnWithIdentifier(VLLibraryListTableView::activeColumnIdentifier());
    const auto sweep = [&](const char* when) {
        for (int row = 0; row < 6; ++row) {
            moveMouse(list.viewport(), list.activeFrame(row).center());
            QCoreApplication::processEvents();
            EXPECT_EQ(list.table.mouseRow(), row) << when << text(list.activeFrame(row)) << text(list.activeFrame(row - 1));
            EXPECT_EQ(list.table.mouseColumn(), active) << when;
            ASSERT_TRUE(list.table.mouseCell()) << when;
            EXPECT_FALSE(list.table.mouseCell()->image().isNull()) << when << ", row " << row;
            EXPECT_EQ(list.table.preparedCellAtColumn(active, row), list.table.mouseCell()) << when;
            EXPECT_NE(list.table.preparedCellAtColumn(active, row == 0 ? 1 : 0), list.table.mouseCell()) << when;
        }
    };
    sweep("large rows");
    // The mouse stays where it is while the rows shrink beneath it.
    const QPoint resting = list.activeFrame(2).center();
    moveMouse(list.viewport(), resting);
    QCoreApplication::processEvents();
    ASSERT_EQ(list.table.mouseRow(), 2);
    list.delegate.small = true;
    list.table.setRowHeight(18);
    QCoreApplication::processEvents();
    EXPECT_EQ(list.view()->rowHeight(1), 18);
    EXPECT_EQ(list.view()->rowHeight(0), 18) << "headers are 18 high in both sizes";
    EXPECT_EQ(list.table.mouseRow(), list.view()->rowAt(resting.y()))
        << "the hover moved to the row now under the mouse";
    EXPECT_NE(list.table.mouseRow(), 2);
    sweep("small rows");
    list.table.setRowHeight(36);
    EXPECT_EQ(list.view()->rowHeight(0), 18);
    EXPECT_EQ(list.view()->rowHeight(1), 36);

    // Over the name column there is no hover cell.
    moveMouse(list.viewport(), list.nameFrame(1).center());
    QCoreApplication::processEvents();
    EXPECT_EQ(list.table.mouseRow(), -1);
    EXPECT_FALSE(list.table.mouseCell());
}

// A click in the check mark of a library hands the column a value; other
// rows take no click there.
TEST_F(ListRows, aClickInTheCheckMarkColumnReachesOnlyLibraries)
{
    makeCatalogue();
    auto task = taskItem(QStringLiteral("Copy Photos to Family"));
    ListTable list(catalogueRows(task));
    for (int row : {0, 1, 2, 4, 5})
        QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.activeFrame(row).center());
    QCoreApplication::processEvents();
    ASSERT_EQ(list.edits.size(), 2u);
    EXPECT_EQ(std::get<0>(list.edits[0]), 1);
    EXPECT_EQ(std::get<1>(list.edits[0]), QStringLiteral("isActive"));
    EXPECT_EQ(std::get<0>(list.edits[1]), 2);
    EXPECT_TRUE(list.view()->selectionModel()->selectedRows().size() <= 1);
    EXPECT_FALSE(list.view()->selectionModel()->isRowSelected(0)) << "a header is never selected";
}

// The menu keeps the entries whose validators answer yes for the clicked
// row, with no separator at either end or twice in a row.
namespace vllibrarylistrowstest {
class MenuValidator : public platform::Object
{
    PLATFORM_OBJECT(MenuValidator, platform::Object)

public:
    VLLibraryListTableView* table = nullptr;
    std::vector<std::shared_ptr<VLListItem>>* rows = nullptr;

    void openLibrary(const Value&) {}
    void revealLibraryInFinder(const Value&) {}
    void renameLibrary(const Value&) {}
    void sortLibrariesByName(const Value&) {}
    bool validateMenuItem(platform::UserInterfaceItem* item)
    {
        const int row = table->clickedRow();
        if (row < 0)
            return false;
        const auto* library = dynamic_cast<const VLLibrary*>(rows->at(static_cast<std::size_t>(row)).get());
        const QString action = item->action();
        if (action == QLatin1String("renameLibrary:"))
            return rows->at(static_cast<std::size_t>(row))->canEditName();
        if (action == QLatin1String("revealLibraryInFinder:"))
            return library && library->libraryExists();
        return library != nullptr;
    }
};
} // namespace vllibrarylistrowstest

const platform::Class& MenuValidator::staticClass()
{
    static const platform::Class cls(
        platform::ClassBuilder<MenuValidator>(QStringLiteral("VLListRowsMenuValidator"))
            .method<&MenuValidator::openLibrary>(QStringLiteral("openLibrary:"))
            .method<&MenuValidator::revealLibraryInFinder>(QStringLiteral("revealLibraryInFinder:"))
            .method<&MenuValidator::renameLibrary>(QStringLiteral("renameLibrary:"))
            .method<&MenuValidator::sortLibrariesByName>(QStringLiteral("sortLibrariesByName:"))
            .method<&MenuValidator::validateMenuItem>(QStringLiteral("validateMenuItem:")));
    return cls;
}

TEST_F(ListRows, theContextMenuShowsOnlyWhatAppliesToTheClickedRow)
{
    makeCatalogue();
    auto task = taskItem(QStringLiteral("Copy Photos to Family"));
    ListTable list(catalogueRows(task));
    auto validator = std::make_shared<MenuValidator>();
    validator->table = &list.table;
    validator->rows = &list.delegate.rows;
    QMenu menu;
    const auto add = [&](const QString& title, const QString& action) {
        QAction* item = platform::UserInterfaceItem::makeAction(title, action, &menu);
        platform::UserInterfaceItem::of(item).setTarget(validator.get());
        menu.addAction(item);
    };
    menu.addSeparator();
    add(QStringLiteral("Open"), QStringLiteral("openLibrary:"));
    menu.addSeparator();
    add(QStringLiteral("Reveal in File Manager"), QStringLiteral("revealLibraryInFinder:"));
    menu.addSeparator();
    add(QStringLiteral("Rename"), QStringLiteral("renameLibrary:"));
    menu.addSeparator();
    add(QStringLiteral("Sort by Name"), QStringLiteral("sortLibrariesByName:"));
    menu.addSeparator();
    list.table.setMenu(&menu);

    const struct
    {
        int row;
        QStringList shown;
    } cases[] = {
        {1, {"Open", "-", "Reveal in File Manager", "-", "Rename", "-", "Sort by Name"}},
        {3, {"Open", "-", "Rename", "-", "Sort by Name"}},  // its folder is gone
        {0, {}},                                              // a header
        {5, {}},                                              // a task
        {-1, {}},                                             // below the rows
    };
    for (const auto& c : cases) {
        const QPoint where = c.row < 0 ? QPoint(40, list.viewport()->height() - 3) : list.nameFrame(c.row).center();
        QTest::mouseClick(list.viewport(), Qt::RightButton, {}, where);
        std::unique_ptr<QMenu> shown = list.table.menuForEvent(where);
        ASSERT_TRUE(shown);
        EXPECT_EQ(list.table.clickedRow(), c.row);
        QStringList items;
        for (const QAction* action : shown->actions())
            items << (action->isSeparator() ? QStringLiteral("-") : action->text());
        EXPECT_EQ(items, c.shown) << "row " << c.row;
        EXPECT_EQ(menu.actions().size(), 9) << "the table's own menu keeps every entry";
    }
    EXPECT_FALSE(list.view()->selectionModel()->isRowSelected(3)) << "a right click does not select";
}

// Clicks and edits keep to the name: the icon, the badge and the status
// line start nothing, a click on a selected row's name edits it in a field
// over the name alone, and a row that may not be renamed is never edited.
TEST_F(ListRows, editingKeepsToTheName)
{
    makeCatalogue();
    auto task = taskItem(QStringLiteral("Copy Photos to Family"));
    ListTable list(catalogueRows(task));
    const auto editor = [&] { return list.viewport()->findChild<QLineEdit*>(); };
    const auto editing = [&] { return editor() && editor()->isVisible(); };
    // A click on a selected row opens the editor only once the double-click
    // interval has passed without a second click: the main loop runs until
    // the editor shows or that interval (and a margin) is over.
    const auto clickSelected = [&](int row, QPoint where) {
        list.view()->selectRow(row);
        QCoreApplication::processEvents();
        QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, where);
        platform::runMainLoopUntil(editing, std::chrono::milliseconds(QApplication::doubleClickInterval() + 500));
    };
    const QRect travel = list.nameFrame(2);
    const QRect name = list.nameRect(2);
    ASSERT_TRUE(name.isValid());
    EXPECT_LT(name.height(), travel.height()) << "the status line lies below the name";

    const struct
    {
        const char* what;
        QPoint where;
    } outside[] = {
        {"the icon", QPoint(travel.left() + 10, travel.center().y())},
        {"the badge", QPoint(travel.right() - 24, travel.center().y())},
        {"the status line", QPoint(name.left() + 10, travel.bottom() - 3)},
    };
    for (const auto& c : outside) {
        clickSelected(2, c.where);
        EXPECT_FALSE(editing()) << c.what;
    }
    // A double click (the list's own action) edits nothing either.
    QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, name.center());
    platform::runMainLoopUntil(editing, std::chrono::milliseconds(QApplication::doubleClickInterval() + 500));
    EXPECT_FALSE(editing()) << "double click";

    clickSelected(2, name.center());
    QLineEdit* field = editor();
    ASSERT_TRUE(field && field->isVisible()) << "a click on the selected row's name edits it";
    EXPECT_EQ(field->geometry(), name);
    EXPECT_EQ(field->text(), QStringLiteral("Travel"));
    EXPECT_EQ(field->selectedText(), QStringLiteral("Travel"));
    EXPECT_EQ(field->palette().color(QPalette::Text), list.view()->palette().color(QPalette::Active, QPalette::ButtonText))
        << "the edited name in the usual text colour on a selected row";
    field->setText(QStringLiteral("Trips"));
    QTest::keyClick(field, Qt::Key_Return);
    QCoreApplication::processEvents();
    ASSERT_EQ(list.edits.size(), 1u);
    EXPECT_EQ(std::get<0>(list.edits[0]), 2);
    EXPECT_EQ(std::get<2>(list.edits[0]), Value(QStringLiteral("Trips")));

    // A task row's name may not be edited.
    list.edits.clear();
    clickSelected(5, list.nameRect(5).center());
    EXPECT_FALSE(editing());
    EXPECT_TRUE(list.edits.empty());
}

// The status view: spinner, or the cancel button while the mouse is inside
// and the task can be cancelled; the button sends the action.
TEST_F(ListRows, statusViewsTurnIntoCancelButtonsOnlyForCancellableTasks)
{
    const struct
    {
        const char* what;
        bool cancellable;
        bool changeInside;  // canCancel changes while the mouse is inside
        bool buttonInside;
    } cases[] = {
        {"cancellable", true, false, true},
        {"not cancellable", false, false, false},
        {"stops being cancellable while the mouse is inside", true, true, true},
        {"becomes cancellable while the mouse is inside", false, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto task = taskItem(QStringLiteral("Copy Photos to Family"), c.cancellable);
        ListTable list({std::make_shared<VLGroupListItem>(QStringLiteral("Operations")), task});
        auto* status = dynamic_cast<VLListItemStatusView*>(list.table.viewInRow(1));
        ASSERT_TRUE(status);
        EXPECT_EQ(status->geometry().size(), QSize(16, 16));
        EXPECT_TRUE(status->progressIndicator()->isAnimating());
        moveMouse(list.viewport(), list.nameFrame(1).center());
        moveMouse(status, QPoint(8, 8));
        QCoreApplication::processEvents();
        EXPECT_EQ(status->cancelButton()->isVisible(), c.buttonInside);
        EXPECT_EQ(status->progressIndicator()->isVisible(), !c.buttonInside);
        if (c.changeInside)
            task->cancellable = !task->cancellable;
        if (status->cancelButton()->isVisible()) {
            QTest::mouseClick(status->cancelButton(), Qt::LeftButton);
            ASSERT_EQ(list.target.senders.size(), 1u);
            EXPECT_EQ(list.target.senders[0], status);
        }
        moveMouse(list.viewport(), list.nameFrame(1).topLeft() + QPoint(4, 4));
        QCoreApplication::processEvents();
        EXPECT_TRUE(status->cancelButton()->isHidden()) << "no button stays once the mouse has left";
        EXPECT_TRUE(status->progressIndicator()->isVisible());
        EXPECT_TRUE(status->progressIndicator()->isAnimating());
    }
}

// Pictures of the rows for a person to look at.
TEST_F(ListRows, screenshots)
{
    testsupport::ScreenshotLook look;
    makeCatalogue();
    auto task = taskItem(QStringLiteral("Copy Photos to Family"));
    {
        ListTable list(catalogueRows(task), 280);
        list.view()->resize(280, 6 * 36);
        list.view()->selectRow(3);
        moveMouse(list.viewport(), list.activeFrame(2).center());
        QCoreApplication::processEvents();
        ASSERT_EQ(list.table.mouseRow(), 2);
        EXPECT_FALSE(testsupport::writeScreenshot(list.view(), QStringLiteral("list-rows-large")).isEmpty());

        auto* status = dynamic_cast<VLListItemStatusView*>(list.table.viewInRow(5));
        ASSERT_TRUE(status);
        moveMouse(status, QPoint(8, 8));
        QCoreApplication::processEvents();
        ASSERT_TRUE(status->cancelButton()->isVisible());
        EXPECT_FALSE(testsupport::writeScreenshot(list.view(), QStringLiteral("list-row-cancel")).isEmpty());
    }
    {
        ListTable list(catalogueRows(task), 280, 18);
        list.delegate.small = true;
        list.table.setRowHeight(18);
        list.view()->resize(280, 6 * 18 + 4);
        list.view()->selectRow(3);
        QCoreApplication::processEvents();
        EXPECT_FALSE(testsupport::writeScreenshot(list.view(), QStringLiteral("list-rows-small")).isEmpty());
    }
}
