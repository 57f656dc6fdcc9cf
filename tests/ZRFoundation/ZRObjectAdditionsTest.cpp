#include "ZRFoundation/ZRArrayAdditions.h"
#include "ZRFoundation/ZRDictionaryAdditions.h"
#include "ZRFoundation/ZRObjectAdditions.h"

#include "CollectionTestModel.h"
#include "Platform/Foundation/Enumerator.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/IndexPath.h"
#include "Platform/Foundation/KeyValueObserving.h"
#include "Platform/Foundation/MainQueue.h"
#include "Platform/Foundation/SortDescriptor.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using ctest::Node;
using platform::ComparisonResult;
using platform::IndexPath;
using platform::SortDescriptor;
using platform::Value;
using platform::ValueArray;
using platform::ValueDictionary;
using platform::ValueSet;

namespace zrobjectadditionstest {

using namespace std::chrono_literals;

// ---- deep copies

// A settings-like structure: nested arrays and dictionaries, a string, an
// object reference and a set holding a dictionary.
Value nestedSettings(const std::shared_ptr<Node>& node)
{
    return Value(ValueDictionary{
        {"list", ValueArray{Value(1), Value(ValueDictionary{{"inner", "x"}}), Value(ValueArray{"deep"})}},
        {"name", "settings"},
        {"node", node},
        {"tags", ValueSet{Value(ValueDictionary{{"k", 1}})}},
    });
}

using ValueCopy = Value (*)(const Value&);

class DeepCopyTest : public ::testing::TestWithParam<ValueCopy>
{
};

TEST_P(DeepCopyTest, writingToTheCopyAtAnyDepthLeavesTheOriginal)
{
    const auto node = Node::make("n");
    const Value original = nestedSettings(node);
    Value copy = GetParam()(original);
    ASSERT_EQ(copy, original);

    copy.mutableDictionary()["list"].mutableArray()[1].mutableDictionary()["inner"] = "changed";
    copy.mutableDictionary()["list"].mutableArray()[2].mutableArray().push_back("more");
    copy.mutableDictionary()["list"].mutableArray().push_back(2);
    copy.mutableDictionary()["name"] = "other";

    EXPECT_EQ(original, nestedSettings(node));
    EXPECT_EQ(copy.value("list").at(1).value("inner"), Value("changed"));
}

TEST_P(DeepCopyTest, copySharesNoContainerStorageButKeepsObjectsAndSets)
{
    const auto node = Node::make("n");
    const Value original = nestedSettings(node);
    const Value copy = GetParam()(original);

    // Every array and dictionary is a container of its own (safe to hand to another thread).
    EXPECT_NE(&copy.dictionary(), &original.dictionary());
    EXPECT_NE(&copy.value("list").array(), &original.value("list").array());
    EXPECT_NE(&copy.value("list").at(1).dictionary(), &original.value("list").at(1).dictionary());
    EXPECT_NE(&copy.value("list").at(2).array(), &original.value("list").at(2).array());

    // Objects are referred to, not copied; a set keeps its members as they are.
    EXPECT_EQ(copy.value("node").object(), node);
    EXPECT_EQ(&copy.value("tags").set(), &original.value("tags").set());
}

INSTANTIATE_TEST_SUITE_P(BothCopies, DeepCopyTest,
                         ::testing::Values(static_cast<ValueCopy>(&zr_deepCopy),
                                           static_cast<ValueCopy>(&zr_copyMutableContainers)));

TEST(DeepCopy, typedFormsCopyEveryLevel)
{
    const ValueArray array{Value(ValueDictionary{{"a", ValueArray{1, 2}}})};
    ValueArray arrayCopy = zr_deepCopy(array);
    arrayCopy[0].mutableDictionary()["a"].mutableArray().push_back(3);
    EXPECT_EQ(array[0].value("a").count(), 2u);
    EXPECT_NE(&arrayCopy[0].dictionary(), &array[0].dictionary());

    const ValueDictionary dictionary{{"a", ValueArray{Value(ValueDictionary{{"b", 1}})}}};
    const ValueDictionary dictionaryCopy = zr_copyMutableContainers(dictionary);
    EXPECT_EQ(dictionaryCopy, dictionary);
    EXPECT_NE(&dictionaryCopy.at("a").at(0).dictionary(), &dictionary.at("a").at(0).dictionary());
    EXPECT_TRUE(zr_deepCopy(ValueArray()).empty());
    EXPECT_TRUE(zr_deepCopy(ValueDictionary()).empty());
}

// ---- comparisons

TEST(CompareUsingKeyPath, comparesTheValuesAtTheKeyPath)
{
    const Value abc(ValueDictionary{{"name", "abc"}});
    const Value upperAbd(ValueDictionary{{"name", "ABD"}});
    const Value none(ValueDictionary{{"other", 1}});

    // Code units put "a" after "A"; case-insensitively "abc" comes first.
    EXPECT_EQ(compareUsingKeyPath(abc, upperAbd, "name"), ComparisonResult::OrderedDescending);
    EXPECT_EQ(caseInsensitiveCompare(abc, upperAbd, "name"), ComparisonResult::OrderedAscending);
    EXPECT_EQ(compareUsingKeyPath(abc, abc, "name"), ComparisonResult::OrderedSame);
    // No value on the receiver's side answers "same", as a message to nil does.
    EXPECT_EQ(compareUsingKeyPath(none, abc, "name"), ComparisonResult::OrderedSame);
}

TEST(CompareUsingSortDescriptors, firstDescriptorThatDecidesWins)
{
    const Value a(ValueDictionary{{"group", 1}, {"name", "b"}});
    const Value b(ValueDictionary{{"group", 1}, {"name", "a"}});
    const std::vector<SortDescriptor> descriptors{SortDescriptor("group"), SortDescriptor("name")};

    EXPECT_EQ(compareUsingSortDescriptors(a, b, descriptors), ComparisonResult::OrderedDescending);
    EXPECT_EQ(compareWithObject(a, b, {SortDescriptor("group"), SortDescriptor("name", false)}),
              ComparisonResult::OrderedAscending);
    EXPECT_EQ(compareUsingSortDescriptors(a, b, {}), ComparisonResult::OrderedSame);
    EXPECT_EQ(compareUsingSortDescriptors(a, b, {SortDescriptor("group")}), ComparisonResult::OrderedSame);
}

TEST(ObjectAsArray, arraysAnswerThemselvesOthersAOneElementArray)
{
    EXPECT_EQ(objectAsArray(Value(ValueArray{1, 2})), (ValueArray{1, 2}));
    EXPECT_EQ(objectAsArray(Value("a")), (ValueArray{"a"}));
    EXPECT_EQ(objectAsArray(Value(ValueSet{1})), (ValueArray{Value(ValueSet{1})}));
    EXPECT_TRUE(objectAsArray(Value()).empty());
    EXPECT_EQ(objectAsArray(ValueArray{3}), (ValueArray{3}));
}

// ---- typed sends

TEST(TypedSends, readTheAnswerAsTheAskedType)
{
    const auto node = Node::make("n", 5);
    EXPECT_TRUE(performBoolSelector(Value("abc"), "hasPrefix:", Value("ab")));
    EXPECT_FALSE(performBoolSelector(Value("abc"), "hasPrefix:", Value("b")));
    EXPECT_EQ(performIntSelector(Value(3), "compare:", Value(7)), -1);
    EXPECT_EQ(performIntSelector(Value(node), "compareRank:", Value(Node::make("m", 2))), 1);
    EXPECT_EQ(performIntegerSelector(Value(node), "sumOf:and:", Value(10), Value(std::int64_t(1) << 40)),
              5 + 10 + (std::int64_t(1) << 40));
    // A message to nothing answers nothing.
    EXPECT_FALSE(performBoolSelector(Value(), "hasPrefix:", Value("a")));
    EXPECT_EQ(performIntegerSelector(Value(), "compare:", Value(1)), 0);
}

TEST(TypedSends, arrayAndSetOfAnswersTurnNoneIntoNull)
{
    const auto named = Node::make("n");
    const auto unnamed = Node::make("");
    EXPECT_EQ(arrayByPerformingSelectorWithObjectsInArray(Value(named), "nameWithSuffix:", {"1", "2"}),
              (ValueArray{"n1", "n2"}));
    EXPECT_EQ(arrayByPerformingSelectorWithObjectsInArray(Value(unnamed), "nameWithSuffix:", {"1", "2"}),
              (ValueArray{Value::null(), Value::null()}));

    platform::Enumerator suffixes = platform::Enumerator::overArray({"1", "1", "2"});
    EXPECT_EQ(setByPerformingSelectorWithObjectsFromEnumerator(Value(named), "nameWithSuffix:", suffixes),
              (ValueSet{"n1", "n2"}));
    EXPECT_FALSE(suffixes.nextObject());
}

TEST(TypedSends, unknownSelectorThrows)
{
    EXPECT_THROW(performBoolSelector(Value("abc"), "frobnicate:", Value()), platform::Exception);
    EXPECT_THROW(performBoolSelector(Value(Node::make("n")), "frobnicate:", Value()), platform::Exception);
}

TEST(DispatchKVO, passesAsManyArgumentsAsTheSelectorTakes)
{
    const Value observed("observed");
    const ValueDictionary change{{"kind", 1}};
    const struct {
        const char* selector;
        ValueArray expected;
    } cases[] = {
        {"changed", {}},
        {"changed:", {observed}},
        {"changed:keyPath:", {observed, "a.b"}},
        {"changed:keyPath:change:", {observed, "a.b", Value(change)}},
    };
    for (const auto& c : cases) {
        Node node;
        dispatchKVOWithSelector(node, c.selector, observed, "a.b", change);
        ASSERT_EQ(node.calls.size(), 1u) << c.selector;
        EXPECT_EQ(node.calls[0], c.expected) << c.selector;
    }
}

TEST(DispatchKVO, missingSelectorIsAnInternalInconsistency)
{
    Node node("n");
    try {
        dispatchKVOWithSelector(node, "nobodyHome:", Value(), "k", {});
        FAIL() << "no exception";
    } catch (const platform::Exception& e) {
        EXPECT_EQ(e.name(), platform::Exception::InternalInconsistency);
        EXPECT_TRUE(e.reason().startsWith("Can't dispatch KVO: selector nobodyHome: not implemented by <Node: 0x"))
            << e.reason().toStdString();
    }
}

TEST(GetAddedObjects, newMinusOldAndOldMinusNew)
{
    ValueSet added;
    ValueSet removed;
    getAddedObjects(&added, &removed, ValueDictionary{{"old", ValueArray{"a", "b"}}, {"new", ValueArray{"b", "c"}}});
    EXPECT_EQ(added, (ValueSet{"c"}));
    EXPECT_EQ(removed, (ValueSet{"a"}));

    // Only arrays count; sets and missing values are empty.
    getAddedObjects(&added, &removed, ValueDictionary{{"old", ValueSet{"a"}}, {"new", ValueSet{"b"}}});
    EXPECT_TRUE(added.empty());
    EXPECT_TRUE(removed.empty());
    getAddedObjects(&added, &removed, ValueDictionary{{"new", ValueArray{"x"}}});
    EXPECT_EQ(added, (ValueSet{"x"}));
    EXPECT_TRUE(removed.empty());
    getAddedObjects(nullptr, &removed, ValueDictionary{{"old", ValueArray{"y"}}});
    EXPECT_EQ(removed, (ValueSet{"y"}));

    platform::KeyValueChange change;
    change.oldValue = ValueArray{"a", "b"};
    change.newValue = ValueArray{"b", "c"};
    getAddedObjects(&added, &removed, change);
    EXPECT_EQ(added, (ValueSet{"c"}));
    EXPECT_EQ(removed, (ValueSet{"a"}));
}

// ---- the main thread

TEST(MainThread, performSelectorWaitsForTheMainThreadAndAnswers)
{
    const auto node = Node::make("n", 7);
    Value answer;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        answer = performSelectorOnMainThreadReturningValue(Value(node), "whereAmI", Value());
        done = true;
    });
    EXPECT_TRUE(platform::runMainLoopUntil([&] { return done.load(); }, 10s));
    worker.join();
    EXPECT_EQ(answer, Value(7));
    EXPECT_EQ(node->calledOn, std::this_thread::get_id());

    // On the main thread it runs at once.
    EXPECT_EQ(performSelectorOnMainThreadReturningValue(Value(node), "nameWithSuffix:", Value("!")), Value("n!"));
}

