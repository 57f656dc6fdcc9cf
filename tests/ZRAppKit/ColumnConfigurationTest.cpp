#include "ZRAppKit/ColumnConfiguration.h"
#include "ZRAppKit/NSTableViewColumnConfigDelegate.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/TimeZone.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/UI/ArrayController.h"
#include "Platform/UI/TableView.h"
#include "Platform/UI/TableViewColumn.h"

#include "support/TestSupport.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtGui/QPainter>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include <QtWidgets/QStyledItemDelegate>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QToolButton>

#include <gtest/gtest.h>

using platform::TableView;
using platform::TableViewColumn;
using platform::Value;
using platform::ValueArray;
using platform::ValueDictionary;

namespace {

const QString columnSetKey = QStringLiteral("PhotoListColumns");

// The photo list's way of describing its columns: a resource of column
// descriptions and the default set, the name column always shown.
class PhotoListColumnsDelegate : public NSTableViewColumnConfigDelegate
{
public:
    PhotoListColumnsDelegate()
    {
        const Value resource =
            platform::readPropertyListFile(testsupport::sourcePath("tests/ZRAppKit/PhotoListColumns.plist"), nullptr, nullptr);
        for (const Value& column : resource.value(QStringLiteral("columns")).array()) {
            const QString identifier = column.value(QStringLiteral("identifier")).string();
            allowed.push_back(identifier);
            descriptions[identifier] = column.dictionary();
        }
        for (const Value& identifier : resource.value(QStringLiteral("defaultColumns")).array())
            defaults.push_back(identifier.string());
        const auto photo = [](const char* name, double seconds, int size, int rating, const char* kind) {
            return Value(ValueDictionary{{"name", Value(QString::fromLatin1(name))},
                                         {"date", Value(platform::Date::fromTimeIntervalSince1970(seconds))},
                                         {"fileSize", Value(size)},
                                         {"rating", Value(rating)},
                                         {"localizedKindString", Value(QString::fromLatin1(kind))},
                                         {"libraryName", Value(QStringLiteral("Holidays"))}});
        };
        photos.setContent({photo("Beach at dawn", 1272722589.0, 2500000, 4, "JPEG"),
                           photo("Dune", 1272809000.0, 1800000, 3, "JPEG"),
                           photo("Harbour lights", 1272900000.0, 24000000, 5, "RAW")});
    }

    std::optional<QStringList> tableViewAllowedColumnIdentifiers(TableView&) override { return allowed; }
    std::optional<ValueDictionary> tableViewColumnInfoForIdentifier(TableView&, const QString& identifier) override
    {
        const auto found = descriptions.find(identifier);
        return found == descriptions.end() ? std::nullopt : std::optional<ValueDictionary>(found->second);
    }
    bool tableViewShouldEnableChoiceForColumnIdentifier(TableView&, const QString& identifier) override
    {
        return identifier != QLatin1String("name");
    }
    std::optional<QString> tableViewColumnConfigurationName(TableView&) override { return name; }
    std::optional<QStringList> tableViewDefaultColumnIdentifiers(TableView&) override { return defaults; }
    platform::Object* tableViewBindingObjectForIdentifierValue(TableView&, const QString&, const QString&) override
    {
        return &photos;
    }
    void tableViewWillAddTableColumn(TableView&, TableViewColumn& column) override
    {
        told.push_back(QStringLiteral("will ") + column.identifier());
    }
    void tableViewDidAddTableColumn(TableView&, TableViewColumn& column) override
    {
        told.push_back(QStringLiteral("did ") + column.identifier());
    }

    QStringList allowed;
    QStringList defaults;
    std::map<QString, ValueDictionary> descriptions;
    std::optional<QString> name = columnSetKey;
    platform::ArrayController photos;
    QStringList told;
};

// A main bundle with the program's column titles.
class ColumnsBundle
{
public:
    ColumnsBundle()
    {
        EXPECT_TRUE(QFile::copy(testsupport::sourcePath("Varnel/Resources/Columns.strings"),
                                m_folder.filePath(QStringLiteral("Columns.strings"))));
        platform::Bundle::setMainBundlePath(m_folder.path());
    }
    ~ColumnsBundle() { platform::Bundle::setMainBundlePath(QString()); }

private:
    testsupport::TemporaryFolder m_folder;
};

// A real table offscreen, 700 points wide, its default set loaded.
class ColumnConfigurationTest : public ::testing::Test
{
protected:
    void SetUp() override { makeTable(TableView::Kind::Table); }
    void TearDown() override
    {
        platform::UserDefaults::standardUserDefaults()->removeObjectForKey(columnSetKey);
    }

