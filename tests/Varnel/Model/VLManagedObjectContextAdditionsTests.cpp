// Finding snapshot objects in a store: by identifier (the entity's own
// objects only) and all objects of an entity (subentities included); values
// as last saved; and the coordinator's reference back to its snapshot.

#include "Varnel/Model/VLManagedObjectTestSupport.h"

#include "Platform/Foundation/SortDescriptor.h"
#include "Platform/ObjectStore/ObjectStoreError.h"
#include "Varnel/Source/Model/VLManagedObjectAdditions.h"
#include "Varnel/Source/Model/VLManagedObjectContextAdditions.h"
#include "Varnel/Source/Model/VLPersistentStoreCoordinatorAdditions.h"

#include <gtest/gtest.h>

namespace vlcontextadditionstest {

using platform::Value;

QList<qint64> idsOf(const std::vector<platform::ManagedObject*>& objects)
{
    QList<qint64> ids;
    for (const platform::ManagedObject* object : objects)
        ids.append(object->valueForKey(QStringLiteral("id")).toInt64());
    return ids;
}

// A saved store with one plain item (1), two albums (5, 7) and a keyword (9, "travel").
struct SavedStore {
    testsupport::TemporaryFolder folder;
    vlmodeltest::Stack stack = vlmodeltest::makeStack(folder.path());

    SavedStore()
    {
        vlmodeltest::insert(*stack.context, QStringLiteral("TestItem"), Value(qint64(1)), QStringLiteral("item"));
        vlmodeltest::insert(*stack.context, QStringLiteral("TestAlbum"), Value(qint64(7)), QStringLiteral("seven"));
        vlmodeltest::insert(*stack.context, QStringLiteral("TestAlbum"), Value(qint64(5)), QStringLiteral("five"));
        vlmodeltest::insert(*stack.context, QStringLiteral("TestKeyword"), Value(qint64(9)), QStringLiteral("travel"));
        platform::ErrorPtr error;
        EXPECT_TRUE(stack.context->save(&error)) << (error ? error->localizedDescription().toStdString() : "");
    }
};

} // namespace vlcontextadditionstest

TEST(VLManagedObjectContextAdditions, IdentifierLookupsFindTheEntitysOwnObjects)
{
    using platform::Value;
    vlcontextadditionstest::SavedStore store;
    platform::ManagedObjectContext& context = *store.stack.context;
    struct Row {
        const char* entity;
        Value identifier;
        qint64 expected;  // 0: none
        const char* why;
    };
    const Row rows[] = {
        {"TestAlbum", Value(qint64(5)), 5, "the entity's identifier key, inherited"},
        {"TestAlbum", Value(qint64(7)), 7, "another album"},
        {"TestKeyword", Value("travel"), 9, "the keyword's own identifier key"},
        {"TestItem", Value(qint64(5)), 0, "a superentity's name does not reach its subentities' objects"},
        {"TestItem", Value(qint64(1)), 1, "the entity's own object"},
        {"TestAlbum", Value(qint64(8)), 0, "no such object"},
    };
    for (const Row& row : rows) {
        platform::ErrorPtr error = platform::Error::create(QStringLiteral("left over"), 1);
        platform::ManagedObject* found =
            objectForEntityName(context, QString::fromLatin1(row.entity), row.identifier, &error);
        EXPECT_EQ(found ? found->valueForKey(QStringLiteral("id")).toInt64() : 0, row.expected) << row.why;
        EXPECT_FALSE(error) << row.why << ": a successful fetch clears the error";
    }
    // The key given outright.
    platform::ManagedObject* byName =
        objectForEntityName(context, QStringLiteral("TestAlbum"), Value("seven"), QStringLiteral("name"));
    ASSERT_TRUE(byName);
    EXPECT_EQ(byName->valueForKey(QStringLiteral("id")).toInt64(), 7);
}

