#include "KeyValueTestModel.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/KeyValueCoding.h"
#include "Platform/Foundation/MutableArrayProxy.h"
#include "Platform/Foundation/MutableSetProxy.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using kvtest::Item;
using kvtest::Person;
using platform::Value;
using platform::ValueArray;
using platform::ValueDictionary;
using platform::ValueSet;

namespace {

class KeyValueCodingTest : public ::testing::Test
{
protected:
    KeyValueCodingTest()
    {
        for (auto [name, size] : std::vector<std::pair<const char*, int>>{{"a", 3}, {"b", 5}, {"c", 3}, {"d", 10}})
            m_items.push_back(std::make_unique<Item>(QString::fromLatin1(name), size));
        for (const auto& item : m_items)
            ann.insertObjectInItemsAtIndex(item.get(), ann.countOfItems());
        ann.setFirstName("Ann");
        ann.setLastName("Lee");
        ann.setBoss(&bob);
        bob.setFirstName("Bob");
        bob.setDepartment(std::make_shared<kvtest::Department>("Sales"));
    }

    Item* item(std::size_t i) const { return m_items.at(i).get(); }

    std::vector<std::unique_ptr<Item>> m_items;
    Person ann;
    Person bob;
};

QString unknownKeyReason(const std::function<void()>& f)
{
    try {
        f();
    } catch (const platform::Exception& e) {
        EXPECT_EQ(e.name(), platform::UnknownKeyException);
        return e.reason();
    }
    ADD_FAILURE() << "no exception";
    return QString();
}

} // namespace

TEST_F(KeyValueCodingTest, PropertiesReadAndWriteThroughTheTable)
{
    EXPECT_EQ(ann.valueForKey("firstName"), Value("Ann"));
    EXPECT_EQ(ann.valueForKey("fullName"), Value("Ann Lee"));
    EXPECT_EQ(ann.valueForKey("boss").object().get(), &bob);
    EXPECT_EQ(ann.valueForKey("self").object().get(), &ann);

    ann.setValue(Value(41), "age");
    EXPECT_EQ(ann.age(), 41);
    ann.setValue(Value("42"), "age");  // numbers convert leniently
    EXPECT_EQ(ann.age(), 42);
    ann.setValue(Value(), "boss");
    EXPECT_EQ(ann.boss(), nullptr);
    ann.setValue(Value::fromObject(&bob), "boss");
    EXPECT_EQ(ann.boss(), &bob);

    // To-many keys answer arrays or sets.
    const Value items = ann.valueForKey("items");
    ASSERT_TRUE(items.isArray());
    ASSERT_EQ(items.count(), 4U);
    EXPECT_EQ(items.at(2).object().get(), item(2));
    ann.addNickname("Annie");
    EXPECT_TRUE(ann.valueForKey("nicknames").isSet());

    // A null string reads as no value; a string of a different kind of object is refused.
    EXPECT_TRUE(bob.valueForKey("lastName").isNone());
    EXPECT_THROW(ann.setValue(Value("Carl"), "boss"), platform::Exception);
    EXPECT_THROW(ann.setValue(Value(ValueArray{}), "firstName"), platform::Exception);
}

TEST_F(KeyValueCodingTest, UndefinedKeysAndNilScalarsGoToTheirHooks)
{
    const QString address = platform::addressString(&ann);
    EXPECT_EQ(unknownKeyReason([&] { ann.valueForKey("salary"); }),
              QStringLiteral("[<Person %1> valueForUndefinedKey:]: this class is not key value coding-compliant for "
                             "the key salary.").arg(address));
    EXPECT_EQ(unknownKeyReason([&] { ann.setValue(Value(1), "salary"); }),
              QStringLiteral("[<Person %1> setValue:forUndefinedKey:]: this class is not key value coding-compliant "
                             "for the key salary.").arg(address));
    // Read-only keys cannot be set.
    EXPECT_FALSE(unknownKeyReason([&] { ann.setValue(Value("X Y"), "fullName"); }).isEmpty());
    try {
        ann.valueForKey("salary");
    } catch (const platform::Exception& e) {
        EXPECT_EQ(e.userInfo().at(platform::UnknownKeyUserInfoKey), "salary");
    }

    try {
        ann.setValue(Value(), "age");
        FAIL() << "no exception";
    } catch (const platform::Exception& e) {
        EXPECT_EQ(e.name(), platform::Exception::InvalidArgument);
        EXPECT_EQ(e.reason(), QStringLiteral("[<Person %1> setNilValueForKey]: could not set nil as the value for the "
                                             "key age.").arg(address));
    }

    // A class can answer keys of its own through the hooks.
    class Lenient : public Person
    {
    public:
        Value valueForUndefinedKey(const QString& key) const override { return Value(key.size()); }
        void setNilValueForKey(const QString& key) override { setValue(Value(0), key); }
    } lenient;
    lenient.setAge(7);
    lenient.setValue(Value::null(), "age");
    EXPECT_EQ(lenient.age(), 0);
    EXPECT_EQ(lenient.valueForKey("four"), Value(4));
}

