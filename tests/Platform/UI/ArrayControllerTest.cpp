// The array controller: arranging (filter, then sort with tie-breaks), the
// selection kept by object while the arrangement changes, editing through a
// bound array so that its owner hears every change, and the notices that
// item models turn into row signals.

#include "Platform/UI/ArrayController.h"

#include "Platform/Foundation/KeyValueObserving.h"
#include "Platform/Foundation/MutableArrayProxy.h"
#include "Platform/Foundation/PredicateParser.h"
#include "support/TestSupport.h"

#include "UITestObjects.h"

#include <gtest/gtest.h>

#include <thread>

namespace arraycontrollertest {

using platform::ArrayController;
using platform::IndexSet;
using platform::KeyValueChangeKind;
using platform::SortDescriptor;
using platform::Value;
using platform::ValueArray;
using uitest::namesOf;
using uitest::Photo;

// Photos whose dates tie, so that name and then id decide.
ValueArray library()
{
    return {
        Value(Photo::make("Beach", 300, 7)),  Value(Photo::make("alps", 100, 3)),    Value(Photo::make("Canal", 100, 2)),
        Value(Photo::make("bay", 200, 9)),    Value(Photo::make("Bay", 200, 4)),     Value(Photo::make("Dam", 50, 1)),
        Value(Photo::make("bay", 200, 8)),    Value(Photo::make("Zürich", 400, 5)),
    };
}

const platform::SortDescriptors dateNameId{SortDescriptor("date"), SortDescriptor("name"), SortDescriptor("id")};

// Names with the id, so that photos of one name can be told apart.
QStringList labelsOf(const ValueArray& objects)
{
    QStringList labels;
    for (const Value& object : objects)
        if (const auto photo = object.objectAs<Photo>())
            labels.append(QStringLiteral("%1#%2").arg(photo->name()).arg(photo->id()));
        else
            labels.append(QStringLiteral("<null>"));
    return labels;
}

struct ArrangementCase
{
    const char* what;
    QString filter;                       // predicate format, empty for none
    platform::SortDescriptors sort;
    QStringList selectBefore;             // labels selected before the change
    QString newFilter;                    // the change: another filter ("-" keeps)
    platform::SortDescriptors newSort;    // ... and other descriptors (empty keeps)
    bool avoidsEmptySelection;
    QStringList arranged;                 // labels, after
    QStringList selected;                 // labels, after, in arranged order
};

class ArrangementTest : public ::testing::TestWithParam<ArrangementCase>
{};

TEST_P(ArrangementTest, FiltersSortsAndKeepsTheSelectionByObject)
{
    const ArrangementCase& c = GetParam();
    ArrayController controller;
    controller.setAvoidsEmptySelection(c.avoidsEmptySelection);
    controller.setContent(library());
    if (!c.filter.isEmpty())
        controller.setFilterPredicate(platform::predicateWithFormatArguments(c.filter, {}));
    controller.setSortDescriptors(c.sort);
    ValueArray toSelect;
    for (const Value& object : controller.arrangedObjects())
        if (c.selectBefore.contains(labelsOf({object}).front()))
            toSelect.push_back(object);
    controller.setSelectedObjects(toSelect);

    if (c.newFilter != QLatin1String("-"))
        controller.setFilterPredicate(c.newFilter.isEmpty() ? nullptr
                                                            : platform::predicateWithFormatArguments(c.newFilter, {}));
    if (!c.newSort.empty())
        controller.setSortDescriptors(c.newSort);

    EXPECT_EQ(labelsOf(controller.arrangedObjects()), c.arranged) << c.what;
    EXPECT_EQ(labelsOf(controller.selectedObjects()), c.selected) << c.what;
    // Indexes and objects agree.
    QStringList byIndex;
    controller.selectionIndexes().forEach([&](std::size_t i) {
        byIndex.append(labelsOf({controller.arrangedObjects()[i]}).front());
        return true;
    });
    EXPECT_EQ(byIndex, c.selected) << c.what;
}

const platform::SortDescriptors byNameDescending{SortDescriptor("name", false, "caseInsensitiveCompare:"),
                                                 SortDescriptor("id")};

INSTANTIATE_TEST_SUITE_P(
    Cases, ArrangementTest,
    ::testing::Values(
        ArrangementCase{"date, then name (compare: puts capitals first), then id break the ties", "", dateNameId, {},
                        "-", {}, false,
                        {"Dam#1", "Canal#2", "alps#3", "Bay#4", "bay#8", "bay#9", "Beach#7", "Zürich#5"}, {}},
        ArrangementCase{"CONTAINS[cd] ignores case and diacritics; the filter runs before the sort",
                        "name CONTAINS[cd] 'a'", dateNameId, {}, "name CONTAINS[cd] 'U'", {}, false,
                        {"Zürich#5"}, {}},
        ArrangementCase{"a new sort moves the selection with its objects", "", dateNameId, {"alps#3", "bay#9"}, "-",
                        byNameDescending, false,
                        {"Zürich#5", "Dam#1", "Canal#2", "Beach#7", "Bay#4", "bay#8", "bay#9", "alps#3"},
                        {"bay#9", "alps#3"}},
        ArrangementCase{"a filter that hides a selected object drops it and keeps the others", "", dateNameId,
                        {"Dam#1", "Beach#7"}, "name BEGINSWITH[c] 'b'", {}, false,
                        {"Bay#4", "bay#8", "bay#9", "Beach#7"}, {"Beach#7"}},
        ArrangementCase{"hiding every selected object empties the selection", "", dateNameId, {"Dam#1"},
                        "name BEGINSWITH[c] 'b'", {}, false, {"Bay#4", "bay#8", "bay#9", "Beach#7"}, {}},
        ArrangementCase{"avoiding an empty selection selects the object nearest the old first index", "", dateNameId,
                        {"Bay#4"}, "name BEGINSWITH 'Z' OR name BEGINSWITH 'D' OR name == 'alps'", {}, true,
                        {"Dam#1", "alps#3", "Zürich#5"}, {"Zürich#5"}},
        ArrangementCase{"clearing the filter brings hidden objects back, the selection stays on its object",
                        "name BEGINSWITH[c] 'b'", dateNameId, {"bay#8"}, "", {}, false,
                        {"Dam#1", "Canal#2", "alps#3", "Bay#4", "bay#8", "bay#9", "Beach#7", "Zürich#5"},
                        {"bay#8"}},
        ArrangementCase{"a predicate on a key the objects lack matches none and throws nothing", "", dateNameId,
                        {"Dam#1"}, "rating > 3", {}, false, {}, {}}));

TEST(ArrayControllerTest, NullEntriesSortFirstAndMatchNoFilter)
{
    ArrayController controller;
    ValueArray content = library();
    content.insert(content.begin() + 2, Value::null());
    content.push_back(Value::null());
    controller.setContent(content);
    controller.setSortDescriptors({SortDescriptor("name", true, "caseInsensitiveCompare:"), SortDescriptor("id")});
    EXPECT_EQ(namesOf(controller.arrangedObjects()).mid(0, 3),
              (QStringList{"<null>", "<null>", "alps"}));
    // Selecting one null entry selects one row.
    controller.setSelectedObjects({Value::null()});
    EXPECT_EQ(controller.selectionIndexes(), IndexSet(0));
    controller.setFilterPredicate(platform::predicateWithFormatArguments("name CONTAINS 'a'", {}));
    EXPECT_FALSE(namesOf(controller.arrangedObjects()).contains("<null>"));
}

TEST(ArrayControllerTest, AnUnknownComparatorChangesNothing)
{
    ArrayController controller;
    controller.setContent(library());
    controller.setSortDescriptors(dateNameId);
    const ValueArray before = controller.arrangedObjects();
    EXPECT_THROW(controller.setSortDescriptors({SortDescriptor("name", true, "noSuchCompare:")}),
                 platform::Exception);
    EXPECT_EQ(controller.sortDescriptors(), dateNameId);
    EXPECT_EQ(controller.arrangedObjects(), before);
}

// Observers' notices of one key, in order: kind and indexes.
struct Notices
{
    std::vector<std::pair<KeyValueChangeKind, std::vector<std::size_t>>> changes;
    platform::ObservationToken token;
    Notices(platform::Object& object, const QString& key)
        : token(platform::observe(object, key, {}, [this](platform::Object&, const platform::KeyValueChange& change) {
            changes.emplace_back(change.kind, change.indexes);
        }))
    {
    }
};

class BoundArrayTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        album->setPhotos(uitest::photosNamed({"a", "b", "c", "d"}));
        controller->bindContentArray(*album, "photos");
    }

    std::shared_ptr<uitest::Album> album = std::make_shared<uitest::Album>();
    std::shared_ptr<ArrayController> controller = std::make_shared<ArrayController>();
};

