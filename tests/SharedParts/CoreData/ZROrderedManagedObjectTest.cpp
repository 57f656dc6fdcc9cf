#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/IndexSet.h"
#include "Platform/Foundation/MutableSetProxy.h"
#include "Platform/ObjectStore/EntityDescription.h"
#include "Platform/ObjectStore/FetchRequest.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Platform/ObjectStore/ManagedObjectModel.h"
#include "Platform/ObjectStore/PersistentStore.h"
#include "Platform/ObjectStore/PersistentStoreCoordinator.h"
#include "SharedParts/CoreData/ZRManagedObjectAdditions.h"
#include "SharedParts/CoreData/ZROrderedManagedObject.h"
#include "SharedParts/CoreData/ZROrderedValueProxy.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

// The folders of the test model: their copying follows the relationships a
// test chooses.
class ZROrderedTestFolder : public ZROrderedManagedObject
{
    PLATFORM_ENTITY(ZROrderedTestFolder, ZROrderedManagedObject)
public:
    static QSet<QString>& copiedRelationships()
    {
        static QSet<QString> keys;
        return keys;
    }
    QSet<QString> relationshipKeysToBeCopied() const override { return copiedRelationships(); }
};

PLATFORM_DEFINE_ENTITY_CLASS(ZROrderedTestFolder);

namespace zrorderedtest {

using platform::Exception;
using platform::ManagedObject;
using platform::Value;

std::shared_ptr<const platform::ManagedObjectModel> model()
{
    static const std::shared_ptr<const platform::ManagedObjectModel> loaded = [] {
        platform::ErrorPtr error;
        auto m = platform::ManagedObjectModel::modelWithContentsOfFile(
            testsupport::sourcePath(QStringLiteral("tests/SharedParts/CoreData/OrderedTestModel.json")), &error);
        EXPECT_TRUE(m) << (error ? error->localizedDescription().toStdString() : std::string());
        return std::shared_ptr<const platform::ManagedObjectModel>(std::move(m));
    }();
    return loaded;
}

ZROrderedManagedObject* insert(platform::ManagedObjectContext& context, const QString& entity, const QString& name)
{
    auto* object = dynamic_cast<ZROrderedManagedObject*>(
        platform::EntityDescription::insertNewObjectForEntityForName(entity, &context));
    EXPECT_TRUE(object);
    object->setValue(Value(name), QStringLiteral("name"));
    return object;
}

QStringList namesOf(const std::vector<ManagedObject*>& objects)
{
    QStringList names;
    for (const ManagedObject* object : objects)
        names.append(object ? object->valueForKey(QStringLiteral("name")).toString() : QStringLiteral("<none>"));
    return names;
}

// The ordered view; also checks that the set and the ordering name the same objects.
QStringList ordered(ZROrderedManagedObject* object, const QString& key)
{
    const std::vector<ManagedObject*> objects = object->orderedValueForKey(key).toVector();
    EXPECT_EQ(object->orderingForKey(key).count(), object->countOfOrderedValueForKey(key)) << key.toStdString();
    QSet<const platform::Object*> inSet;
    const Value members = object->valueForKey(key);
    for (const Value& member : members.set())
        inSet.insert(member.object().get());
    QSet<const platform::Object*> inOrder(objects.begin(), objects.end());
    EXPECT_EQ(inSet, inOrder) << key.toStdString();
    return namesOf(objects);
}

QStringList split(const char* names)
{
    return QString::fromLatin1(names).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

const QString Children = QStringLiteral("children");

class ZROrderedManagedObjectTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ZROrderedTestFolder::copiedRelationships().clear();
        context = platform::ManagedObjectContext::create(model());
        root = insert(*context, QStringLiteral("Folder"), QStringLiteral("root"));
        for (const char* name : {"a", "b", "c", "d"})
            folders[name] = insert(*context, QStringLiteral("Folder"), QString::fromLatin1(name));
    }
    void TearDown() override { ZROrderedTestFolder::copiedRelationships().clear(); }

    std::vector<ManagedObject*> pick(const char* names)
    {
        std::vector<ManagedObject*> result;
        for (const QString& name : split(names))
            result.push_back(folders.at(name.toStdString()));
        return result;
    }

    std::shared_ptr<platform::ManagedObjectContext> context;
    ZROrderedManagedObject* root = nullptr;
    std::map<std::string, ZROrderedManagedObject*> folders;
};