    void makeTable(TableView::Kind kind)
    {
        table = std::make_unique<TableView>(kind);
        table->setDelegate(&delegate);
        table->view()->resize(700, 260);
        table->view()->show();
        platform::UserDefaults::standardUserDefaults()->removeObjectForKey(columnSetKey);
        loadColumnConfiguration(*table);
        delegate.told.clear();
    }

    // The table's columns in order, hidden ones written "-id".
    QStringList layout() const
    {
        QStringList columns;
        for (const auto& column : table->tableColumns())
            columns.push_back((column->isHidden() ? QStringLiteral("-") : QString()) + column->identifier());
        return columns;
    }
    double widthOf(const char* identifier) const
    {
        const TableViewColumn* column = table->tableColumnWithIdentifier(QString::fromLatin1(identifier));
        return column ? column->width() : -1;
    }
    double shownWidth() const
    {
        double width = 0;
        for (const auto& column : table->tableColumns())
            width += column->isHidden() ? 0 : column->width();
        return width;
    }
    QStringList sortKeys() const
    {
        QStringList keys;
        for (const auto& descriptor : table->sortDescriptors())
            keys.push_back(descriptor.key() + QLatin1Char(':') + descriptor.selector());
        return keys;
    }
    static void store(const Value& set) { platform::UserDefaults::standardUserDefaults()->setObject(set, columnSetKey); }

    const platform::TimeZone::ScopedSystemOverride utc{*platform::TimeZone::named(QStringLiteral("UTC"))};
    const ColumnsBundle bundle;
    PhotoListColumnsDelegate delegate;
    std::unique_ptr<TableView> table;
};

Value column(const char* identifier, ValueDictionary properties = {})
{
    return Value(ValueDictionary{{"identifier", Value(QString::fromLatin1(identifier))},
                                 {"properties", Value(std::move(properties))}});
}

Value sortBy(const char* key, const char* selector)
{
    return Value(ValueDictionary{{"key", Value(QString::fromLatin1(key))},
                                 {"ascending", Value(true)},
                                 {"selector", Value(QString::fromLatin1(selector))},
                                 {"class", Value(QStringLiteral("SortDescriptor"))}});
}

QStringList itemTitles(const QMenu& menu, bool (*include)(const QAction*))
{
    QStringList titles;
    for (const QAction* item : menu.actions())
        if (item->isVisible() && include(item))
            titles.push_back(item->text());
    return titles;
}

QAction* itemTitled(const QMenu& menu, const QString& title)
{
    for (QAction* item : menu.actions())
        if (item->text() == title)
            return item;
    return nullptr;
}

} // namespace

TEST_F(ColumnConfigurationTest, TheDefaultSetComesFromTheDescriptions)
{
    EXPECT_EQ(layout(), (QStringList{"name", "date", "fileSize", "rating"}));
    EXPECT_EQ(table->tableColumnWithIdentifier("fileSize")->title(), QStringLiteral("Size"));
    EXPECT_EQ(widthOf("name"), 180);
    // The last column takes the rest of the width.
    EXPECT_EQ(shownWidth(), table->contentWidth());
    EXPECT_TRUE(sortKeys().isEmpty());
    // Cells and bindings from the descriptions: formatted dates and sizes.
    const QAbstractItemModel* model = table->view()->model();
    ASSERT_EQ(model->rowCount(), 3);
    const QModelIndex date = model->index(0, 1);
    auto* delegateOfDate = qobject_cast<QStyledItemDelegate*>(table->view()->itemDelegateForColumn(1));
    ASSERT_TRUE(delegateOfDate);
    EXPECT_EQ(delegateOfDate->displayText(date.data(), QLocale::c()), QStringLiteral("2010-05-01 14:03"));
    auto* delegateOfSize = qobject_cast<QStyledItemDelegate*>(table->view()->itemDelegateForColumn(2));
    ASSERT_TRUE(delegateOfSize);
    EXPECT_EQ(delegateOfSize->displayText(model->index(2, 2).data(), QLocale::c()), QStringLiteral("24.0 MB"));
}

