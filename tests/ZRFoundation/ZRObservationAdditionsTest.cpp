#include "ZRFoundation/ZRObservationAdditions.h"

#include "ObservationTestModel.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/MainQueue.h"
#include "Platform/Foundation/MutableArrayProxy.h"
#include "Platform/Foundation/MutableSetProxy.h"
#include "Platform/Foundation/OperationQueue.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

using obstest::Book;
using obstest::caught;
using obstest::tableKeys;
using obstest::Shelf;
using platform::KeyValueChange;
using platform::Object;
using platform::ObservingOption;
using platform::Value;
using platform::ValueArray;

namespace {

// What tasks heard, from any thread.
struct Heard {
    struct Entry {
        const Object* object;
        QString subKeyPath;
        KeyValueChange change;
        std::thread::id thread;
    };

    ZRObservationTask task()
    {
        return [this](Object& object, const KeyValueChange& change) { add(&object, QString(), change); };
    }
    ZRElementObservationTask elementTask()
    {
        return [this](Object& element, const QString& subKeyPath, const KeyValueChange& change) {
            add(&element, subKeyPath, change);
        };
    }
    void add(const Object* object, const QString& subKeyPath, const KeyValueChange& change)
    {
        std::lock_guard lock(mutex);
        entries.push_back(Entry{object, subKeyPath, change, std::this_thread::get_id()});
    }
    std::vector<Entry> taken()
    {
        std::lock_guard lock(mutex);
        return std::exchange(entries, {});
    }

    std::mutex mutex;
    std::vector<Entry> entries;
};

QString addressOf(const Object& object)
{
    return platform::addressString(&object);
}

} // namespace

TEST(ZRObservationAdditionsTest, TableKeysNameObjectKeyPathAndIdentifier)
{
    Book book;
    const QString address = addressOf(book);
    EXPECT_EQ(keyForTarget(&book, "name", QString()), address + ":name:(null)");
    EXPECT_EQ(keyForTarget(&book, "name", "mine"), address + ":name:mine");
    EXPECT_EQ(caught([&] { keyForTarget(&book, QString(), "mine"); }).reason(), QStringLiteral("No key path"));
    EXPECT_EQ(caught([] { keyForTarget(nullptr, "name", "mine"); }).reason(), QStringLiteral("No target"));
    EXPECT_EQ(observationIdentifierForSubKeyPaths({"name", "size"}), QStringLiteral("name+size"));
}

TEST(ZRObservationAdditionsTest, RegistrationsAreNamedAndRemovedByName)
{
    auto book = std::make_shared<Book>("Emma", 300);
    Heard plain;
    Heard named;
    addObserverForKeyPath(*book, "name", plain.task());
    addObserverForKeyPathIdentifierTask(*book, "name", "mine", named.task());
    EXPECT_EQ(tableKeys(*book),
              (QStringList{addressOf(*book) + ":name:(null)", addressOf(*book) + ":name:mine"}));
    EXPECT_TRUE(observationDictionary(*book).begin()->second->description().contains(
        QStringLiteral(": observee %1, keyPath name>").arg(addressOf(*book))));

    book->setName("Persuasion");
    const auto heard = plain.taken();
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].object, book.get());
    // The short forms ask for the old and the new value.
    EXPECT_EQ(heard[0].change.oldValue, Value("Emma"));
    EXPECT_EQ(heard[0].change.newValue, Value("Persuasion"));
    EXPECT_EQ(named.taken().size(), 1u);

    removeObserverForKeyPath(*book, "name", "mine");
    book->setName("Sanditon");
    EXPECT_EQ(plain.taken().size(), 1u);
    EXPECT_TRUE(named.taken().empty());

    // The last removal takes the table away.
    EXPECT_TRUE(hasObservationDictionary(*book));
    removeObserverForKeyPath(*book, "name", QString());
    EXPECT_FALSE(hasObservationDictionary(*book));
    book->setName("Lady Susan");
    EXPECT_TRUE(plain.taken().empty());
}

TEST(ZRObservationAdditionsTest, OptionsReachTheObservation)
{
    Book book("Emma");
    Heard heard;
    addObserverForKeyPath(book, "name", ObservingOption::Initial | ObservingOption::New, "initial", nullptr,
                          heard.task());
    auto entries = heard.taken();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].change.newValue, Value("Emma"));
    book.setName("Persuasion");
    entries = heard.taken();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_FALSE(entries[0].change.oldValue.hasValue());
    removeObserverForKeyPath(book, "name", "initial");
}