TEST_F(ZROrderedManagedObjectTest, PrimitiveEditsChangeOrderingAndSetTogether)
{
    ZROrderedValueProxy children = root->mutableOrderedValueForKey(Children);
    EXPECT_EQ(children.count(), 0u);
    EXPECT_TRUE(root->orderingForKey(Children).isArray());

    children.insertObject(folders["a"], 0);
    EXPECT_EQ(ordered(root, Children), split("a"));
    EXPECT_EQ(root->orderingForKey(Children).count(), 1u);
    EXPECT_EQ(folders["a"]->valueForKey(QStringLiteral("parent")).object().get(), root);

    children.addObject(folders["c"]);
    children.insertObject(folders["b"], 1);
    EXPECT_EQ(ordered(root, Children), split("a b c"));

    children.replaceObjectAtIndex(0, folders["d"]);
    EXPECT_EQ(ordered(root, Children), split("d b c"));
    EXPECT_TRUE(folders["a"]->valueForKey(QStringLiteral("parent")).isNone());

    children.removeObjectAtIndex(1);
    EXPECT_EQ(ordered(root, Children), split("d c"));
    children.removeLastObject();
    EXPECT_EQ(ordered(root, Children), split("d"));

    root->setOrderedValue(pick("b a c"), Children);
    EXPECT_EQ(ordered(root, Children), split("b a c"));
    EXPECT_TRUE(folders["d"]->valueForKey(QStringLiteral("parent")).isNone());
    EXPECT_EQ(root->orderedKeys(), QStringList({Children, QStringLiteral("tags")}));
}

TEST_F(ZROrderedManagedObjectTest, MoveLandsBeforeTheTargetElement)
{
    struct Case {
        std::vector<std::size_t> indexes;
        std::uint32_t target;
        const char* expected;
    };
    const Case cases[] = {
        {{0, 2}, 4, "b d a c"}, {{0, 2}, 1, "a c b d"}, {{0, 2}, 0, "a c b d"},
        {{3}, 0, "d a b c"},    {{}, 2, "a b c d"},     {{1, 2}, 2, "a b c d"},
    };
    for (const Case& c : cases) {
        root->setOrderedValue(pick("a b c d"), Children);
        root->moveObjectsInOrderedValueForKey(Children, platform::IndexSet::fromVector(c.indexes), c.target);
        EXPECT_EQ(ordered(root, Children), split(c.expected)) << "target " << c.target;
    }
}

TEST_F(ZROrderedManagedObjectTest, RefusedEditsChangeNothing)
{
    struct Case {
        const char* what;
        std::function<void()> edit;
        QString exception;
    };
    ZROrderedValueProxy children = root->mutableOrderedValueForKey(Children);
    const Case cases[] = {
        {"an object twice", [&] { root->setOrderedValue(pick("a b a"), Children); }, Exception::InternalInconsistency},
        {"move beyond the count",
         [&] { root->moveObjectsInOrderedValueForKey(Children, platform::IndexSet(0), 4); }, Exception::RangeError},
        {"move of an index beyond the count",
         [&] { root->moveObjectsInOrderedValueForKey(Children, platform::IndexSet(3), 0); }, Exception::RangeError},
        {"insert beyond the count", [&] { children.insertObject(folders["d"], 4); }, Exception::RangeError},
        {"remove beyond the count", [&] { children.removeObjectAtIndex(3); }, Exception::RangeError},
        {"replace beyond the count", [&] { children.replaceObjectAtIndex(3, folders["d"]); }, Exception::RangeError},
        {"read beyond the count", [&] { children.objectAtIndex(3); }, Exception::RangeError},
        {"unordered relationship",
         [&] {
             ManagedObject* note = platform::EntityDescription::insertNewObjectForEntityForName(QStringLiteral("Note"),
                                                                                                context.get());
             root->insertObjectInOrderedValueForKeyAtIndex(note, QStringLiteral("notes"), 0);
         },
         Exception::InternalInconsistency},
    };
    for (const Case& c : cases) {
        root->setOrderedValue(pick("a b c"), Children);
        const Value orderingBefore = root->orderingForKey(Children);
        try {
            c.edit();
            ADD_FAILURE() << c.what << ": not refused";
        } catch (const Exception& e) {
            EXPECT_EQ(e.name(), c.exception) << c.what;
        }
        EXPECT_EQ(root->orderingForKey(Children), orderingBefore) << c.what;
        EXPECT_EQ(ordered(root, Children), split("a b c")) << c.what;
        EXPECT_EQ(root->valueForKey(QStringLiteral("notes")).count(), 0u) << c.what;
    }
}