TEST_F(ColumnConfigurationTest, StoredSetsLoadInTheirOrderWidthsAndHiddenState)
{
    struct Case {
        const char* name;
        Value stored;          // under the delegate's name; none: loadColumnConfiguration(dictionary) with `given`
        Value given;
        QStringList layout;
        std::vector<std::pair<const char*, double>> widths;
        bool fills;            // the shown columns end at the table's edge
        QStringList sortKeys;
    };
    const Case cases[] = {
        {"the bare old array",
         Value(ValueArray{Value(ValueDictionary{{"Identifier", Value(QStringLiteral("date"))}, {"DefaultWidth", Value(200)}}),
                          Value(ValueDictionary{{"Identifier", Value(QStringLiteral("name"))},
                                                {"DefaultWidth", Value(240)},
                                                {"properties", Value(ValueDictionary{{"hidden", Value(true)}})}})}),
         {}, {"date", "name", "-fileSize", "-rating"}, {{"date", 200}}, true, {}},
        {"a column listed twice shows once, at its first place",
         Value(ValueDictionary{{"tableColumns", Value(ValueArray{column("rating", {{"width", Value(70)}}), column("name"),
                                                                  column("rating", {{"width", Value(300)}})})}}),
         {}, {"rating", "name", "-date", "-fileSize"}, {{"rating", 70}}, true, {}},
        {"unlisted columns hidden after the listed ones",
         Value(ValueDictionary{{"tableColumns", Value(ValueArray{column("fileSize"), column("name")})},
                               {"sortDescriptors", Value(ValueArray{sortBy("fileSize", "compare:")})}}),
         {}, {"fileSize", "name", "-date", "-rating"}, {{"fileSize", 80}}, true, {"fileSize:compare:"}},
        {"wider than the table: widths as stored",
         Value(ValueDictionary{{"tableColumns", Value(ValueArray{column("name", {{"width", Value(400)}}),
                                                                  column("date", {{"width", Value(500)}})})}}),
         {}, {"name", "date", "-fileSize", "-rating"}, {{"name", 400}, {"date", 500}}, false, {}},
        {"hidden columns in the set stay hidden where they are",
         Value(ValueDictionary{{"tableColumns", Value(ValueArray{column("name", {{"width", Value(100)}}),
                                                                  column("localizedKindString", {{"hidden", Value(true)}}),
                                                                  column("date", {{"width", Value(120)}})})}}),
         {}, {"name", "-localizedKindString", "date", "-fileSize", "-rating"}, {{"name", 100}}, true, {}},
        {"a set without tableColumns hides every column", {},
         Value(ValueDictionary{{"sortDescriptors", Value(ValueArray{sortBy("date", "compare:")})}}),
         {"-name", "-date", "-fileSize", "-rating"}, {}, false, {"date:compare:"}},
        {"an empty sortDescriptors array", {},
         Value(ValueDictionary{{"tableColumns", Value(ValueArray{column("date")})}, {"sortDescriptors", Value(ValueArray{})}}),
         {"date", "-name", "-fileSize", "-rating"}, {}, true, {}},
    };
    for (const Case& c : cases) {
        makeTable(TableView::Kind::Table);
        // A sort left from before is cleared unless the set has one.
        table->setSortDescriptors({platform::SortDescriptor(QStringLiteral("rating"))});
        if (c.stored.hasValue()) {
            store(c.stored);
            loadColumnConfiguration(*table);
        } else {
            loadColumnConfiguration(*table, c.given);
        }
        EXPECT_EQ(layout(), c.layout) << c.name;
        for (const auto& [identifier, width] : c.widths) {
            EXPECT_EQ(widthOf(identifier), width) << c.name << ": " << identifier;
        }
        if (c.fills) {
            EXPECT_EQ(shownWidth(), table->contentWidth()) << c.name;
        }
        EXPECT_EQ(sortKeys(), c.sortKeys) << c.name;
        EXPECT_EQ(table->headerView()->count(), layout().size()) << c.name;
    }
}