TEST_F(KeyValueCodingTest, KeyPathsReachThroughObjectsDictionariesAndArrays)
{
    ann.setDetails({{"address", Value(ValueDictionary{{"city", "Oslo"}})}, {"shoe", 39}});
    EXPECT_EQ(ann.valueForKeyPath("boss.firstName"), Value("Bob"));
    EXPECT_EQ(ann.valueForKeyPath("boss.department.name"), Value("Sales"));
    EXPECT_EQ(ann.valueForKeyPath("details.address.city"), Value("Oslo"));
    EXPECT_TRUE(ann.valueForKeyPath("details.address.zip").isNone());
    EXPECT_TRUE(bob.valueForKeyPath("boss.firstName").isNone());  // runs into no value
    EXPECT_EQ(ann.valueForKeyPath("items.name"), Value(ValueArray{"a", "b", "c", "d"}));
    EXPECT_EQ(ann.valueForKeyPath("details.@count"), Value(2));

    ann.setValueForKeyPath(Value("Robert"), "boss.firstName");
    EXPECT_EQ(bob.firstName(), "Robert");
    // A dictionary on the way is changed and set back.
    ann.setValueForKeyPath(Value("Bergen"), "details.address.city");
    EXPECT_EQ(ann.valueForKeyPath("details.address.city"), Value("Bergen"));
    EXPECT_EQ(ann.valueForKeyPath("details.shoe"), Value(39));
    // On each element of a to-many value.
    ann.setValueForKeyPath(Value(1), "items.size");
    EXPECT_EQ(ann.valueForKeyPath("items.@sum.size"), Value(4));
    EXPECT_THROW(ann.valueForKeyPath("boss.salary"), platform::Exception);
}

TEST_F(KeyValueCodingTest, CollectionOperatorsOnArraysOfObjectsAndOfDictionaries)
{
    ValueArray dictionaries;
    for (const auto& item : m_items)
        dictionaries.push_back(Value(ValueDictionary{{"name", item->name()}, {"size", item->size()}}));
    dictionaries.push_back(Value(ValueDictionary{{"name", "e"}}));  // no size: skipped
    const Value table(dictionaries);

    struct Row {
        const char* keyPath;
        Value expected;
    };
    const std::vector<Row> rows{
        {"@count", Value(4)},
        {"@sum.size", Value(21)},
        {"@avg.size", Value(5.25)},
        {"@max.size", Value(10)},
        {"@min.size", Value(3)},
        {"@max.name", Value("d")},
        {"@unionOfObjects.size", Value(ValueArray{3, 5, 3, 10})},
        {"@distinctUnionOfObjects.size", Value(ValueArray{3, 5, 10})},
    };
    for (const Row& row : rows) {
        const QString path = QString::fromLatin1(row.keyPath);
        EXPECT_EQ(ann.valueForKeyPath("items." + path), row.expected) << row.keyPath << " on objects";
        Value expected = row.expected;
        if (path == "@count")
            expected = Value(5);
        else if (path == "@max.name")
            expected = Value("e");
        EXPECT_EQ(platform::valueForKeyPath(table, path), expected) << row.keyPath << " on dictionaries";
    }

    // Operators on sets answer sets; empty collections.
    const Value sizes(ValueSet{Value(1), Value(2), Value(2.5)});
    EXPECT_EQ(platform::valueForKeyPath(sizes, "@sum.self"), Value(5.5));
    EXPECT_EQ(platform::valueForKeyPath(sizes, "@distinctUnionOfObjects.self"), sizes);
    const Value empty{ValueArray{}};
    EXPECT_EQ(platform::valueForKeyPath(empty, "@sum.size"), Value(0));
    EXPECT_EQ(platform::valueForKeyPath(empty, "@avg.size"), Value(0));
    EXPECT_TRUE(platform::valueForKeyPath(empty, "@max.size").isNone());
    EXPECT_THROW(platform::valueForKeyPath(table, "@median.size"), platform::Exception);
    EXPECT_THROW(platform::valueForKeyPath(Value("text"), "@count"), platform::Exception);
}

