#include "KeyValueTestModel.h"

#include "Platform/Foundation/KeyValueObserving.h"
#include "Platform/Foundation/MutableArrayProxy.h"
#include "Platform/Foundation/MutableSetProxy.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>

using kvtest::Department;
using kvtest::Item;
using kvtest::Person;
using platform::KeyValueChange;
using platform::KeyValueChangeKind;
using platform::ObservationToken;
using platform::ObservingOption;
using platform::ObservingOptions;
using platform::Value;
using platform::ValueArray;
using platform::ValueSet;

namespace {

constexpr ObservingOptions OldNew = ObservingOption::Old | ObservingOption::New;

// What one observer heard, in order.
class Recorder
{
public:
    platform::ObservationCallback callback()
    {
        return [this](platform::Object& object, const KeyValueChange& change) {
            std::lock_guard lock(m_mutex);
            m_objects.push_back(&object);
            m_changes.push_back(change);
        };
    }

    std::vector<KeyValueChange> changes() const
    {
        std::lock_guard lock(m_mutex);
        return m_changes;
    }
    std::size_t count() const { return changes().size(); }
    KeyValueChange last() const
    {
        const auto all = changes();
        return all.empty() ? KeyValueChange{} : all.back();
    }
    platform::Object* lastObject() const
    {
        std::lock_guard lock(m_mutex);
        return m_objects.empty() ? nullptr : m_objects.back();
    }
    void clear()
    {
        std::lock_guard lock(m_mutex);
        m_changes.clear();
        m_objects.clear();
    }

private:
    mutable std::mutex m_mutex;
    std::vector<KeyValueChange> m_changes;
    std::vector<platform::Object*> m_objects;
};

// "old -> new" of each notice, "prior" marked, for compact comparisons.
QStringList summary(const std::vector<KeyValueChange>& changes)
{
    QStringList lines;
    for (const KeyValueChange& c : changes) {
        QString line = QStringLiteral("%1 %2 -> %3")
                           .arg(c.isPrior ? QStringLiteral("prior") : QStringLiteral("after"),
                                c.oldValue.description(), c.newValue.description());
        lines += line.simplified();
    }
    return lines;
}

} // namespace

TEST(KeyValueObservingTest, OptionsDecideWhatEachNoticeCarries)
{
    struct Row {
        ObservingOptions options;
        QStringList expected;  // the initial notice (if any), then one change from Ann to Anna
    };
    const std::vector<Row> rows{
        {{}, {"after (null) -> (null)"}},
        {ObservingOption::New, {"after (null) -> Anna"}},
        {ObservingOption::Old, {"after Ann -> (null)"}},
        {OldNew, {"after Ann -> Anna"}},
        {ObservingOption::Initial | ObservingOption::New, {"after (null) -> Ann", "after (null) -> Anna"}},
        {ObservingOption::Initial, {"after (null) -> (null)", "after (null) -> (null)"}},
        {ObservingOption::Prior | OldNew, {"prior Ann -> (null)", "after Ann -> Anna"}},
        {ObservingOption::Prior | ObservingOption::Initial | OldNew,
         {"after (null) -> Ann", "prior Ann -> (null)", "after Ann -> Anna"}},
    };
    for (const Row& row : rows) {
        Person ann("Ann", "Lee");
        Recorder recorder;
        auto token = platform::observe(ann, "firstName", row.options, recorder.callback());
        ann.setFirstName("Anna");
        EXPECT_EQ(summary(recorder.changes()), row.expected) << "options " << row.options.toInt();
        for (const KeyValueChange& change : recorder.changes()) {
            EXPECT_EQ(change.kind, KeyValueChangeKind::Setting);
            EXPECT_TRUE(change.indexes.empty());
        }
        EXPECT_EQ(recorder.lastObject(), &ann);
    }
}

