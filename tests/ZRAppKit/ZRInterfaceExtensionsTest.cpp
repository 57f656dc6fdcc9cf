// The small interface extensions: selecting model objects in a tree
// controller, finding pop-up items by tag and represented object, the debug
// descriptions of interface classes and text blocks, and the start-up step
// that registers the value transformers before any form is loaded.

#include "ZRAppKit/ZRAppKitStartUp.h"
#include "ZRAppKit/ZRDebugDescribing.h"
#include "ZRAppKit/ZRPopUpButtonAdditions.h"
#include "ZRAppKit/ZRTextBlockAdditions.h"
#include "ZRAppKit/ZRTreeControllerAdditions.h"

#include "Platform/UI/PopUpButton.h"
#include "Platform/UI/TreeController.h"
#include "Platform/UI/ViewController.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Class.h"
#include "Platform/Foundation/ValueTransformer.h"
#include "support/TestSupport.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtGui/QTextCursor>
#include <QtGui/QTextDocument>
#include <QtGui/QTextFrame>
#include <QtGui/QTextTable>

#include <gtest/gtest.h>

#include <optional>

namespace zrinterfaceextensionstest {

using platform::IndexPath;
using platform::TreeController;
using platform::Value;
using platform::ValueArray;
using platform::ValueDictionary;

// A model node: a name, children, a leaf flag and a count that may disagree
// with the children (as a lazily counted folder's would).
class Node : public platform::Object
{
    PLATFORM_OBJECT(Node, platform::Object)

public:
    static std::shared_ptr<Node> make(const QString& name, std::vector<std::shared_ptr<Node>> children = {})
    {
        auto node = std::make_shared<Node>();
        node->name = name;
        for (auto& child : children)
            node->children.push_back(Value(child));
        return node;
    }
    QString nodeName() const { return name; }
    ValueArray nodeChildren() const { return children; }
    bool nodeIsLeaf() const { return leaf; }
    qint64 nodeCount() const { return count ? *count : static_cast<qint64>(children.size()); }

    QString name;
    ValueArray children;
    bool leaf = false;
    std::optional<qint64> count;
};

const platform::Class& Node::staticClass()
{
    static const platform::Class cls(platform::ClassBuilder<Node>(QStringLiteral("ZRTestNode"))
                                         .attribute<&Node::nodeName>(QStringLiteral("name"))
                                         .orderedToMany<&Node::nodeChildren>(QStringLiteral("children"))
                                         .attribute<&Node::nodeIsLeaf>(QStringLiteral("isLeaf"))
                                         .attribute<&Node::nodeCount>(QStringLiteral("count")));
    return cls;
}

// The tree:
//   0 Albums    0/0 Rome, 0/1 Trips, 0/1/0 Shared
//   1 Flagged   a leaf whose children key would still give Hidden
//   2 Imports   a count of 0, whose children key would still give Pending
//   3 Events    3/0 Shared (the same object as 0/1/0)
struct Tree
{
    std::shared_ptr<Node> rome = Node::make("Rome");
    std::shared_ptr<Node> shared = Node::make("Shared");
    std::shared_ptr<Node> trips = Node::make("Trips", {shared});
    std::shared_ptr<Node> albums = Node::make("Albums", {rome, trips});
    std::shared_ptr<Node> hidden = Node::make("Hidden");
    std::shared_ptr<Node> flagged = [this] {
        auto node = Node::make("Flagged", {hidden});
        node->leaf = true;
        return node;
    }();
    std::shared_ptr<Node> pending = Node::make("Pending");
    std::shared_ptr<Node> imports = [this] {
        auto node = Node::make("Imports", {pending});
        node->count = 0;
        return node;
    }();
    std::shared_ptr<Node> events = Node::make("Events", {shared});
    std::shared_ptr<Node> stranger = Node::make("Stranger");