TEST_F(ColumnConfigurationTest, BadStoredSetsLoadAsFarAsTheyCanOrGiveTheDefaultSet)
{
    const QStringList defaultLayout{"name", "date", "fileSize", "rating"};
    ValueArray manyUnknown;
    for (int i = 0; i < 10000; ++i)
        manyUnknown.push_back(i == 5000 ? column("date") : column(qPrintable(QStringLiteral("column%1").arg(i))));
    ValueArray manySame(10000, column("rating", {{"width", Value(90)}}));
    struct Case {
        const char* name;
        Value stored;
        QStringList layout;
        std::vector<std::pair<const char*, double>> widths;
        QStringList sortKeys;
    };
    const Case cases[] = {
        {"a width given as text",
         Value(ValueDictionary{{"tableColumns", Value(ValueArray{column("date", {{"width", Value(QStringLiteral("wide"))}}),
                                                                  column("name", {{"width", Value(90)}})})}}),
         {"date", "name", "-fileSize", "-rating"}, {{"date", 150}}, {}},
        {"hidden given as text",
         Value(ValueDictionary{{"tableColumns", Value(ValueArray{column("date", {{"hidden", Value(QStringLiteral("YES"))}}),
                                                                  column("name")})}}),
         {"date", "name", "-fileSize", "-rating"}, {}, {}},
        {"10,000 columns, one known", Value(ValueDictionary{{"tableColumns", Value(manyUnknown)}}),
         {"date", "-name", "-fileSize", "-rating"}, {}, {}},
        {"10,000 times the same column", Value(ValueDictionary{{"tableColumns", Value(manySame)}}),
         {"rating", "-name", "-date", "-fileSize"}, {}, {}},
        {"unknown identifiers among known ones",
         Value(ValueDictionary{{"tableColumns", Value(ValueArray{column("colour"), column("name"), column("id")})}}),
         {"name", "-date", "-fileSize", "-rating"}, {}, {}},
        {"only unknown identifiers",
         Value(ValueDictionary{{"tableColumns", Value(ValueArray{column("colour"), column("id")})}}), defaultLayout, {}, {}},
        {"an empty column array", Value(ValueDictionary{{"tableColumns", Value(ValueArray{})}}), defaultLayout, {}, {}},
        {"tableColumns that is not an array",
         Value(ValueDictionary{{"tableColumns", Value(QStringLiteral("name"))},
                               {"sortDescriptors", Value(ValueArray{sortBy("name", "compare:")})}}),
         defaultLayout, {}, {"name:compare:"}},
        {"a set that is text", Value(QStringLiteral("name,date")), defaultLayout, {}, {}},
        {"entries that are no column or have no identifier",
         Value(ValueDictionary{{"tableColumns", Value(ValueArray{Value(QStringLiteral("date")), Value(42),
                                                                  Value(ValueDictionary{{"identifier", Value(7)}}),
                                                                  column("fileSize")})}}),
         {"fileSize", "-name", "-date", "-rating"}, {}, {}},
        {"a sort selector no comparator has",
         Value(ValueDictionary{{"tableColumns", Value(ValueArray{column("name")})},
                               {"sortDescriptors", Value(ValueArray{sortBy("name", "frobnicate:"), Value(42),
                                                                    sortBy("", "compare:")})}}),
         {"name", "-date", "-fileSize", "-rating"}, {}, {"name:compare:"}},
        {"sort descriptors that are no array",
         Value(ValueDictionary{{"tableColumns", Value(ValueArray{column("name")})},
                               {"sortDescriptors", Value(ValueDictionary{{"key", Value(QStringLiteral("name"))}})}}),
         {"name", "-date", "-fileSize", "-rating"}, {}, {}},
    };
    for (const Case& c : cases) {
        makeTable(TableView::Kind::Table);
        store(c.stored);
        loadColumnConfiguration(*table);
        EXPECT_EQ(layout(), c.layout) << c.name;
        for (const auto& [identifier, width] : c.widths) {
            EXPECT_EQ(widthOf(identifier), width) << c.name << ": " << identifier;
        }
        EXPECT_EQ(shownWidth(), table->contentWidth()) << c.name;
        EXPECT_EQ(sortKeys(), c.sortKeys) << c.name;
    }
}