TEST(KeyValueObservingTest, EverySetterStyleNotifiesExactlyOnce)
{
    struct Row {
        const char* key;
        std::function<void(Person&)> change;
        std::size_t notices;
    };
    const std::vector<Row> rows{
        {"firstName", [](Person& p) { p.setFirstName("X"); }, 1},             // assignObserved
        {"firstName", [](Person& p) { p.setValue(Value("X"), "firstName"); }, 1},  // setValue around it
        {"lastName", [](Person& p) { p.setLastName("X"); }, 1},               // will/did by hand
        {"lastName", [](Person& p) { p.setValue(Value("X"), "lastName"); }, 1},
        {"age", [](Person& p) { p.setAge(3); }, 0},                           // plain setter
        {"age", [](Person& p) { p.setValue(Value(3), "age"); }, 1},
        {"age", [](Person& p) { p.setAgeAndTitle(3, "Dr"); }, 1},             // KeyValueChangeScope
        {"title", [](Person& p) { p.setValue(Value("Dr"), "title"); }, 1},    // manual notification
        {"firstName", [](Person& p) { p.setValueForKeyPath(Value("X"), "self.firstName"); }, 1},
    };
    for (const Row& row : rows) {
        Person person("A", "B");
        Recorder recorder;
        auto token = platform::observe(person, row.key, OldNew, recorder.callback());
        row.change(person);
        EXPECT_EQ(recorder.count(), row.notices) << row.key;
        if (row.notices) {
            EXPECT_EQ(recorder.last().newValue, person.valueForKey(row.key)) << row.key;
        }
    }
}

TEST(KeyValueObservingTest, KeyPathFollowsReplacedIntermediateObjects)
{
    Person ann("Ann", "Lee");
    Person bob("Bob", "Ray");
    Person cy("Cy", "Fox");
    bob.setDepartment(std::make_shared<Department>("Sales"));
    cy.setDepartment(std::make_shared<Department>("Research"));
    ann.setBoss(&bob);

    Recorder recorder;
    auto token = platform::observe(ann, "boss.department.name", OldNew, recorder.callback());

    bob.department()->setName("Marketing");
    ASSERT_EQ(summary(recorder.changes()), QStringList{"after Sales -> Marketing"});

    // Replacing the boss moves the observation to the new boss's department.
    ann.setBoss(&cy);
    EXPECT_EQ(summary(recorder.changes()).last(), "after Marketing -> Research");
    recorder.clear();
    bob.department()->setName("Old news");
    bob.setDepartment(std::make_shared<Department>("Gone"));
    EXPECT_EQ(recorder.count(), 0U);

    cy.department()->setName("R&D");
    EXPECT_EQ(summary(recorder.changes()), QStringList{"after Research -> R&D"});
    // Replacing the middle object of the path.
    auto replaced = cy.department();
    cy.setDepartment(std::make_shared<Department>("Labs"));
    EXPECT_EQ(summary(recorder.changes()).last(), "after R&D -> Labs");
    replaced->setName("Nobody listens");
    EXPECT_EQ(recorder.count(), 2U);

    // The path running into nothing, and back.
    ann.setBoss(nullptr);
    EXPECT_EQ(summary(recorder.changes()).last(), "after Labs -> (null)");
    cy.department()->setName("Still nobody");
    EXPECT_EQ(recorder.count(), 3U);
    ann.setValue(Value::fromObject(&bob), "boss");
    EXPECT_EQ(summary(recorder.changes()).last(), "after (null) -> Gone");
    EXPECT_EQ(recorder.lastObject(), &ann);
}