TEST(VLManagedObjectContextAdditions, FetchingAllObjectsIncludesSubentitiesInTheGivenOrder)
{
    vlcontextadditionstest::SavedStore store;
    platform::ErrorPtr error = platform::Error::create(QStringLiteral("left over"), 1);
    const auto all = fetchAllObjectsForEntityName(*store.stack.context, QStringLiteral("TestItem"),
                                                  {platform::SortDescriptor(QStringLiteral("id"), false)}, &error);
    ASSERT_TRUE(all);
    EXPECT_FALSE(error);
    EXPECT_EQ(vlcontextadditionstest::idsOf(*all), QList<qint64>({9, 7, 5, 1}));
    const auto albums = fetchAllObjectsForEntityName(*store.stack.context, QStringLiteral("TestAlbum"),
                                                     {platform::SortDescriptor(QStringLiteral("id"))});
    ASSERT_TRUE(albums);
    EXPECT_EQ(vlcontextadditionstest::idsOf(*albums), QList<qint64>({5, 7}));
}

TEST(VLManagedObjectContextAdditions, UnknownEntitiesAreProgramErrors)
{
    vlmodeltest::Stack stack = vlmodeltest::makeStack();
    EXPECT_THROW(objectForEntityName(*stack.context, QStringLiteral("TestNothing"), platform::Value(1)),
                 platform::Exception);
    EXPECT_THROW(fetchAllObjectsForEntityName(*stack.context, QStringLiteral("TestNothing")), platform::Exception);
    // An entity without an identifier key cannot be looked up by identifier.
    EXPECT_THROW(objectForEntityName(*stack.context, QStringLiteral("TestTag"), platform::Value(1)),
                 platform::Exception);
}

TEST(VLManagedObjectAdditions, CommittedValuesAreTheLastSavedOnes)
{
    using platform::Value;
    testsupport::TemporaryFolder folder;
    vlmodeltest::Stack stack = vlmodeltest::makeStack(folder.path());
    VLManagedObject* album = vlmodeltest::insert(*stack.context, QStringLiteral("TestAlbum"), Value(qint64(3)),
                                                 QStringLiteral("before"));
    EXPECT_FALSE(committedValueForKey(*album, QStringLiteral("name")).hasValue()) << "never saved";
    ASSERT_TRUE(stack.context->save());

    album->setValue(Value("after"), QStringLiteral("name"));
    EXPECT_EQ(committedValueForKey(*album, QStringLiteral("name")), Value("before"));
    EXPECT_EQ(committedValueForKey(*album, QStringLiteral("id")), Value(qint64(3)));
    // A stored null comes back as no value, not as a null object.
    EXPECT_TRUE(committedValueForKey(*album, QStringLiteral("comment")).isNone());
    EXPECT_TRUE(committedValueForKey(*album, QStringLiteral("nothing")).isNone());
}

TEST(VLPersistentStoreCoordinatorAdditions, TheSnapshotReferenceDoesNotOwnTheSnapshot)
{
    testsupport::TemporaryFolder folder;
    vlmodeltest::Stack stack = vlmodeltest::makeStack(folder.path());
    VLManagedObject* album = vlmodeltest::insert(*stack.context, QStringLiteral("TestAlbum"), platform::Value(qint64(3)));
    EXPECT_FALSE(archive(*stack.coordinator));
    EXPECT_FALSE(album->archive());

    // The snapshot class is not needed here: any owner stands in for it, and
    // the pointer is only compared, never followed.
    auto owner = std::make_shared<int>(0);
    std::shared_ptr<VLArchive> snapshot(owner, reinterpret_cast<VLArchive*>(owner.get()));
    setArchive(*stack.coordinator, snapshot);
    EXPECT_EQ(archive(*stack.coordinator), snapshot);
    EXPECT_EQ(album->archive(), snapshot);

    const std::weak_ptr<VLArchive> watch = snapshot;
    owner.reset();
    snapshot.reset();
    EXPECT_TRUE(watch.expired()) << "the coordinator kept the snapshot alive";
    EXPECT_FALSE(album->archive());

    // Objects of a context without a store have no snapshot.
    vlmodeltest::Stack plain = vlmodeltest::makeStack();
    EXPECT_FALSE(vlmodeltest::insert(*plain.context, QStringLiteral("TestAlbum"))->archive());
}