TEST(MainThread, setValueWithoutWaitingRunsLaterOnTheMainThread)
{
    const auto node = Node::make("before");
    std::thread worker([&] { setValueOnMainThread(*node, Value("after"), "name", false); });
    worker.join();
    EXPECT_EQ(node->name(), "before");  // the main thread has not run it yet
    EXPECT_TRUE(platform::runMainLoopUntil([&] { return node->name() == "after"; }, 10s));

    // The pending change keeps a shared receiver alive until it has run.
    auto other = Node::make("x");
    const std::weak_ptr<Node> weak = other;
    setValueOnMainThread(*other, Value("y"), "name", false);
    other.reset();
    EXPECT_FALSE(weak.expired());
    EXPECT_TRUE(platform::runMainLoopUntil([&] { return weak.expired(); }, 10s));

    Node waited("x");
    setValueOnMainThread(waited, Value("y"), "name");
    EXPECT_EQ(waited.name(), "y");
}

// ---- key-value coding

TEST(KeyValueHelpers, readAndWriteSeveralKeysAtOnce)
{
    const Value record(ValueDictionary{{"a", 1}, {"b", Value::null()}, {"inner", ValueDictionary{{"x", "y"}}}});

    EXPECT_EQ(dictionaryWithValuesForKeysOmittingNulls(record, {"a", "b", "c"}), (ValueDictionary{{"a", 1}}));
    EXPECT_EQ(dictionaryWithValuesForKeyPaths(record, {"a", "c", "inner.x"}),
              (ValueDictionary{{"a", 1}, {"c", Value::null()}, {"inner.x", "y"}}));
    EXPECT_EQ(arrayWithValuesForKeys(record, {"c", "a", "b"}), (ValueArray{Value::null(), 1, Value::null()}));

    Value target = record;
    setValuesForKeyPathsWithDictionary(target, {{"inner.x", "z"}, {"a", Value::null()}});
    EXPECT_EQ(target.value("inner").value("x"), Value("z"));
    EXPECT_TRUE(target.value("a").isNull());  // null is set as null, not removed
    EXPECT_EQ(record.value("inner").value("x"), Value("y"));

    Node node("n", 1);
    setValuesForKeyPathsWithDictionary(node, {{"name", "m"}, {"rank", 4}});
    EXPECT_EQ(node.name(), "m");
    EXPECT_EQ(node.rank(), 4);
    EXPECT_THROW(dictionaryWithValuesForKeysOmittingNulls(Value::fromObject(&node), {"nope"}), platform::Exception);
}