TEST(KeyValueObservingTest, ToManyChangesReportKindsAndIndexes)
{
    Person ann;
    Item a("a"), b("b"), c("c"), x("x");
    for (Item* item : {&a, &b, &c})
        ann.insertObjectInItemsAtIndex(item, ann.countOfItems());
    ann.setTags({"t1", "t2"});

    struct Expected {
        KeyValueChangeKind kind;
        std::vector<std::size_t> indexes;
        Value oldValue;
        Value newValue;
    };
    auto check = [](const Recorder& recorder, const Expected& expected, const char* what) {
        const KeyValueChange change = recorder.last();
        EXPECT_EQ(change.kind, expected.kind) << what;
        EXPECT_EQ(change.indexes, expected.indexes) << what;
        EXPECT_EQ(change.oldValue, expected.oldValue) << what;
        EXPECT_EQ(change.newValue, expected.newValue) << what;
    };
    auto object = [](Item& item) { return Value::fromObject(&item); };

    Recorder items;
    Recorder count;
    Recorder prior;
    auto t1 = platform::observe(ann, "items", OldNew, items.callback());
    auto t2 = platform::observe(ann, "items.@count", OldNew, count.callback());
    auto t3 = platform::observe(ann, "items", ObservingOption::Prior | ObservingOption::Old, prior.callback());

    auto proxy = ann.mutableArrayValueForKey("items");
    proxy.insertObject(object(x), 1);
    check(items, {KeyValueChangeKind::Insertion, {1}, Value(), Value(ValueArray{object(x)})}, "insertion");
    EXPECT_EQ(count.last().oldValue, Value(3));
    EXPECT_EQ(count.last().newValue, Value(4));
    EXPECT_EQ(count.last().kind, KeyValueChangeKind::Setting);

    proxy.removeObjectsAtIndexes({0, 2});
    check(items, {KeyValueChangeKind::Removal, {0, 2}, Value(ValueArray{object(a), object(b)}), Value()}, "removal");
    ASSERT_EQ(prior.count(), 4U);  // a prior and an after notice each time
    EXPECT_TRUE(prior.changes()[2].isPrior);
    EXPECT_EQ(prior.changes()[2].indexes, (std::vector<std::size_t>{0, 2}));
    EXPECT_EQ(prior.changes()[2].oldValue, Value(ValueArray{object(a), object(b)}));

    proxy.replaceObjectAtIndex(1, object(a));
    check(items, {KeyValueChangeKind::Replacement, {1}, Value(ValueArray{object(c)}), Value(ValueArray{object(a)})},
          "replacement");
    EXPECT_EQ(ann.valueForKeyPath("items.name"), Value(ValueArray{"x", "a"}));

    // Manual notification of an indexed change.
    ann.willChange(KeyValueChangeKind::Insertion, {0}, "items");
    ann.insertObjectInItemsAtIndex(&b, 0);
    ann.didChange(KeyValueChangeKind::Insertion, {0}, "items");
    check(items, {KeyValueChangeKind::Insertion, {0}, Value(), Value(ValueArray{object(b)})}, "manual insertion");

    // A whole new value for a key with accessors only: one setting.
    const std::size_t before = items.count();
    ann.setValue(Value(ValueArray{object(c)}), "items");
    check(items, {KeyValueChangeKind::Setting, {}, Value(ValueArray{object(b), object(x), object(a)}),
                  Value(ValueArray{object(c)})},
          "setting through accessors");
    EXPECT_EQ(items.count(), before + 1);

    // Without indexed accessors the proxy sets the whole array, heard as one indexed change.
    Recorder tags;
    auto t4 = platform::observe(ann, "tags", OldNew, tags.callback());
    ann.mutableArrayValueForKey("tags").insertObjects({"t0", "t3"}, {0, 3});
    check(tags, {KeyValueChangeKind::Insertion, {0, 3}, Value(), Value(ValueArray{"t0", "t3"})}, "tags insertion");
    ann.mutableArrayValueForKey("tags").removeObject("t1");
    check(tags, {KeyValueChangeKind::Removal, {1}, Value(ValueArray{"t1"}), Value()}, "tags removal");
    ann.setValue(Value(ValueArray{"z"}), "tags");
    check(tags, {KeyValueChangeKind::Setting, {}, Value(ValueArray{"t0", "t2", "t3"}), Value(ValueArray{"z"})},
          "tags setting");
    EXPECT_EQ(tags.count(), 3U);

    // Sets: the objects really added or removed, no indexes.
    Recorder nicknames;
    Recorder labels;
    auto t5 = platform::observe(ann, "nicknames", OldNew, nicknames.callback());
    auto t6 = platform::observe(ann, "labels", OldNew, labels.callback());
    ann.addNickname("Annie");
    EXPECT_EQ(nicknames.count(), 0U);  // a plain accessor tells no one
    ann.mutableSetValueForKey("nicknames").addObjects(ValueSet{"Annie", "A"});
    check(nicknames, {KeyValueChangeKind::Insertion, {}, Value(), Value(ValueSet{"A"})}, "set union");
    ann.mutableSetValueForKey("nicknames").removeObjects(ValueSet{"A", "B"});
    check(nicknames, {KeyValueChangeKind::Removal, {}, Value(ValueSet{"A"}), Value()}, "set minus");
    ann.mutableSetValueForKey("labels").addObjects(ValueSet{"p", "q", "r"});
    ann.mutableSetValueForKey("labels").intersectSet(ValueSet{"q"});
    check(labels, {KeyValueChangeKind::Removal, {}, Value(ValueSet{"p", "r"}), Value()}, "set intersection");
    ann.mutableSetValueForKey("labels").setSet(ValueSet{"s"});
    check(labels, {KeyValueChangeKind::Setting, {}, Value(ValueSet{"q"}), Value(ValueSet{"s"})}, "set setting");
    EXPECT_EQ(labels.count(), 3U);
}

