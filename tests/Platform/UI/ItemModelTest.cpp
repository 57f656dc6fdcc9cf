// The table and tree models over the controllers, checked by Qt's item-model
// tester through a scripted series of insertions, removals, moves and
// re-sorts: the row signals must match the controllers' change indexes,
// without a reset, and a view's selection must stay on its objects.

#include "Platform/UI/ArrayController.h"
#include "Platform/UI/ArrayTableModel.h"
#include "Platform/UI/TreeController.h"
#include "Platform/UI/TreeModel.h"

#include "Platform/Foundation/KeyValueObserving.h"
#include "Platform/Foundation/MutableArrayProxy.h"
#include "Platform/Foundation/PredicateParser.h"
#include "support/TestSupport.h"

#include "UITestObjects.h"

#include <QtCore/QItemSelectionModel>
#include <QtTest/QAbstractItemModelTester>
#include <QtWidgets/QTableView>
#include <QtWidgets/QTreeView>

#include <gtest/gtest.h>

namespace itemmodeltest {

using platform::ArrayController;
using platform::ArrayTableModel;
using platform::KeyValueChangeKind;
using platform::SortDescriptor;
using platform::TableColumn;
using platform::TreeController;
using platform::TreeModel;
using platform::Value;
using platform::ValueArray;
using uitest::Album;
using uitest::namesOf;
using uitest::Photo;

// Fails the running test on every complaint of the item-model tester.
class ModelTesterWarnings
{
public:
    ModelTesterWarnings() { s_previous = qInstallMessageHandler(&ModelTesterWarnings::handle); }
    ~ModelTesterWarnings() { qInstallMessageHandler(s_previous); }

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        if (context.category && QByteArray(context.category) == "qt.modeltest" && type != QtDebugMsg)
            ADD_FAILURE() << "model tester: " << message.toStdString();
        else if (s_previous)
            s_previous(type, context, message);
    }
    static inline QtMessageHandler s_previous = nullptr;
};

// The model's row signals, in order: "+first-last", "-first-last" (the
// parent's row path before it for trees), "layout", "reset".
struct RowSignals
{
    QStringList entries;
    explicit RowSignals(QAbstractItemModel& model)
    {
        const auto parentPrefix = [](const QModelIndex& parent) {
            QString prefix;
            for (QModelIndex i = parent; i.isValid(); i = i.parent())
                prefix.prepend(QStringLiteral("%1/").arg(i.row()));
            return prefix;
        };
        QObject::connect(&model, &QAbstractItemModel::rowsInserted, &model,
                         [this, parentPrefix](const QModelIndex& parent, int first, int last) {
                             entries.append(QStringLiteral("%1+%2-%3").arg(parentPrefix(parent)).arg(first).arg(last));
                         });
        QObject::connect(&model, &QAbstractItemModel::rowsRemoved, &model,
                         [this, parentPrefix](const QModelIndex& parent, int first, int last) {
                             entries.append(QStringLiteral("%1-%2-%3").arg(parentPrefix(parent)).arg(first).arg(last));
                         });
        QObject::connect(&model, &QAbstractItemModel::layoutChanged, &model, [this] { entries.append("layout"); });
        QObject::connect(&model, &QAbstractItemModel::modelReset, &model, [this] { entries.append("reset"); });
    }
    QStringList take() { return std::exchange(entries, {}); }
};

// The controller's notices of arrangedObjects written the same way.
struct ArrangementNotices
{
    QStringList entries;
    platform::ObservationToken token;
    explicit ArrangementNotices(ArrayController& controller)
        : token(platform::observe(controller, "arrangedObjects", {},
                                  [this](platform::Object&, const platform::KeyValueChange& change) {
                                      const char sign = change.kind == KeyValueChangeKind::Insertion ? '+'
                                                        : change.kind == KeyValueChangeKind::Removal ? '-'
                                                                                                     : '=';
                                      QStringList indexes;
                                      for (std::size_t i : change.indexes)
                                          indexes.append(QString::number(i));
                                      entries.append(QStringLiteral("%1%2").arg(sign).arg(indexes.join(',')));
                                  }))
    {
    }
    QStringList take() { return std::exchange(entries, {}); }
};

QStringList modelNames(const ArrayTableModel& model)
{
    QStringList names;
    for (int row = 0; row < model.rowCount(); ++row)
        names.append(model.data(model.index(row, 0)).toString());
    return names;
}