TEST_F(ColumnConfigurationTest, SavedSetsComeBackAndNoNameSavesNothing)
{
    // An unsorted table writes an empty sort array.
    const ValueDictionary unsorted = columnConfiguration(*table);
    ASSERT_TRUE(unsorted.count("sortDescriptors"));
    EXPECT_TRUE(unsorted.at("sortDescriptors").array().empty());

    table->moveColumn(3, 0);
    table->tableColumnWithIdentifier("date")->setHidden(true);
    table->tableColumnWithIdentifier("name")->setWidth(210);
    loadSortDescriptors(*table, Value(ValueArray{sortBy("rating", "compare:")}));
    saveColumnConfiguration(*table);
    const ValueDictionary saved = columnConfiguration(*table);
    EXPECT_EQ(platform::UserDefaults::standardUserDefaults()->objectForKey(columnSetKey), Value(saved));
    // Each column writes its identifier, width and hidden state only.
    const Value first = saved.at("tableColumns").array().front();
    EXPECT_EQ(first, column("rating", {{"width", Value(widthOf("rating"))}, {"hidden", Value(false)}}));

    // A new table restores it.
    makeTable(TableView::Kind::Table);
    store(Value(saved));
    loadColumnConfiguration(*table);
    EXPECT_EQ(layout(), (QStringList{"rating", "name", "-date", "fileSize"}));
    EXPECT_EQ(widthOf("name"), 210);
    EXPECT_EQ(sortKeys(), QStringList{"rating:compare:"});
    // Titles, cells and bindings come from the descriptions the stored columns are matched with.
    EXPECT_EQ(table->tableColumnWithIdentifier("fileSize")->title(), QStringLiteral("Size"));
    EXPECT_TRUE(table->tableColumnWithIdentifier("fileSize")->dataCell());
    EXPECT_EQ(table->tableColumnWithIdentifier("name")->rowValues().array().size(), 3u);

    // A delegate that answers no name: nothing is stored.
    delegate.name = QString();
    table->tableColumnWithIdentifier("name")->setWidth(90);
    saveColumnConfiguration(*table);
    EXPECT_EQ(platform::UserDefaults::standardUserDefaults()->objectForKey(columnSetKey), Value(saved));
}

TEST_F(ColumnConfigurationTest, TheSetsFirstColumnBecomesTheOutlineColumn)
{
    makeTable(TableView::Kind::Outline);
    ASSERT_EQ(table->outlineTableColumn()->identifier(), QStringLiteral("name"));
    store(Value(ValueArray{column("date"), column("name"), column("rating")}));
    loadColumnConfiguration(*table);
    EXPECT_EQ(layout(), (QStringList{"date", "name", "rating", "-fileSize"}));
    EXPECT_EQ(table->outlineTableColumn()->identifier(), QStringLiteral("date"));

    // A set without columns keeps the outline column shown.
    loadColumnConfiguration(*table, Value(ValueDictionary{}));
    EXPECT_EQ(layout(), (QStringList{"date", "-name", "-rating", "-fileSize"}));
}

TEST_F(ColumnConfigurationTest, TheHighlightedColumnAndItsIndicatorSurviveAReload)
{
    TableViewColumn* date = table->tableColumnWithIdentifier("date");
    table->setHighlightedTableColumn(date);
    table->setIndicator(date, Qt::DescendingOrder);
    store(Value(ValueArray{column("fileSize"), column("date"), column("name")}));
    loadColumnConfiguration(*table);
    ASSERT_TRUE(table->highlightedTableColumn());
    EXPECT_EQ(table->highlightedTableColumn()->identifier(), QStringLiteral("date"));
    EXPECT_EQ(table->indicatorForColumn(table->highlightedTableColumn()), Qt::DescendingOrder);
    EXPECT_TRUE(table->headerView()->isSortIndicatorShown());
    EXPECT_EQ(table->headerView()->sortIndicatorSection(), 1);

    // Without that column in the set nothing is highlighted.
    store(Value(ValueArray{column("name")}));
    loadColumnConfiguration(*table);
    EXPECT_EQ(table->highlightedTableColumn(), nullptr);
    EXPECT_FALSE(table->headerView()->isSortIndicatorShown());
}