TEST_F(BoundArrayTest, AddingGoesThroughTheOwnersAccessorsAndSelectsTheNewObject)
{
    controller->setSelectedObjects(uitest::pick(album->photos(), {"b"}));
    Notices owner(*album, "photos");
    Notices arranged(*controller, "arrangedObjects");
    const Value added(Photo::make("e", 10, 10));
    controller->addObject(added);

    EXPECT_EQ(album->indexedInsertions, 1);
    ASSERT_EQ(owner.changes.size(), 1u);
    EXPECT_EQ(owner.changes[0].first, KeyValueChangeKind::Insertion);
    EXPECT_EQ(owner.changes[0].second, std::vector<std::size_t>{4});
    ASSERT_EQ(arranged.changes.size(), 1u);
    EXPECT_EQ(arranged.changes[0].first, KeyValueChangeKind::Insertion);
    EXPECT_EQ(arranged.changes[0].second, std::vector<std::size_t>{4});
    EXPECT_EQ(controller->selectedObjects(), ValueArray{added});
}

TEST_F(BoundArrayTest, InsertionInASortedArrangementLandsAtItsSortedIndex)
{
    controller->setSortDescriptors({SortDescriptor("name", false)});
    controller->setSelectedObjects(uitest::pick(album->photos(), {"c"}));
    controller->setSelectsInsertedObjects(false);
    Notices arranged(*controller, "arrangedObjects");
    controller->insertObjectAtArrangedObjectIndex(Value(Photo::make("bb")), 0);
    // Before the object arranged at that index (d) in the content.
    EXPECT_EQ(namesOf(album->photos()), (QStringList{"a", "b", "c", "bb", "d"}));
    EXPECT_EQ(namesOf(controller->arrangedObjects()), (QStringList{"d", "c", "bb", "b", "a"}));
    ASSERT_EQ(arranged.changes.size(), 1u);
    EXPECT_EQ(arranged.changes[0].second, std::vector<std::size_t>{2});
    EXPECT_EQ(namesOf(controller->selectedObjects()), QStringList{"c"});
    EXPECT_EQ(controller->selectionIndexes(), IndexSet(1));
}

