#include "ZRFoundation/ZRObservationManager.h"

#include "ZRFoundation/ZRObservationAdditions.h"
#include "ZRFoundation/ZRObservationInfo.h"

#include "ObservationTestModel.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/OperationQueue.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <new>
#include <optional>
#include <vector>

using obstest::Book;
using obstest::caught;
using obstest::tableKeys;
using platform::KeyValueChange;
using platform::Object;
using platform::ObservingOption;
using platform::Value;

namespace {

struct Counter {
    int count = 0;
    std::vector<KeyValueChange> changes;
    ZRObservationTask task()
    {
        return [this](Object&, const KeyValueChange& change) {
            ++count;
            changes.push_back(change);
        };
    }
};

const platform::ObservingOptions newAndOld = ObservingOption::New | ObservingOption::Old;

} // namespace

TEST(ZRObservationManagerTest, IdentifiersAreScopedByTheManager)
{
    ZRObservationManager manager;
    const QString address = platform::addressString(&manager);
    EXPECT_EQ(manager.identifierForInputIdentifier("mine"), address + "-mine");
    EXPECT_EQ(manager.identifierForInputIdentifier(QString()), address);
}

TEST(ZRObservationManagerTest, TwoManagersDoNotClashButOneManagerCannotRegisterTwice)
{
    Book book("Emma");
    Counter first;
    Counter second;
    auto one = std::make_unique<ZRObservationManager>();
    ZRObservationManager two;
    one->addObserverOfObject(&book, "name", newAndOld, "same", nullptr, first.task());
    two.addObserverOfObject(&book, "name", newAndOld, "same", nullptr, second.task());
    book.setName("Persuasion");
    EXPECT_EQ(first.count, 1);
    EXPECT_EQ(second.count, 1);

    const platform::Exception twice =
        caught([&] { one->addObserverOfObject(&book, "name", newAndOld, "same", nullptr, first.task()); });
    EXPECT_EQ(twice.name(), platform::Exception::InternalInconsistency);
    EXPECT_TRUE(twice.reason().startsWith("Tried to add observer twice: {")) << twice.reason().toStdString();
    EXPECT_TRUE(twice.reason().contains("identifier = \"" + one->identifierForInputIdentifier("same") + "\";"))
        << twice.reason().toStdString();
    EXPECT_EQ(one->observationInfos().size(), 1u);

    // Without an identifier, once per object and key path.
    one->addObserverOfObject(&book, "name", first.task());
    EXPECT_TRUE(caught([&] { one->addObserverOfObject(&book, "name", first.task()); })
                    .reason()
                    .startsWith("Tried to add observer twice: "));

    // Going away removes the manager's own registrations only.
    one.reset();
    EXPECT_EQ(tableKeys(book),
              (QStringList{keyForTarget(&book, "name", two.identifierForInputIdentifier("same"))}));
    book.setName("Sanditon");
    EXPECT_EQ(first.count, 1);
    EXPECT_EQ(second.count, 2);
}

TEST(ZRObservationManagerTest, ShortFormDeliversChangesWithoutValues)
{
    Book book("Emma");
    ZRObservationManager manager;
    Counter counter;
    manager.addObserverOfObject(&book, "name", counter.task());
    book.setName("Persuasion");
    ASSERT_EQ(counter.changes.size(), 1u);
    EXPECT_FALSE(counter.changes[0].newValue.hasValue());
    EXPECT_FALSE(counter.changes[0].oldValue.hasValue());
    EXPECT_EQ(counter.changes[0].kind, platform::KeyValueChangeKind::Setting);
}

TEST(ZRObservationManagerTest, RegistrationsNeedATargetAndAKeyPath)
{
    ZRObservationManager manager;
    Book book;
    EXPECT_EQ(caught([&] { manager.addObserverOfObject(nullptr, "name", [](Object&, const KeyValueChange&) {}); }).reason(),
              QStringLiteral("Tried to add observer with nil target"));
    EXPECT_EQ(caught([&] { manager.addObserverOfObject(&book, QString(), [](Object&, const KeyValueChange&) {}); }).reason(),
              QStringLiteral("Tried to add observer with nil key path"));
    EXPECT_TRUE(manager.observationInfos().empty());
    EXPECT_FALSE(hasObservationDictionary(book));
}