TEST_F(ZROrderedManagedObjectTest, OrderFollowsChangesMadeFromEitherSide)
{
    const QString parent = QStringLiteral("parent");
    ZROrderedManagedObject* other = nullptr;
    struct Case {
        const char* what;
        std::function<void()> change;
        const char* rootChildren;
        const char* otherChildren;
    };
    const Case cases[] = {
        {"added through the set",
         [&] { root->mutableSetValueForKey(Children).addObject(Value::fromObject(folders["d"])); }, "a b c d", ""},
        {"removed through the set",
         [&] { root->mutableSetValueForKey(Children).removeObject(Value::fromObject(folders["b"])); }, "a c", ""},
        {"whole set replaced",
         [&] {
             platform::ValueSet set{Value::fromObject(folders["c"]), Value::fromObject(folders["d"])};
             root->setValue(Value(set), Children);
         },
         "c d", ""},
        {"parent set on the child", [&] { folders["d"]->setValue(Value::fromObject(root), parent); }, "a b c d", ""},
        {"child moved to another parent", [&] { folders["b"]->setValue(Value::fromObject(other), parent); }, "a c", "b"},
        {"parent cleared on the child", [&] { folders["a"]->setValue(Value(), parent); }, "b c", ""},
        {"child deleted",
         [&] {
             context->deleteObject(folders["b"]);
             context->processPendingChanges();
         },
         "a c", ""},
        {"added to another parent's ordered view",
         [&] { other->mutableOrderedValueForKey(Children).addObject(folders["c"]); }, "a b", "c"},
    };
    for (const Case& c : cases) {
        SetUp();
        other = insert(*context, QStringLiteral("Folder"), QStringLiteral("other"));
        root->setOrderedValue(pick("a b c"), Children);
        c.change();
        EXPECT_EQ(ordered(root, Children), split(c.rootChildren)) << c.what;
        EXPECT_EQ(ordered(other, Children), split(c.otherChildren)) << c.what;
    }
}

TEST_F(ZROrderedManagedObjectTest, BothSidesOfManyToManyStayOrdered)
{
    ZROrderedManagedObject* a = folders["a"];
    ZROrderedManagedObject* x = insert(*context, QStringLiteral("Tag"), QStringLiteral("x"));
    ZROrderedManagedObject* y = insert(*context, QStringLiteral("Tag"), QStringLiteral("y"));
    x->mutableOrderedValueForKey(QStringLiteral("folders")).addObject(a);
    y->mutableOrderedValueForKey(QStringLiteral("folders")).addObject(a);
    EXPECT_EQ(ordered(a, QStringLiteral("tags")), split("x y"));
    a->mutableSetValueForKey(QStringLiteral("tags")).removeObject(Value::fromObject(x));
    EXPECT_EQ(ordered(x, QStringLiteral("folders")), split(""));
    EXPECT_EQ(ordered(a, QStringLiteral("tags")), split("y"));
}

TEST_F(ZROrderedManagedObjectTest, CopyFollowsChosenRelationshipsIntoAnotherContext)
{
    root->setValue(Value(7), QStringLiteral("rank"));
    root->setOrderedValue(pick("a b"), Children);

    // Attributes only: the ordering attribute is copied as it stands.
    auto target = platform::ManagedObjectContext::create(model());
    ManagedObject* copy = zr_createCopyInManagedObjectContext(*root, target.get());
    ASSERT_TRUE(dynamic_cast<ZROrderedTestFolder*>(copy));
    EXPECT_EQ(copy->managedObjectContext(), target.get());
    EXPECT_TRUE(copy->isInserted());
    EXPECT_EQ(copy->valueForKey(QStringLiteral("name")).toString(), QStringLiteral("root"));
    EXPECT_EQ(copy->valueForKey(QStringLiteral("rank")).toInt(), 7);
    EXPECT_EQ(copy->valueForKey(QStringLiteral("childrenOrdering")), root->orderingForKey(Children));
    EXPECT_EQ(copy->valueForKey(Children).count(), 0u);

    // An empty to-one copies as none; a to-many one copies its objects.
    ZROrderedTestFolder::copiedRelationships() = {QStringLiteral("parent")};
    auto target2 = platform::ManagedObjectContext::create(model());
    ManagedObject* lone = zr_createCopyInManagedObjectContext(*folders["d"], target2.get());
    EXPECT_TRUE(lone->valueForKey(QStringLiteral("parent")).isNone());
    ZROrderedTestFolder::copiedRelationships() = {Children};
    ManagedObject* tree = zr_createCopyInManagedObjectContext(*root, target2.get());
    QStringList childNames;
    const Value treeChildren = tree->valueForKey(Children);
    for (const Value& child : treeChildren.set()) {
        auto* object = dynamic_cast<ManagedObject*>(child.object().get());
        ASSERT_TRUE(object);
        EXPECT_EQ(object->managedObjectContext(), target2.get());
        childNames.append(object->valueForKey(QStringLiteral("name")).toString());
    }
    childNames.sort();
    EXPECT_EQ(childNames, split("a b"));
    EXPECT_EQ(target2->insertedObjects().size(), 4u);
}