TEST(KeyValueObservingTest, DependentKeysNotifyObserversOfTheKeysTheyAffect)
{
    Person ann("Ann", "Lee");
    Person bob("Bob", "Ray");
    Person cy("Cy", "Fox");
    ann.setBoss(&bob);

    Recorder fullName;
    Recorder bossName;
    auto t1 = platform::observe(ann, "fullName", OldNew, fullName.callback());
    auto t2 = platform::observe(ann, "bossName", OldNew, bossName.callback());

    ann.setFirstName("Anna");
    ann.setValue(Value("Li"), "lastName");
    EXPECT_EQ(summary(fullName.changes()), (QStringList{"after Ann Lee -> Anna Lee", "after Anna Lee -> Anna Li"}));

    // A dependency on a key path follows the object along it.
    bob.setFirstName("Robert");
    ann.setBoss(&cy);
    bob.setFirstName("Bobby");
    cy.setFirstName("Cyril");
    EXPECT_EQ(summary(bossName.changes()),
              (QStringList{"after Bob -> Robert", "after Robert -> Cy", "after Cy -> Cyril"}));
    EXPECT_EQ(fullName.count(), 2U);
}

TEST(KeyValueObservingTest, DroppingTheTokenEndsDelivery)
{
    Person ann("Ann", "Lee");
    Recorder recorder;
    {
        auto scoped = platform::observe(ann, "firstName", {}, recorder.callback());
        ann.setFirstName("A1");
    }
    ann.setFirstName("A2");
    EXPECT_EQ(recorder.count(), 1U);

    auto token = platform::observe(ann, "firstName", {}, recorder.callback());
    ObservationToken moved = std::move(token);
    EXPECT_FALSE(token.isValid());
    ann.setFirstName("A3");
    EXPECT_EQ(recorder.count(), 2U);
    moved.reset();
    moved.reset();
    ann.setFirstName("A4");
    EXPECT_EQ(recorder.count(), 2U);

    // A callback that ends its own observation; the others still hear the change.
    Recorder other;
    ObservationToken self;
    int selfCalls = 0;
    self = platform::observe(ann, "firstName", {}, [&](platform::Object&, const KeyValueChange&) {
        ++selfCalls;
        self.reset();
    });
    auto otherToken = platform::observe(ann, "firstName", {}, other.callback());
    ann.setFirstName("A5");
    ann.setFirstName("A6");
    EXPECT_EQ(selfCalls, 1);
    EXPECT_EQ(other.count(), 2U);

    // Ending an observation between the prior notice and the change.
    Recorder prior;
    ObservationToken early;
    early = platform::observe(ann, "firstName", ObservingOption::Prior, [&](platform::Object&, const KeyValueChange& c) {
        prior.callback()(ann, c);
        early.reset();
    });
    ann.setFirstName("A7");
    ASSERT_EQ(prior.count(), 1U);
    EXPECT_TRUE(prior.last().isPrior);
}

TEST(KeyValueObservingTest, ObservationsEndQuietlyWhenTheObservedObjectGoes)
{
    Recorder recorder;
    ObservationToken sharedToken;
    ObservationToken ownedToken;
    ObservationToken pathToken;
    Person survivor("Sam", "Ng");
    {
        auto shared = std::make_shared<Person>("Ann", "Lee");
        sharedToken = platform::observe(*shared, "fullName", OldNew, recorder.callback());
        // Owned by a container of its own, never by a shared_ptr.
        auto owned = std::make_unique<Person>("Bob", "Ray");
        ownedToken = platform::observe(*owned, "boss.firstName", OldNew, recorder.callback());
        owned->setBoss(&survivor);
        pathToken = platform::observe(survivor, "department.name", OldNew, recorder.callback());
        shared->setFirstName("Anna");
        EXPECT_EQ(recorder.count(), 2U);
    }
    // The observer of the gone object's path hears nothing from the object still on it.
    survivor.setFirstName("Samuel");
    EXPECT_EQ(recorder.count(), 2U);
    EXPECT_TRUE(sharedToken.isValid());
    sharedToken.reset();
    ownedToken.reset();

    // An intermediate object going away ends what was observed on it.
    {
        auto department = std::make_shared<Department>("Sales");
        survivor.setDepartment(department);
        EXPECT_EQ(summary(recorder.changes()).last(), "after (null) -> Sales");
        survivor.setDepartment(nullptr);
        department->setName("Unheard");
    }
    EXPECT_EQ(recorder.count(), 4U);
    survivor.setDepartment(std::make_shared<Department>("New"));
    EXPECT_EQ(summary(recorder.changes()).last(), "after (null) -> New");
}