TEST(ZRObservationManagerTest, RemovingOneOrAll)
{
    Book emma("Emma");
    Book persuasion("Persuasion");
    ZRObservationManager manager;
    Counter counter;
    manager.addObserverOfObject(&emma, "name", newAndOld, "a", nullptr, counter.task());
    manager.addObserverOfObject(&emma, "size", newAndOld, "a", nullptr, counter.task());
    manager.addObserverOfObject(&persuasion, "name", newAndOld, QString(), nullptr, counter.task());

    manager.removeObserverOfObject(&emma, "size", "a");
    ASSERT_EQ(manager.observationInfos().size(), 2u);
    EXPECT_EQ(manager.observationInfos()[0]->keyPath(), QStringLiteral("name"));
    EXPECT_EQ(manager.observationInfos()[1]->target(), &persuasion);
    emma.setSize(3);
    EXPECT_EQ(counter.count, 0);
    EXPECT_EQ(caught([&] { manager.removeObserverOfObject(&emma, "size", "a"); }).name(),
              platform::Exception::InternalInconsistency);

    const QString described = manager.description();
    EXPECT_TRUE(described.contains("observationInfos =")) << described.toStdString();
    EXPECT_TRUE(described.contains("keyPath = name;")) << described.toStdString();

    manager.removeAllObservers();
    EXPECT_TRUE(manager.observationInfos().empty());
    EXPECT_FALSE(hasObservationDictionary(emma));
    EXPECT_FALSE(hasObservationDictionary(persuasion));
}

TEST(ZRObservationManagerTest, RegistrationRemovedBehindTheManagersBackRaisesAfterTheOthers)
{
    Book emma("Emma");
    Book persuasion("Persuasion");
    ZRObservationManager manager;
    Counter counter;
    manager.addObserverOfObject(&emma, "name", newAndOld, "a", nullptr, counter.task());
    manager.addObserverOfObject(&persuasion, "name", newAndOld, "a", nullptr, counter.task());
    removeObserverForKeyPath(emma, "name", manager.identifierForInputIdentifier("a"));

    const platform::Exception e = caught([&] { manager.removeAllObservers(); });
    EXPECT_TRUE(e.reason().startsWith("Tried to remove non-existent observer on ")) << e.reason().toStdString();
    EXPECT_FALSE(hasObservationDictionary(persuasion));
    EXPECT_TRUE(manager.observationInfos().empty());
}

TEST(ZRObservationManagerTest, TargetsThatHaveGoneAreSkippedQuietly)
{
    Counter counter;
    std::optional<ZRObservationManager> manager(std::in_place);
    auto shared = std::make_shared<Book>("shared");
    manager->addObserverOfObject(shared.get(), "name", newAndOld, "a", nullptr, counter.task());
    const auto info = manager->observationInfos().front();
    shared.reset();
    EXPECT_EQ(info->target(), nullptr);

    // A target owned otherwise, then another object at its address.
    alignas(Book) unsigned char storage[sizeof(Book)];
    auto* first = new (storage) Book("first");
    manager->addObserverOfObject(first, "name", newAndOld, "a", nullptr, counter.task());
    first->~Book();
    auto* second = new (storage) Book("second");
    manager->addObserverOfObject(second, "name", newAndOld, "a", nullptr, counter.task());  // not "twice"
    second->setName("changed");
    EXPECT_EQ(counter.count, 1);

    manager.reset();  // nothing raised, nothing reported
    EXPECT_FALSE(hasObservationDictionary(*second));
    second->~Book();
}

TEST(ZRObservationManagerTest, QueuedRegistrations)
{
    auto queue = platform::OperationQueue::create("manager");
    Book book("Emma");
    std::atomic<int> heard{0};
    std::atomic<bool> onQueue{false};
    const auto test = std::this_thread::get_id();
    {
        ZRObservationManager manager;
        manager.addObserverOfObject(&book, "name", ObservingOption::New, QString(), queue,
                                    [&](Object&, const KeyValueChange& change) {
                                        onQueue = std::this_thread::get_id() != test;
                                        if (change.newValue == Value("Persuasion"))
                                            ++heard;
                                    });
        book.setName("Persuasion");
        queue->waitUntilAllOperationsAreFinished();
        EXPECT_EQ(heard.load(), 1);
        EXPECT_TRUE(onQueue.load());
        queue->setSuspended(true);
        book.setName("Sanditon");
    }
    // The manager went before the queue ran: its task does not run.
    queue->setSuspended(false);
    queue->waitUntilAllOperationsAreFinished();
    EXPECT_EQ(heard.load(), 1);
}

TEST(ZRObservationInfoTest, Equality)
{
    Book book;
    Book other;
    const ZRObservationInfo info(&book, "name", "id");
    EXPECT_TRUE(info.isEqual(ZRObservationInfo(&book, "name", "id")));
    EXPECT_EQ(info.hash(), ZRObservationInfo(&book, "name", "id").hash());
    EXPECT_FALSE(info.isEqual(ZRObservationInfo(&other, "name", "id")));
    EXPECT_FALSE(info.isEqual(ZRObservationInfo(&book, "size", "id")));
    EXPECT_FALSE(info.isEqual(ZRObservationInfo(&book, "name", "other")));
    EXPECT_FALSE(info.isEqual(book));
    // An absent identifier equals nothing, not even itself.
    const ZRObservationInfo none(&book, "name", QString());
    EXPECT_FALSE(none.isEqual(none));

    const QString described = info.description();
    EXPECT_TRUE(described.contains("identifier = id;")) << described.toStdString();
    EXPECT_TRUE(described.contains("target = ")) << described.toStdString();
}