TEST_F(BoundArrayTest, RemovingTheSelectionTellsTheOwnerAndSelectsTheNextObject)
{
    controller->setSortDescriptors({SortDescriptor("name", false)});
    controller->setSelectionIndexes(IndexSet{1, 2});  // c, b
    Notices owner(*album, "photos");
    Notices arranged(*controller, "arrangedObjects");
    controller->remove();
    EXPECT_EQ(namesOf(album->photos()), (QStringList{"a", "d"}));
    EXPECT_EQ(album->indexedRemovals, 2);
    ASSERT_EQ(owner.changes.size(), 1u);
    EXPECT_EQ(owner.changes[0].first, KeyValueChangeKind::Removal);
    EXPECT_EQ(owner.changes[0].second, (std::vector<std::size_t>{1, 2}));
    ASSERT_EQ(arranged.changes.size(), 1u);
    EXPECT_EQ(arranged.changes[0].first, KeyValueChangeKind::Removal);
    EXPECT_EQ(arranged.changes[0].second, (std::vector<std::size_t>{1, 2}));
    EXPECT_EQ(namesOf(controller->selectedObjects()), QStringList{"a"});
}

TEST_F(BoundArrayTest, ChangesMadeByTheOwnerKeepTheSelection)
{
    controller->setSelectedObjects(uitest::pick(album->photos(), {"c"}));
    album->mutableArrayValueForKey("photos").insertObject(Value(Photo::make("first")), 0);
    EXPECT_EQ(namesOf(controller->arrangedObjects()), (QStringList{"first", "a", "b", "c", "d"}));
    EXPECT_EQ(controller->selectionIndexes(), IndexSet(3));
    album->mutableArrayValueForKey("photos").removeObjectAtIndex(1);
    EXPECT_EQ(controller->selectionIndexes(), IndexSet(2));
    EXPECT_EQ(namesOf(controller->selectedObjects()), QStringList{"c"});
}