TEST_F(ColumnConfigurationTest, TheChooserListsAllowedColumnsByTitleAndTogglesThem)
{
    initializeColumnChooser(*table);
    auto* button = qobject_cast<QToolButton*>(table->cornerView());
    ASSERT_TRUE(button && button->menu());
    EXPECT_TRUE(table->view()->scrollBarWidgets(Qt::AlignTop).contains(button));
    QMenu& corner = *button->menu();
    ASSERT_TRUE(table->headerMenu());
    QMenu& header = *table->headerMenu();
    // The pull-down's title item first, never shown.
    ASSERT_FALSE(corner.actions().isEmpty());
    EXPECT_FALSE(corner.actions().front()->isVisible());
    EXPECT_FALSE(corner.actions().front()->isChecked());

    const QStringList titles{"Date", "Kind", "Library Name", "Name", "Rating", "Size"};
    for (QMenu* menu : {&corner, &header}) {
        EXPECT_EQ(itemTitles(*menu, [](const QAction*) { return true; }), titles);
        EXPECT_EQ(itemTitles(*menu, [](const QAction* item) { return item->isChecked(); }),
                  (QStringList{"Date", "Name", "Rating", "Size"}));
        EXPECT_EQ(itemTitles(*menu, [](const QAction* item) { return !item->isEnabled(); }), QStringList{"Name"});
    }

    // A column the table lacks is made from its description and told to the delegate.
    itemTitled(corner, "Kind")->trigger();
    EXPECT_EQ(layout(), (QStringList{"name", "date", "fileSize", "rating", "localizedKindString"}));
    EXPECT_EQ(delegate.told, (QStringList{"will localizedKindString", "did localizedKindString"}));
    EXPECT_TRUE(itemTitled(header, "Kind")->isChecked());
    // One the table has is hidden and shown again, without telling the delegate.
    itemTitled(corner, "Date")->trigger();
    EXPECT_EQ(layout(), (QStringList{"name", "-date", "fileSize", "rating", "localizedKindString"}));
    EXPECT_FALSE(itemTitled(corner, "Date")->isChecked());
    EXPECT_FALSE(itemTitled(header, "Date")->isChecked());
    EXPECT_EQ(delegate.told.size(), 2);

    // A hidden column shown from the header goes where the header was clicked.
    const QHeaderView* headerView = table->headerView();
    const QPoint overRating(headerView->sectionViewportPosition(3) + 5, 5);
    emit table->headerView()->customContextMenuRequested(overRating);
    header.hide();
    itemTitled(header, "Date")->trigger();
    EXPECT_EQ(layout(), (QStringList{"name", "fileSize", "rating", "date", "localizedKindString"}));
    const QPoint overSize(headerView->sectionViewportPosition(1) + 5, 5);
    emit table->headerView()->customContextMenuRequested(overSize);
    header.hide();
    itemTitled(header, "Library Name")->trigger();
    EXPECT_EQ(layout(), (QStringList{"name", "libraryName", "fileSize", "rating", "date", "localizedKindString"}));

    removeColumnChooser(*table);
    EXPECT_EQ(table->cornerView(), nullptr);
    EXPECT_EQ(table->headerMenu(), nullptr);
}