TEST(ItemModelTest, TableRowsFollowTheControllerWithoutAReset)
{
    ModelTesterWarnings warnings;
    auto album = std::make_shared<Album>();
    album->setPhotos(uitest::photosNamed({"c", "a", "e"}));
    auto controller = std::make_shared<ArrayController>();
    controller->bindContentArray(*album, "photos");
    controller->setSortDescriptors({SortDescriptor("name")});
    ArrayTableModel model(controller, {TableColumn{"Name", "name"}, TableColumn{"Id", "id"}});
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Warning);
    RowSignals rows(model);
    ArrangementNotices notices(*controller);
    auto photos = album->mutableArrayValueForKey("photos");

    struct Step
    {
        const char* what;
        std::function<void()> act;
        QStringList notices;
        QStringList rowSignals;
        QStringList names;
    };
    const std::vector<Step> steps{
        {"the owner inserts two objects: two insertions at their sorted rows",
         [&] { photos.insertObjects({Value(Photo::make("b")), Value(Photo::make("d"))}, {0, 1}); },
         {"+1,3"}, {"+1-1", "+3-3"}, {"a", "b", "c", "d", "e"}},
        {"the owner removes two objects",
         [&] { photos.removeObjectsAtIndexes({1, 3}); },  // d and a of b d c a e
         {"-0,3"}, {"-3-3", "-0-0"}, {"b", "c", "e"}},
        {"a move is a removal and an insertion",
         [&] {
             const Value moved = photos.objectAtIndex(0);
             photos.removeObjectAtIndex(0);
             photos.addObject(moved);
         },
         {"-0", "+0"}, {"-0-0", "+0-0"}, {"b", "c", "e"}},
        {"a re-sort is one layout change",
         [&] { controller->setSortDescriptors({SortDescriptor("name", false)}); },
         {"="}, {"layout"}, {"e", "c", "b"}},
        {"a filter removes what it hides",
         [&] { controller->setFilterPredicate(platform::predicateWithFormatArguments("name != 'c'", {})); },
         {"-1"}, {"-1-1"}, {"e", "b"}},
        {"new content: removals, reordering and insertions, still no reset",
         [&] {
             const ValueArray kept = uitest::pick(album->photos(), {"b", "e"});
             album->setValue(Value(ValueArray{kept[0], Value(Photo::make("z")), kept[1], Value(Photo::make("a"))}),
                             "photos");
         },
         {"+0,3"}, {"+0-0", "+3-3"}, {"z", "e", "b", "a"}},
        {"a re-sort with an unchanged order tells nothing",
         [&] { controller->setSortDescriptors({SortDescriptor("name", false), SortDescriptor("id")}); },
         {}, {}, {"z", "e", "b", "a"}},
    };
    for (const Step& step : steps) {
        step.act();
        EXPECT_EQ(notices.take(), step.notices) << step.what;
        EXPECT_EQ(rows.take(), step.rowSignals) << step.what;
        EXPECT_EQ(modelNames(model), step.names) << step.what;
        EXPECT_EQ(namesOf(controller->arrangedObjects()), step.names) << step.what;
    }
}

TEST(ItemModelTest, AViewsSelectionStaysOnItsObjectsAndFollowsTheController)
{
    auto controller = std::make_shared<ArrayController>();
    controller->setContent(uitest::photosNamed({"d", "b", "a", "c"}));
    controller->setSortDescriptors({SortDescriptor("name")});
    ArrayTableModel model(controller, {TableColumn{"Name", "name"}});
    QTableView view;
    view.setModel(&model);
    view.setSelectionBehavior(QAbstractItemView::SelectRows);
    view.setSelectionMode(QAbstractItemView::ExtendedSelection);
    model.bindSelectionModel(view.selectionModel());

    // The user selects rows 1 and 3 (b, d).
    view.selectionModel()->select(QItemSelection(model.index(1, 0), model.index(1, 0)),
                                  QItemSelectionModel::Select | QItemSelectionModel::Rows);
    view.selectionModel()->select(QItemSelection(model.index(3, 0), model.index(3, 0)),
                                  QItemSelectionModel::Select | QItemSelectionModel::Rows);
    EXPECT_EQ(namesOf(controller->selectedObjects()), (QStringList{"b", "d"}));

    // A header click sorts descending: the view's selection moves with b and d.
    model.sort(0, Qt::DescendingOrder);
    EXPECT_EQ(modelNames(model), (QStringList{"d", "c", "b", "a"}));
    QStringList selectedInView;
    for (const QModelIndex& index : view.selectionModel()->selectedRows())
        selectedInView.append(model.data(index).toString());
    selectedInView.sort();
    EXPECT_EQ(selectedInView, (QStringList{"b", "d"}));
    EXPECT_EQ(controller->selectionIndexes(), (platform::IndexSet{0, 2}));

    // The controller selects: the view follows.
    controller->setSelectedObjects(uitest::pick(controller->arrangedObjects(), {"a"}));
    ASSERT_EQ(view.selectionModel()->selectedRows().size(), 1);
    EXPECT_EQ(view.selectionModel()->selectedRows().front().row(), 3);
}