TEST_F(KeyValueCodingTest, ValuesAnswerKeysElementByElement)
{
    const Value people(ValueArray{Value(ValueDictionary{{"firstName", "Xu"}}), Value(ValueDictionary{}),
                                  Value::fromObject(&bob)});
    // Arrays keep positions, with null for missing values; sets drop them.
    EXPECT_EQ(platform::valueForKey(people, "firstName"), Value(ValueArray{"Xu", Value::null(), "Bob"}));
    EXPECT_THROW(platform::valueForKey(people, "name"), platform::Exception);  // not a key of Person
    const Value set(ValueSet{Value(ValueDictionary{{"k", 1}}), Value(ValueDictionary{{"k", 1}, {"j", 2}}),
                             Value(ValueDictionary{})});
    EXPECT_EQ(platform::valueForKey(set, "k"), Value(ValueSet{Value(1)}));
    EXPECT_TRUE(platform::valueForKey(Value(), "anything").isNone());
    EXPECT_THROW(platform::valueForKey(Value(12), "anything"), platform::Exception);

    Value target(ValueDictionary{{"a", Value(ValueDictionary{{"b", 1}})}});
    platform::setValueForKeyPath(target, Value(2), "a.b");
    platform::setValueForKeyPath(target, Value(), "missing.b");  // nothing on the way: nothing happens
    EXPECT_EQ(target, Value(ValueDictionary{{"a", Value(ValueDictionary{{"b", 2}})}}));
}

TEST_F(KeyValueCodingTest, MutableProxiesChangeToManyValues)
{
    // Through the indexed accessors.
    auto items = ann.mutableArrayValueForKey("items");
    Item extra("x", 1);
    items.insertObject(Value::fromObject(&extra), 1);
    items.removeObjectAtIndex(4);
    items.replaceObjectAtIndex(0, Value::fromObject(item(3)));
    EXPECT_EQ(ann.valueForKeyPath("items.name"), Value(ValueArray{"d", "x", "b", "c"}));
    EXPECT_EQ(items.count(), 4U);
    EXPECT_EQ(items.objectAtIndex(1).object().get(), &extra);
    EXPECT_THROW(items.removeObjectAtIndex(4), platform::Exception);
    EXPECT_THROW(items.insertObjects({Value(), Value()}, {3, 1}), platform::Exception);  // out of order

    // Through the whole value.
    auto tags = ann.mutableArrayValueForKey("tags");
    tags.addObject("red");
    tags.insertObjects({"blue", "green"}, {0, 2});
    tags.addObject("red");
    EXPECT_EQ(ann.tags(), (ValueArray{"blue", "red", "green", "red"}));
    tags.removeObject("red");
    EXPECT_EQ(ann.tags(), (ValueArray{"blue", "green"}));
    tags.removeAllObjects();
    EXPECT_TRUE(ann.tags().empty());

    auto nicknames = ann.mutableSetValueForKey("nicknames");
    nicknames.addObjects(ValueSet{"Annie", "A"});
    nicknames.removeObject("A");
    EXPECT_EQ(ann.nicknames(), (ValueSet{"Annie"}));
    auto labels = ann.mutableSetValueForKey("labels");
    labels.addObjects(ValueSet{"x", "y", "z"});
    labels.intersectSet(ValueSet{"y", "z", "w"});
    EXPECT_EQ(ann.labels(), (ValueSet{"y", "z"}));
    labels.setSet(ValueSet{"q"});
    EXPECT_EQ(ann.labels(), (ValueSet{"q"}));

    EXPECT_THROW(ann.mutableSetValueForKey("items"), platform::Exception);
    EXPECT_THROW(ann.mutableArrayValueForKey("labels"), platform::Exception);
}

TEST_F(KeyValueCodingTest, PropertyTablesAreInherited)
{
    const platform::Class& cls = Person::staticClass();
    ASSERT_NE(cls.propertyForKey("items"), nullptr);
    EXPECT_EQ(cls.propertyForKey("items")->kind, platform::PropertyKind::ToManyOrdered);
    EXPECT_TRUE(cls.propertyForKey("age")->scalar);
    EXPECT_FALSE(cls.propertyForKey("firstName")->scalar);
    EXPECT_EQ(cls.keyPathsForValuesAffectingValueForKey("fullName"), (QStringList{"firstName", "lastName"}));
    EXPECT_FALSE(cls.automaticallyNotifiesObserversForKey("title"));
    EXPECT_TRUE(cls.automaticallyNotifiesObserversForKey("firstName"));

    // A subclass without a class object of its own, and one with.
    const platform::Class* manager = platform::Class::named("Manager");
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(manager->propertyForKey("firstName"), cls.propertyForKey("firstName"));
    EXPECT_EQ(manager->keyPathsForValuesAffectingValueForKey("fullName").size(), 2);
    const auto created = manager->createInstance();
    created->setValue(Value("Cy"), "firstName");
    EXPECT_EQ(created->valueForKey("fullName"), Value("Cy "));
}