TEST_F(ZROrderedManagedObjectTest, CopyThatLeadsBackIsRefusedAndLeavesNothing)
{
    root->setOrderedValue(pick("a b"), Children);
    ZROrderedTestFolder::copiedRelationships() = {Children, QStringLiteral("parent")};
    auto target = platform::ManagedObjectContext::create(model());
    try {
        zr_createCopyInManagedObjectContext(*root, target.get());
        ADD_FAILURE() << "a copy along the inverse was not refused";
    } catch (const Exception& e) {
        EXPECT_EQ(e.name(), Exception::InternalInconsistency);
    }
    EXPECT_TRUE(target->insertedObjects().empty());
    EXPECT_TRUE(target->registeredObjects().empty());
    // The next copy starts afresh.
    ZROrderedTestFolder::copiedRelationships().clear();
    EXPECT_TRUE(zr_createCopyInManagedObjectContext(*root, target.get()));
}

TEST(ZROrderedManagedObjectStoreTest, OrderSurvivesSaveAndCommittedOrderIsTheSavedOne)
{
    testsupport::TemporaryFolder folder;
    const QString path = folder.path() + QStringLiteral("/ordered.sqlite");
    const auto open = [&] {
        auto coordinator = platform::PersistentStoreCoordinator::create(model());
        platform::ErrorPtr error;
        EXPECT_TRUE(coordinator->addPersistentStore(path, &error));
        return platform::ManagedObjectContext::create(coordinator);
    };
    const auto rootIn = [](platform::ManagedObjectContext& context) -> ZROrderedManagedObject* {
        const auto folders = context.executeFetchRequest(platform::FetchRequest(QStringLiteral("Folder")));
        for (ManagedObject* object : folders.value_or(std::vector<ManagedObject*>{})) {
            if (object->valueForKey(QStringLiteral("name")).toString() == QStringLiteral("root"))
                return dynamic_cast<ZROrderedManagedObject*>(object);
        }
        return nullptr;
    };
    {
        auto context = open();
        ZROrderedManagedObject* root = insert(*context, QStringLiteral("Folder"), QStringLiteral("root"));
        std::vector<ManagedObject*> children;
        for (const char* name : {"a", "b", "c"})
            children.push_back(insert(*context, QStringLiteral("Folder"), QString::fromLatin1(name)));
        // Ordered before the first save: the identifiers must outlive it.
        root->setOrderedValue(children, Children);
        EXPECT_TRUE(root->committedOrderedValueForKey(Children).empty());
        ASSERT_TRUE(context->save());
        root->moveObjectsInOrderedValueForKey(Children, platform::IndexSet(2), 0);
        EXPECT_EQ(ordered(root, Children), split("c a b"));
        EXPECT_EQ(namesOf(root->committedOrderedValueForKey(Children)), split("a b c"));
        ASSERT_TRUE(context->save());
        EXPECT_EQ(namesOf(root->committedOrderedValueForKey(Children)), split("c a b"));
    }
    {
        auto context = open();
        ZROrderedManagedObject* root = rootIn(*context);
        ASSERT_TRUE(root);
        EXPECT_EQ(ordered(root, Children), split("c a b"));
        // Filling objects from rows and firing faults changes nothing.
        EXPECT_FALSE(context->hasChanges());
        // A child added from its own side goes to the end, also across a save.
        ZROrderedManagedObject* d = insert(*context, QStringLiteral("Folder"), QStringLiteral("d"));
        d->setValue(Value::fromObject(root), QStringLiteral("parent"));
        ASSERT_TRUE(context->save());
    }
    auto context = open();
    ZROrderedManagedObject* root = rootIn(*context);
    ASSERT_TRUE(root);
    EXPECT_EQ(ordered(root, Children), split("c a b d"));
    EXPECT_EQ(namesOf(root->committedOrderedValueForKey(Children)), split("c a b d"));
}

} // namespace zrorderedtest