    std::shared_ptr<TreeController> controller(bool withCount) const
    {
        auto c = std::make_shared<TreeController>();
        c->setChildrenKeyPath("children");
        c->setLeafKeyPath("isLeaf");
        if (withCount)
            c->setCountKeyPath("count");
        c->setContent({Value(albums), Value(flagged), Value(imports), Value(events)});
        return c;
    }
};

struct SelectionCase
{
    const char* what;
    bool countKeyPath;
    std::function<ValueArray(const Tree&)> objects;
    std::vector<IndexPath> selected;
};

class TreeSelectionTest : public ::testing::TestWithParam<SelectionCase>
{};

TEST_P(TreeSelectionTest, SelectsTheObjectsFoundInTheOrderGiven)
{
    const SelectionCase& c = GetParam();
    const Tree tree;
    const auto controller = tree.controller(c.countKeyPath);
    controller->setSelectionIndexPaths({IndexPath{3}});  // replaced in every case
    setSelectedObjects(*controller, c.objects(tree));
    EXPECT_EQ(controller->selectionIndexPaths(), c.selected) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TreeSelectionTest,
    ::testing::Values(
        SelectionCase{"only the objects in the tree, in the order given", true,
                      [](const Tree& t) { return ValueArray{Value(t.trips), Value(t.stranger), Value(t.rome)}; },
                      {IndexPath{0, 1}, IndexPath{0, 0}}},
        SelectionCase{"a top-level leaf has a one-element path", true,
                      [](const Tree& t) { return ValueArray{Value(t.flagged)}; }, {IndexPath{1}}},
        SelectionCase{"nothing below a leaf is searched", true,
                      [](const Tree& t) { return ValueArray{Value(t.hidden)}; }, {}},
        SelectionCase{"a count of 0 stops the search below that node", true,
                      [](const Tree& t) { return ValueArray{Value(t.pending)}; }, {}},
        SelectionCase{"without a count key path the children are searched", false,
                      [](const Tree& t) { return ValueArray{Value(t.pending)}; }, {IndexPath{2, 0}}},
        SelectionCase{"an object present twice is found first in pre-order", true,
                      [](const Tree& t) { return ValueArray{Value(t.shared)}; }, {IndexPath{0, 1, 0}}},
        SelectionCase{"nothing found: the selection is replaced by none", true,
                      [](const Tree& t) { return ValueArray{Value(t.stranger), Value::null()}; }, {}}));

TEST(TreeSearchTest, ACountBeyondTheChildrenReadsNoFurtherThanTheyGo)
{
    const Tree tree;
    tree.trips->count = 5;  // says five, holds one
    const auto controller = tree.controller(true);
    EXPECT_EQ(indexPathToObject(*controller, Value(tree.shared)), (IndexPath{0, 1, 0}));
    // A null entry in the content is passed over.
    controller->setContent({Value::null(), Value(tree.albums)});
    EXPECT_EQ(indexPathToObject(*controller, Value(tree.rome)), (IndexPath{1, 0}));
    EXPECT_EQ(indexPathToObject(*controller, Value::null()), (IndexPath{0}));
    EXPECT_FALSE(zrtreecontrolleradditions::_indexPathFromIndexPath(*controller, IndexPath{7}, {}, 3, Value(tree.rome)));
}

// ---- pop-up buttons

TEST(PopUpButtonTest, ItemsByTagAndByRepresentedObject)
{
    platform::PopUpButton button;
    button.addItemWithTitle("Name", 2, Value("name"));         // 0
    button.addSeparator();                                     // 1: no tag, no represented object
    button.addItemWithTitle("None");                           // 2: no represented object
    button.addItemWithTitle("Date", 3, Value("date"));         // 3
    button.addSeparator();                                     // 4
    button.addItemWithTitle("Also none", 5);                   // 5: no represented object
    EXPECT_EQ(itemWithTag(button, 3), 3);
    EXPECT_EQ(itemWithTag(button, 0), 2);  // separators are not items
    EXPECT_EQ(itemWithTag(button, 99), -1);

    selectItemWithRepresentedObject(button, Value(QStringLiteral("date")));  // equal, not the same string
    EXPECT_EQ(button.indexOfSelectedItem(), 3);
    selectItemWithRepresentedObject(button, Value("missing"));
    EXPECT_EQ(button.indexOfSelectedItem(), 3);  // no match: unchanged
    selectItemWithRepresentedObject(button, Value());
    EXPECT_EQ(button.indexOfSelectedItem(), 2);  // nil: the first item without one, separators skipped
    EXPECT_TRUE(button.isSeparatorItem(1));
    EXPECT_FALSE(button.isSeparatorItem(2));
}

// ---- debug descriptions

class DescribedPane : public ZRDebugDescribing<platform::ViewController>
{
public:
    ValueDictionary debugDictionary() const override
    {
        ValueDictionary dictionary = ZRDebugDescribing::debugDictionary();
        dictionary[QStringLiteral("representedObject")] = representedObject();
        // A line break, which the description escapes as a backslash-n pair.
        dictionary[QStringLiteral("note")] = Value(QStringLiteral("first\nsecond"));
        return dictionary;
    }
};

TEST(DebugDescriptionTest, InterfaceClassesDescribeThemselvesByTheLibrarysConvention)
{
    DescribedPane pane;
    pane.setRepresentedObject(Value("Library"));
    const QString full = pane.description();
    EXPECT_TRUE(full.contains(QStringLiteral("__self__ = \"%1\"").arg(pane.shortDescription()))) << full.toStdString();
    EXPECT_TRUE(full.contains("representedObject = Library;")) << full.toStdString();
    EXPECT_TRUE(full.contains("first\nsecond")) << full.toStdString();  // the pair turned back into a line break
    EXPECT_EQ(pane.descriptionWithLocale(nullptr, 2).count(QLatin1Char('\n')) > 0, true);
    EXPECT_EQ(pane.descriptionWithLocale(nullptr, 3), pane.shortDescription());
    EXPECT_TRUE(pane.shortDescription().startsWith("<")) << pane.shortDescription().toStdString();
}

TEST(DebugDescriptionTest, TextFramesListTheDimensionsAndLayersTheyHave)
{
    QTextDocument document;
    QTextCursor cursor(&document);
    QTextFrameFormat format;
    format.setWidth(QTextLength(QTextLength::PercentageLength, 50));
    format.setPadding(4);
    format.setBorder(1.5);
    format.setBorderBrush(QColor(255, 0, 0));
    format.setLeftMargin(2);
    format.setTopMargin(3);
    format.setBackground(QColor(0, 0, 255));
    QTextFrame* frame = cursor.insertFrame(format);

    const ValueDictionary dictionary = zr_debugDictionary(*frame);
    EXPECT_EQ(dictionary.at("__self__"), Value(zr_shortDescription(*frame)));
    EXPECT_EQ(dictionary.at("backgroundColor"), Value("#FF0000FF"));
    EXPECT_EQ(dictionary.at("contentWidth"), Value(50.0f));
    EXPECT_EQ(dictionary.at("contentWidthValueType"), Value(1));
    const Value dimensions = dictionary.at("dimensions");
    EXPECT_EQ(dimensions.value("width"), Value(ValueDictionary{{"value", Value(50.0f)}, {"type", Value(1)}}));
    EXPECT_FALSE(dimensions.contains("minWidth"));  // Qt has no such dimension
    EXPECT_FALSE(dimensions.contains("height"));    // not set
    const Value widths = dictionary.at("widths");
    EXPECT_EQ(widths.value("{padding, maxY}").value("value"), Value(4.0f));
    EXPECT_EQ(widths.value("{border, minX}").value("value"), Value(1.5f));
    EXPECT_EQ(widths.value("{margin, minX}").value("value"), Value(2.0f));
    EXPECT_EQ(widths.value("{margin, minY}").value("value"), Value(3.0f));
    EXPECT_EQ(widths.count(), 12u);
    EXPECT_EQ(dictionary.at("borderColors").value("maxX"), Value("#FFFF0000"));
    EXPECT_FALSE(dictionary.count("verticalAlignment"));

    EXPECT_EQ(zr_descriptionWithLocale(*frame, nullptr, 3), zr_shortDescription(*frame));
    EXPECT_TRUE(zr_descriptionWithLocale(*frame, nullptr, 0).contains("dimensions"));
}

TEST(DebugDescriptionTest, TableCellsAddTheirPlaceAndOnlyTheBordersTheyHave)
{
    QTextDocument document;
    QTextCursor cursor(&document);
    QTextTableFormat tableFormat;
    tableFormat.setColumnWidthConstraints({QTextLength(QTextLength::FixedLength, 80), QTextLength()});
    QTextTable* table = cursor.insertTable(3, 2, tableFormat);
    table->mergeCells(1, 0, 2, 1);
    QTextTableCell cell = table->cellAt(1, 0);
    QTextTableCellFormat cellFormat;
    cellFormat.setTopPadding(6);
    cellFormat.setLeftBorder(2);
    cellFormat.setLeftBorderBrush(QColor(0, 128, 0));
    cellFormat.setVerticalAlignment(QTextCharFormat::AlignMiddle);
    cell.setFormat(cellFormat);
    cell = table->cellAt(1, 0);

    const ValueDictionary dictionary = zr_debugDictionary(cell);
    EXPECT_EQ(dictionary.at("startingRow"), Value(1));
    EXPECT_EQ(dictionary.at("rowSpan"), Value(2));
    EXPECT_EQ(dictionary.at("startingColumn"), Value(0));
    EXPECT_EQ(dictionary.at("columnSpan"), Value(1));
    EXPECT_EQ(dictionary.at("verticalAlignment"), Value(1));
    EXPECT_EQ(dictionary.at("dimensions").value("width"), Value(ValueDictionary{{"value", Value(80.0f)}, {"type", Value(0)}}));
    const Value widths = dictionary.at("widths");
    EXPECT_EQ(widths.value("{padding, minY}").value("value"), Value(6.0f));
    EXPECT_EQ(widths.value("{border, minX}").value("value"), Value(2.0f));
    EXPECT_FALSE(widths.contains("{margin, minX}"));  // cells have no margin in Qt
    const Value colors = dictionary.at("borderColors");
    EXPECT_EQ(colors.value("minX"), Value("#FF008000"));
    EXPECT_EQ(colors.count(), 1u);
    EXPECT_TRUE(zr_shortDescription(cell).contains("(1, 0)"));
    EXPECT_EQ(zr_descriptionWithLocale(cell, nullptr, 3), zr_shortDescription(cell));

    // The second column has no width constraint: no width.
    EXPECT_FALSE(zr_debugDictionary(table->cellAt(0, 1)).at("dimensions").contains("width"));
}

// ---- start-up

TEST(StartUpTest, RegistersTheTransformerClassesThenLoadsTheNamesOfTheResource)
{
    testsupport::TemporaryFolder folder;
    const QString resources = folder.filePath("Main.app/Contents/Resources");
    ASSERT_TRUE(QDir().mkpath(resources));
    ASSERT_TRUE(QFile::copy(testsupport::sourcePath("Varnel/Resources/ValueTransformerInfo.plist"),
                            resources + "/ValueTransformerInfo.plist"));
    platform::Bundle::setMainBundlePath(folder.filePath("Main.app"));

    static QStringList order;
    order.clear();
    ZRAppKitStartUp({[] {
        // The shared classes are there before the program's own register.
        order.append(platform::Class::named("ZRMathValueTransformer") ? "shared first" : "shared missing");
    }});
    platform::Bundle::setMainBundlePath(QString());

    EXPECT_EQ(order, QStringList{"shared first"});
    EXPECT_TRUE(platform::ValueTransformer::valueTransformerForName("ZRUnarchiveFromData"));
    // Again: nothing registered twice, nothing lost.
    const QStringList names = platform::ValueTransformer::valueTransformerNames();
    ZRAppKitStartUp();
    EXPECT_EQ(platform::ValueTransformer::valueTransformerNames(), names);
}

} // namespace zrinterfaceextensionstest