TEST(ArrayControllerTest, ABoundKeyPathFollowsAReplacedIntermediateObject)
{
    auto library = std::make_shared<uitest::Library>();
    auto first = std::make_shared<uitest::Album>();
    first->setPhotos(uitest::photosNamed({"a", "b"}));
    auto second = std::make_shared<uitest::Album>();
    second->setPhotos(uitest::photosNamed({"x", "y", "z"}));
    library->setAlbum(first);
    ArrayController controller;
    controller.bindContentArray(*library, "album.photos");
    EXPECT_EQ(namesOf(controller.arrangedObjects()), (QStringList{"a", "b"}));

    library->setAlbum(second);
    EXPECT_EQ(namesOf(controller.arrangedObjects()), (QStringList{"x", "y", "z"}));
    // Edits now reach the new album, not the old one.
    controller.addObject(Value(Photo::make("w")));
    EXPECT_EQ(namesOf(second->photos()), (QStringList{"x", "y", "z", "w"}));
    EXPECT_EQ(namesOf(first->photos()), (QStringList{"a", "b"}));
    first->mutableArrayValueForKey("photos").addObject(Value(Photo::make("late")));
    EXPECT_EQ(controller.arrangedObjects().size(), 4u);

    // A shared owner that goes away leaves the controller harmless: there is
    // nothing left to add to.
    library.reset();
    controller.addObject(Value(Photo::make("lost")));
    EXPECT_EQ(namesOf(controller.arrangedObjects()), (QStringList{"x", "y", "z", "w"}));
    // Its own array again.
    controller.unbindContentArray();
    controller.setContent(uitest::photosNamed({"own"}));
    EXPECT_EQ(namesOf(controller.arrangedObjects()), QStringList{"own"});
}

TEST(ArrayControllerTest, SelectionKeysAreObservableAndToldOncePerChange)
{
    ArrayController controller;
    controller.setContent(uitest::photosNamed({"a", "b", "c"}));
    Notices indexes(controller, "selectionIndexes");
    Notices objects(controller, "selectedObjects");
    controller.setSelectionIndexes(IndexSet{0, 2, 7});
    EXPECT_EQ(controller.selectionIndexes(), (IndexSet{0, 2}));
    EXPECT_EQ(indexes.changes.size(), 1u);
    EXPECT_EQ(objects.changes.size(), 1u);
    controller.setSelectionIndexes(IndexSet{0, 2});
    EXPECT_EQ(indexes.changes.size(), 1u);
    // Key-value coding forms.
    EXPECT_EQ(controller.valueForKey("selectionIndexes"), Value(ValueArray{Value::unsignedInteger(0), Value::unsignedInteger(2)}));
    controller.setValue(Value(ValueArray{Value(1)}), "selectionIndexes");
    EXPECT_EQ(namesOf(controller.selectedObjects()), QStringList{"b"});
    controller.setValue(Value("name != 'b'"), "filterPredicate");
    EXPECT_TRUE(platform::predicatesEqual(
        platform::predicateWithFormatArguments(controller.valueForKey("filterPredicate").toString(), {}),
        controller.filterPredicate()));
    EXPECT_EQ(namesOf(controller.arrangedObjects()), (QStringList{"a", "c"}));
}

} // namespace arraycontrollertest

namespace arraycontrollertest {

TEST(ArrayControllerTest, AChangeFromAnotherThreadIsAnAssertion)
{
    ArrayController controller;
    controller.setContent(uitest::photosNamed({"a"}));
    bool threw = false;
    std::thread worker([&] {
        try {
            controller.setContent({});
        } catch (const platform::Exception&) {
            threw = true;
        }
    });
    worker.join();
    EXPECT_TRUE(threw);
    EXPECT_EQ(controller.arrangedObjects().size(), 1u);
}

} // namespace arraycontrollertest