TEST(ItemModelTest, CellsReadKeyPathsAndEditsThatThrowAreRefused)
{
    auto controller = std::make_shared<ArrayController>();
    ValueArray content = uitest::photosNamed({"a", "b"});
    content.push_back(Value::null());
    controller->setContent(content);
    ArrayTableModel model(controller, {TableColumn{"Name", "name", {}, true}, TableColumn{"Flag", "flagged", {}, true, true},
                                       TableColumn{"Missing", "rating"}});
    EXPECT_EQ(model.data(model.index(0, 0)).toString(), "a");
    EXPECT_EQ(model.data(model.index(0, 1), Qt::CheckStateRole).toInt(), Qt::Unchecked);
    EXPECT_FALSE(model.data(model.index(0, 2)).isValid());
    EXPECT_FALSE(model.data(model.index(2, 0)).isValid());

    EXPECT_TRUE(model.setData(model.index(1, 0), "renamed"));
    EXPECT_EQ(controller->arrangedObjects()[1].objectAs<Photo>()->name(), "renamed");
    EXPECT_TRUE(model.setData(model.index(1, 1), Qt::Checked, Qt::CheckStateRole));
    EXPECT_TRUE(controller->arrangedObjects()[1].objectAs<Photo>()->isFlagged());
    {
        testsupport::ExpectCaughtExceptions expected;
        EXPECT_FALSE(model.setData(model.index(0, 0), Photo::refusedName));
        EXPECT_EQ(expected.count(), 1);
    }
    EXPECT_EQ(model.data(model.index(0, 0)).toString(), "a");
}

// ---- tree

std::shared_ptr<Album> albumNamed(const QString& name, std::vector<std::shared_ptr<Album>> children = {})
{
    auto album = std::make_shared<Album>();
    album->setName(name);
    ValueArray values;
    for (auto& child : children)
        values.push_back(Value(child));
    album->setChildren(values);
    return album;
}

QStringList treeNames(const QAbstractItemModel& model, const QModelIndex& parent = {})
{
    QStringList names;
    for (int row = 0; row < model.rowCount(parent); ++row) {
        const QModelIndex index = model.index(row, 0, parent);
        QString name = model.data(index).toString();
        const QStringList below = treeNames(model, index);
        if (!below.isEmpty())
            name += QStringLiteral("(%1)").arg(below.join(' '));
        names.append(name);
    }
    return names;
}

TEST(ItemModelTest, TreeRowsFollowEachNodesChildrenWithoutAReset)
{
    ModelTesterWarnings warnings;
    auto trips = albumNamed("Trips", {albumNamed("Rome"), albumNamed("Oslo")});
    auto family = albumNamed("Family", {albumNamed("Kids", {albumNamed("Zoo")})});
    auto controller = std::make_shared<TreeController>();
    controller->setChildrenKeyPath("children");
    controller->setLeafKeyPath("isLeaf");
    controller->setContent({Value(trips), Value(family)});
    TreeModel model(controller, {TableColumn{"Name", "name"}});
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Warning);
    QTreeView view;
    view.setModel(&model);
    view.expandAll();
    model.bindSelectionModel(view.selectionModel());
    RowSignals rows(model);
    EXPECT_EQ(treeNames(model), (QStringList{"Trips(Rome Oslo)", "Family(Kids(Zoo))"}));

    // Select Oslo in the view.
    const QModelIndex oslo = model.index(1, 0, model.index(0, 0));
    view.selectionModel()->select(oslo, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    ASSERT_EQ(controller->selectionIndexPaths(), (std::vector<platform::IndexPath>{platform::IndexPath{0, 1}}));

    struct Step
    {
        const char* what;
        std::function<void()> act;
        QStringList rowSignals;
        QStringList tree;
        std::vector<platform::IndexPath> selection;
    };
    auto tripChildren = trips->mutableArrayValueForKey("children");
    const std::vector<Step> steps{
        {"an insertion under a node", [&] { tripChildren.insertObject(Value(albumNamed("Bern", {albumNamed("Old Town")})), 0); },
         {"0/+0-0"}, {"Trips(Bern(Old Town) Rome Oslo)", "Family(Kids(Zoo))"}, {{0, 2}}},
        {"a removal deep down", [&] { family->children()[0].objectAs<Album>()->mutableArrayValueForKey("children").removeObjectAtIndex(0); },
         {"1/0/-0-0"}, {"Trips(Bern(Old Town) Rome Oslo)", "Family(Kids)"}, {{0, 2}}},
        {"a move within one node", [&] {
             const Value moved = tripChildren.objectAtIndex(2);
             tripChildren.removeObjectAtIndex(2);
             tripChildren.insertObject(moved, 0);
         },
         {"0/-2-2", "0/+0-0"}, {"Trips(Oslo Bern(Old Town) Rome)", "Family(Kids)"}, {}},
        {"sorting every level: layout changes, no rows come or go", [&] { controller->setSortDescriptors({SortDescriptor("name")}); },
         {"layout", "layout"}, {"Family(Kids)", "Trips(Bern(Old Town) Oslo Rome)"}, {}},
    };
    for (const Step& step : steps) {
        step.act();
        EXPECT_EQ(rows.take(), step.rowSignals) << step.what;
        EXPECT_EQ(treeNames(model), step.tree) << step.what;
        if (!step.selection.empty()) {
            EXPECT_EQ(controller->selectionIndexPaths(), step.selection) << step.what;
        }
    }
    // A moved node is a new node: its selection went with the removal.
    EXPECT_TRUE(controller->selectionIndexPaths().empty());

    // Select Rome, re-sort descending: the view's selection moves with it.
    controller->setSelectionIndexPaths({platform::IndexPath{1, 2}});
    controller->setSortDescriptors({SortDescriptor("name", false)});
    EXPECT_EQ(treeNames(model), (QStringList{"Trips(Rome Oslo Bern(Old Town))", "Family(Kids)"}));
    EXPECT_EQ(controller->selectionIndexPaths(), (std::vector<platform::IndexPath>{platform::IndexPath{0, 0}}));
    ASSERT_EQ(view.selectionModel()->selectedRows().size(), 1);
    EXPECT_EQ(model.data(view.selectionModel()->selectedRows().front()).toString(), "Rome");
}