TEST_F(ColumnConfigurationTest, AnAllowedIdentifierWithoutDescriptionOrColumn)
{
    delegate.allowed.push_back(QStringLiteral("comment"));
    delegate.defaults.push_back(QStringLiteral("comment"));
    makeTable(TableView::Kind::Table);
    // Left out of the default set.
    EXPECT_EQ(layout(), (QStringList{"name", "date", "fileSize", "rating"}));
    QMenu menu;
    initializeColumnChooserMenu(*table, menu);
    // Offered under its identifier; toggling it changes nothing.
    QAction* comment = itemTitled(menu, "comment");
    ASSERT_TRUE(comment);
    comment->trigger();
    EXPECT_EQ(layout(), (QStringList{"name", "date", "fileSize", "rating"}));
    EXPECT_FALSE(comment->isChecked());
    EXPECT_TRUE(delegate.told.isEmpty());
}

TEST_F(ColumnConfigurationTest, ScreenshotsOfTheChooserAndOfARestoredSet)
{
    const testsupport::ScreenshotLook look;
    makeTable(TableView::Kind::Table);
    QWidget host;
    host.setAutoFillBackground(true);
    table->view()->setParent(&host);
    table->view()->move(0, 0);
    table->view()->resize(700, 220);
    host.resize(700, 400);
    host.show();
    // Six columns, the kind and the library hidden.
    loadColumnConfiguration(*table, Value(ValueDictionary{
        {"tableColumns", Value(ValueArray{column("name", {{"width", Value(180)}}), column("date", {{"width", Value(150)}}),
                                           column("fileSize", {{"width", Value(80)}}), column("rating", {{"width", Value(60)}}),
                                           column("localizedKindString", {{"hidden", Value(true)}}),
                                           column("libraryName", {{"hidden", Value(true)}})})}}));
    initializeColumnChooser(*table);
    auto* button = qobject_cast<QToolButton*>(table->cornerView());
    ASSERT_TRUE(button && button->menu());
    ASSERT_TRUE(button->isVisible()) << "the corner button shows at the top of the scroll bar";
    // Installed after the set was loaded, the button's scroll bar leaves the last column filling the table.
    QCoreApplication::processEvents();  // the view lays out its scroll bars later
    EXPECT_EQ(shownWidth(), table->contentWidth());
    EXPECT_FALSE(table->view()->horizontalScrollBar()->isVisible());
    QMenu& menu = *button->menu();
    EXPECT_EQ(itemTitles(menu, [](const QAction* item) { return item->isChecked(); }),
              (QStringList{"Date", "Name", "Rating", "Size"}));

    // The menu as it drops from the button, drawn into the picture.
    menu.ensurePolished();
    menu.adjustSize();
    const QPixmap dropped = menu.grab();
    const QPoint buttonBottomRight = button->mapTo(&host, QPoint(button->width(), button->height()));
    auto* shown = new QLabel(&host);
    shown->setPixmap(dropped);
    shown->setFrameShape(QFrame::Box);
    shown->adjustSize();
    shown->move(std::max(0, buttonBottomRight.x() - shown->width()), buttonBottomRight.y());
    shown->show();
    shown->raise();
    EXPECT_FALSE(testsupport::writeScreenshot(&host, QStringLiteral("column-chooser")).isEmpty());
    delete shown;

    // Another order with other widths; the last column fills the table.
    store(Value(ValueDictionary{
        {"tableColumns", Value(ValueArray{column("date", {{"width", Value(130)}}), column("name", {{"width", Value(220)}}),
                                           column("rating", {{"width", Value(70)}}), column("fileSize", {{"width", Value(90)}})})}}));
    loadColumnConfiguration(*table);
    EXPECT_EQ(layout(), (QStringList{"date", "name", "rating", "fileSize", "-localizedKindString", "-libraryName"}));
    EXPECT_EQ(shownWidth(), table->contentWidth());
    EXPECT_GT(widthOf("fileSize"), 90);
    QCoreApplication::processEvents();
    EXPECT_FALSE(table->view()->horizontalScrollBar()->isVisible());
    ASSERT_EQ(table->view()->model()->rowCount(), 3);
    EXPECT_TRUE(table->view()->visualRect(table->view()->model()->index(2, 0)).isValid()) << "the rows show";
    host.resize(700, 220);
    EXPECT_FALSE(testsupport::writeScreenshot(&host, QStringLiteral("columns-restored")).isEmpty());
    table->view()->setParent(nullptr);
}