TEST(ZRObservationAdditionsTest, DuplicateAndMissingRegistrationsFail)
{
    Book book;
    const QString key = keyForTarget(&book, "name", "mine");
    addObserverForKeyPathIdentifierTask(book, "name", "mine", [](Object&, const KeyValueChange&) {});
    const platform::Exception twice =
        caught([&] { addObserverForKeyPathIdentifierTask(book, "name", "mine", [](Object&, const KeyValueChange&) {}); });
    EXPECT_EQ(twice.name(), platform::Exception::InternalInconsistency);
    EXPECT_EQ(twice.reason(), "Tried to add observation twice for key " + key);

    const QString missing = "Tried to remove non-existent observer on " + book.description() + " for token ";
    EXPECT_EQ(caught([&] { removeObserverForKeyPath(book, "name", "other"); }).reason(),
              missing + keyForTarget(&book, "name", "other"));
    removeObserverForKeyPath(book, "name", "mine");
    // Also once the table has gone.
    const platform::Exception again = caught([&] { removeObserverForKeyPath(book, "name", "mine"); });
    EXPECT_EQ(again.name(), platform::Exception::InternalInconsistency);
    EXPECT_EQ(again.reason(), missing + key);
}

TEST(ZRObservationAdditionsTest, ObservationsEndQuietlyWithTheirObject)
{
    Heard heard;
    std::weak_ptr<Book> weak;
    {
        auto shared = std::make_shared<Book>("Emma");
        weak = shared;
        addObserverForKeyPath(*shared, "name", heard.task());
    }
    EXPECT_TRUE(weak.expired());  // the registration does not keep its object

    // An object owned otherwise, and a new one at the same address: the new
    // one starts with no registrations.
    alignas(Book) unsigned char storage[sizeof(Book)];
    auto* first = new (storage) Book("first");
    addObserverForKeyPathIdentifierTask(*first, "name", "mine", heard.task());
    first->~Book();
    auto* second = new (storage) Book("second");
    EXPECT_FALSE(hasObservationDictionary(*second));
    addObserverForKeyPathIdentifierTask(*second, "name", "mine", heard.task());
    second->setName("changed");
    const auto entries = heard.taken();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].change.newValue, Value("changed"));
    second->~Book();
}

TEST(ZRObservationAdditionsTest, QueuedTasksRunOnTheQueueWithTheChangeAsPosted)
{
    auto queue = platform::OperationQueue::create("observation");
    queue->setMaxConcurrentOperationCount(1);  // the order of the two tasks is checked below
    auto book = std::make_shared<Book>("Emma");
    Heard heard;
    addObserverForKeyPathOnQueueTask(*book, "name", queue, heard.task());

    queue->setSuspended(true);
    book->setName("Persuasion");
    book->setName("Sanditon");
    EXPECT_TRUE(heard.taken().empty());  // later, not now
    std::weak_ptr<Book> weak = book;
    book.reset();  // the waiting tasks keep it
    queue->setSuspended(false);
    queue->waitUntilAllOperationsAreFinished();

    const auto entries = heard.taken();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].change.newValue, Value("Persuasion"));
    EXPECT_EQ(entries[0].change.oldValue, Value("Emma"));
    EXPECT_EQ(entries[1].change.newValue, Value("Sanditon"));
    for (const auto& entry : entries)
        EXPECT_NE(entry.thread, std::this_thread::get_id());
    EXPECT_TRUE(weak.expired());
}

TEST(ZRObservationAdditionsTest, QueuedTasksAreDroppedOnceTheirObservationOrObjectHasGone)
{
    auto queue = platform::OperationQueue::create("observation");
    Heard heard;
    auto book = std::make_shared<Book>("Emma");
    addObserverForKeyPath(*book, "name", ObservingOption::New, "queued", queue, heard.task());
    queue->setSuspended(true);
    book->setName("Persuasion");
    removeObserverForKeyPath(*book, "name", "queued");

    {
        // Owned otherwise: nothing can keep it for the queue.
        Book local("local");
        addObserverForKeyPath(local, "name", ObservingOption::New, "queued", queue, heard.task());
        local.setName("changed");
    }
    queue->setSuspended(false);
    queue->waitUntilAllOperationsAreFinished();
    EXPECT_TRUE(heard.taken().empty());
}

TEST(ZRObservationAdditionsTest, TasksThatThrowAreReported)
{
    Book book;
    addObserverForKeyPath(book, "name", [](Object&, const KeyValueChange&) { throw std::runtime_error("task failed"); });
    testsupport::ExpectCaughtExceptions expected;
    book.setName("changed");
    EXPECT_EQ(expected.count(), 1);
}