TEST(ItemModelTest, TreeLeavesCyclesAndUnreadableChildren)
{
    auto loop = albumNamed("Loop");
    auto leaf = albumNamed("Leaf", {albumNamed("Hidden")});
    leaf->setLeaf(true);
    loop->setChildren({Value(loop), Value(leaf), Value::null(), Value(Photo::make("photo"))});
    auto controller = std::make_shared<TreeController>();
    controller->setLeafKeyPath("isLeaf");
    controller->setContent({Value(loop)});
    TreeModel model(controller, {TableColumn{"Name", "name"}});
    // The loop shows once below itself, as a leaf; a leaf shows no children;
    // a null entry and an object without children are plain rows.
    EXPECT_EQ(treeNames(model), (QStringList{"Loop(Loop Leaf  photo)"}));
    loop->setChildren({});
}

} // namespace itemmodeltest

namespace itemmodeltest {

// A library-sized list in a real view: a search, a removal through the view's
// selection and a re-sort keep the view, the model and the controller in
// step, row for row.
TEST(ItemModelTest, AHundredThousandObjectsStayInStep)
{
    QStringList names;
    for (int i = 0; i < 100000; ++i)
        names.append(QStringLiteral("IMG_%1").arg(i, 6, 10, QLatin1Char('0')));
    auto controller = std::make_shared<ArrayController>();
    controller->setContent(uitest::photosNamed(names));
    ArrayTableModel model(controller, {TableColumn{"Name", "name"}, TableColumn{"Id", "id"}});
    QTableView view;
    view.setModel(&model);
    model.bindSelectionModel(view.selectionModel());
    RowSignals rows(model);

    controller->setSelectionIndexes(platform::IndexSet{10, 99999});
    controller->setFilterPredicate(platform::predicateWithFormatArguments("name ENDSWITH '9'", {}));
    EXPECT_EQ(model.rowCount(), 10000);
    EXPECT_FALSE(rows.take().contains("reset"));
    EXPECT_EQ(namesOf(controller->selectedObjects()), QStringList{"IMG_099999"});
    ASSERT_EQ(view.selectionModel()->selectedRows().size(), 1);
    EXPECT_EQ(view.selectionModel()->selectedRows().front().row(), 9999);

    controller->remove();
    EXPECT_EQ(model.rowCount(), 9999);
    EXPECT_EQ(controller->content().size(), 99999u);
    controller->setSortDescriptors({SortDescriptor("id", false)});
    EXPECT_EQ(model.data(model.index(0, 0)).toString(), "IMG_099989");
    EXPECT_EQ(rows.take(), (QStringList{"-9999-9999", "layout"}));
    for (int row : {0, 1234, 9998})
        EXPECT_EQ(model.objectAtRow(row), controller->arrangedObjects()[static_cast<std::size_t>(row)]);
}

} // namespace itemmodeltest