// ---- trees of nodes

Value treeNode(int id, ValueArray children = {})
{
    return Value(ValueDictionary{{"id", id}, {"children", std::move(children)}});
}

// 1 ( 10 ( 100, 101 ), 11 ), 2
const Value tree = treeNode(0, {treeNode(1, {treeNode(10, {treeNode(100), treeNode(101)}), treeNode(11)}), treeNode(2)});

TEST(TreePaths, valuePathWalksIndexesAndEndsAtAMissingChild)
{
    const struct {
        IndexPath indexPath;
        ValueArray expected;
    } cases[] = {
        {{0, 1}, {1, 11}},
        {{0, 0, 1}, {1, 10, 101}},
        {{0, 5}, {1, Value::null()}},
        {{0, 5, 1}, {1, Value::null()}},  // nothing below a missing child
        {{7}, {Value::null()}},
        {{}, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(valuePathForIndexPath(tree, c.indexPath, "id", "children"), c.expected) << c.indexPath.description().toStdString();
}

TEST(TreePaths, indexPathOfAValuePathGivesItBack)
{
    for (const IndexPath& path : {IndexPath{0}, IndexPath{1}, IndexPath{0, 1}, IndexPath{0, 0, 1}, IndexPath{}}) {
        const ValueArray values = valuePathForIndexPath(tree, path, "id", "children");
        const auto found = indexPathForValues(tree, values, "id", "children");
        ASSERT_TRUE(found) << path.description().toStdString();
        EXPECT_EQ(*found, path);
    }
    EXPECT_FALSE(indexPathForValues(tree, {1, 12}, "id", "children"));
    EXPECT_FALSE(indexPathForValues(tree, {1, Value::null()}, "id", "children"));
}

TEST(TreePaths, manyPathsAtOnceLeaveOutWhatDoesNotResolve)
{
    const ValueArray valuePaths = valuePathsForIndexPaths(tree, {IndexPath{0, 1}, IndexPath{1}, IndexPath{0, 9}},
                                                          "id", "children");
    EXPECT_EQ(valuePaths, (ValueArray{Value(ValueArray{1, 11}), Value(ValueArray{2}), Value(ValueArray{1, Value::null()})}));
    EXPECT_EQ(indexPathsForValuePaths(tree, valuePaths, "id", "children"), (std::vector<IndexPath>{{0, 1}, {1}}));
}

TEST(TreePaths, objectNodesWork)
{
    const auto root = Node::make("root");
    const auto a = Node::make("a");
    const auto b = Node::make("b");
    const auto b1 = Node::make("b1");
    b->setChildren({Value(b1)});
    root->setChildren({Value(a), Value(b)});
    EXPECT_EQ(valuePathForIndexPath(Value(root), {1, 0}, "name", "children"), (ValueArray{"b", "b1"}));
    EXPECT_EQ(indexPathForValues(Value(root), {"b", "b1"}, "name", "children"), (IndexPath{1, 0}));
}

} // namespace zrobjectadditionstest