TEST(ZRObservationAdditionsTest, ToManyKeysObserveTheirElementsAsTheyComeAndGo)
{
    Shelf shelf;
    auto emma = std::make_shared<Book>("Emma", 1);
    auto persuasion = std::make_shared<Book>("Persuasion", 2);
    shelf.setBooks({Value(emma)});
    Heard heard;
    addObserverForKey(shelf, "books", {"name", "size"}, ObservingOption::New, nullptr, heard.elementTask());

    const QString identifier = QStringLiteral("name+size");
    EXPECT_EQ(tableKeys(shelf), (QStringList{keyForTarget(&shelf, "books", identifier)}));
    EXPECT_EQ(tableKeys(*emma),
              (QStringList{keyForTarget(emma.get(), "name", identifier), keyForTarget(emma.get(), "size", identifier)}));

    // An insertion adds both observations on the new element.
    shelf.mutableArrayValueForKey("books").addObject(Value(persuasion));
    EXPECT_EQ(tableKeys(*persuasion).size(), 2);
    persuasion->setSize(3);
    emma->setName("Emma, revised");
    auto entries = heard.taken();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].object, persuasion.get());
    EXPECT_EQ(entries[0].subKeyPath, QStringLiteral("size"));
    EXPECT_EQ(entries[0].change.newValue, Value(3));
    EXPECT_EQ(entries[1].object, emma.get());
    EXPECT_EQ(entries[1].subKeyPath, QStringLiteral("name"));

    // A removal removes both.
    shelf.mutableArrayValueForKey("books").removeObjectAtIndex(0);
    EXPECT_FALSE(hasObservationDictionary(*emma));
    emma->setName("unheard");
    EXPECT_TRUE(heard.taken().empty());

    // Setting the whole array: those that left and those that entered.
    auto sanditon = std::make_shared<Book>("Sanditon");
    shelf.setValue(Value(ValueArray{Value(sanditon), Value(emma)}), "books");
    EXPECT_FALSE(hasObservationDictionary(*persuasion));
    EXPECT_EQ(tableKeys(*sanditon).size(), 2);
    EXPECT_EQ(tableKeys(*emma).size(), 2);

    removeObserverForKey(shelf, "books", {"name", "size"});
    EXPECT_FALSE(hasObservationDictionary(shelf));
    EXPECT_FALSE(hasObservationDictionary(*sanditon));
    EXPECT_FALSE(hasObservationDictionary(*emma));
}

TEST(ZRObservationAdditionsTest, UnorderedToManyKeysAndElementsThatAreNotObjects)
{
    Shelf shelf;
    auto emma = std::make_shared<Book>("Emma");
    shelf.setLabels({Value("plain text"), Value(emma)});
    Heard heard;
    addObserverForKey(shelf, "labels", {"name"}, ObservingOption::New, nullptr, heard.elementTask());
    EXPECT_EQ(tableKeys(*emma).size(), 1);

    auto persuasion = std::make_shared<Book>("Persuasion");
    shelf.mutableSetValueForKey("labels").addObject(Value(persuasion));
    persuasion->setName("changed");
    EXPECT_EQ(heard.taken().size(), 1u);
    shelf.mutableSetValueForKey("labels").removeObject(Value(emma));
    EXPECT_FALSE(hasObservationDictionary(*emma));

    removeObserverForKey(shelf, "labels", {"name"});
    EXPECT_FALSE(hasObservationDictionary(*persuasion));
}

TEST(ZRObservationAdditionsTest, ToManyElementsAreRegisteredAtOnceAndHeardOnTheQueue)
{
    auto queue = platform::OperationQueue::create("elements");
    Shelf shelf;
    Heard heard;
    addObserverForKey(shelf, "books", {"name"}, ObservingOption::New, queue, heard.elementTask());
    queue->setSuspended(true);
    auto emma = std::make_shared<Book>("Emma");
    shelf.mutableArrayValueForKey("books").addObject(Value(emma));
    EXPECT_EQ(tableKeys(*emma).size(), 1);  // before the queue runs
    emma->setName("changed at once");
    queue->setSuspended(false);
    queue->waitUntilAllOperationsAreFinished();
    const auto entries = heard.taken();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].change.newValue, Value("changed at once"));
    EXPECT_NE(entries[0].thread, std::this_thread::get_id());
    removeObserverForKey(shelf, "books", {"name"});
    EXPECT_FALSE(hasObservationDictionary(*emma));
}