TEST(KeyValueObservingTest, CallbackExceptionsAreCaughtAndOthersStillHear)
{
    Person ann("Ann", "Lee");
    Recorder recorder;
    testsupport::ExpectCaughtExceptions expected;
    auto thrower = platform::observe(ann, "firstName", ObservingOption::Prior, [](platform::Object&, const KeyValueChange&) {
        throw std::runtime_error("observer failed");
    });
    auto listener = platform::observe(ann, "firstName", OldNew, recorder.callback());
    ann.setFirstName("Anna");
    EXPECT_EQ(expected.count(), 2);  // the prior notice and the change
    EXPECT_EQ(summary(recorder.changes()), QStringList{"after Ann -> Anna"});
}

TEST(KeyValueObservingTest, AChangeThatThrowsTellsNoOneAfterItsPriorNotice)
{
    Person ann;
    ann.setFragile(kvtest::Fragile{5, false});
    Recorder recorder;
    auto token = platform::observe(ann, "fragile", ObservingOption::Prior | OldNew, recorder.callback());
    EXPECT_THROW(ann.setValue(Value(-1), "fragile"), std::runtime_error);
    EXPECT_THROW(ann.setFragile(kvtest::Fragile{7, true}), std::runtime_error);
    ASSERT_EQ(recorder.count(), 2U);
    EXPECT_TRUE(recorder.changes()[0].isPrior && recorder.changes()[1].isPrior);
    // The next change pairs with its own notices, not with the failed ones.
    ann.setFragile(kvtest::Fragile{6, false});
    EXPECT_EQ(summary(recorder.changes()).mid(2), (QStringList{"prior 5 -> (null)", "after 5 -> 6"}));
}

TEST(KeyValueObservingTest, DeliveryIsOnTheThreadThatMadeTheChange)
{
    Person ann("Ann", "Lee");
    std::thread::id heardOn;
    auto token = platform::observe(ann, "firstName", {}, [&](platform::Object&, const KeyValueChange&) {
        heardOn = std::this_thread::get_id();
    });
    std::thread worker([&] { ann.setFirstName("Anna"); });
    const std::thread::id workerId = worker.get_id();
    worker.join();
    EXPECT_EQ(heardOn, workerId);
}

TEST(KeyValueObservingTest, ChangesHaveTheDictionaryForm)
{
    KeyValueChange change;
    change.kind = KeyValueChangeKind::Removal;
    change.oldValue = Value(ValueArray{"a"});
    change.indexes = {2};
    change.isPrior = true;
    EXPECT_EQ(Value(change.toDictionary()),
              Value(platform::ValueDictionary{{"kind", 3},
                                              {"old", Value(ValueArray{"a"})},
                                              {"indexes", Value(ValueArray{2})},
                                              {"notificationIsPrior", true}}));
    EXPECT_EQ(Value(KeyValueChange{}.toDictionary()), Value(platform::ValueDictionary{{"kind", 1}}));
}

TEST(KeyValueObservingTest, ACallbackMayDestroyTheObjectItHearsAbout)
{
    // Owned by a container of its own: later observers of that change are skipped.
    auto owned = std::make_unique<Person>("Ann", "Lee");
    int laterCalls = 0;
    auto first = platform::observe(*owned, "firstName", {}, [&](platform::Object&, const KeyValueChange&) { owned.reset(); });
    auto later = platform::observe(*owned, "firstName", {}, [&](platform::Object&, const KeyValueChange&) { ++laterCalls; });
    owned->setFirstName("Anna");
    EXPECT_EQ(owned, nullptr);
    EXPECT_EQ(laterCalls, 0);

    // Shared: kept alive until every observer of the change has run.
    auto shared = std::make_shared<Person>("Bo", "Ray");
    QString seen;
    auto drop = platform::observe(*shared, "firstName", {}, [&](platform::Object&, const KeyValueChange&) { shared.reset(); });
    auto read = platform::observe(*shared, "firstName", ObservingOption::New,
                                  [&](platform::Object& object, const KeyValueChange& change) {
                                      seen = static_cast<Person&>(object).firstName() + "/" + change.newValue.toString();
                                  });
    std::weak_ptr<Person> weak = shared;
    shared->setFirstName("Bob");
    EXPECT_EQ(seen, "Bob/Bob");
    EXPECT_TRUE(weak.expired());
}
