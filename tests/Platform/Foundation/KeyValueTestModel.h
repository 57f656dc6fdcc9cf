#pragma once

// A small object model for the key-value coding and observing tests: people
// with a boss (to-one, not owned), a department (to-one, shared), items (an
// ordered to-many key with indexed accessors), tags (ordered, no accessors),
// nicknames (unordered, with add/remove accessors), labels (unordered, no
// accessors) and a dictionary of details.

#include "Platform/Foundation/Class.h"
#include "Platform/Foundation/Object.h"
#include "Platform/Foundation/Value.h"

#include <QtCore/QString>

#include <memory>
#include <stdexcept>
#include <vector>

namespace kvtest {

class Item : public platform::Object
{
    PLATFORM_OBJECT(Item, platform::Object)
public:
    explicit Item(QString name = QString(), int size = 0) : m_name(std::move(name)), m_size(size) {}

    QString name() const { return m_name; }
    void setName(const QString& name) { assignObserved(m_name, name, QStringLiteral("name")); }
    int size() const { return m_size; }
    void setSize(int size) { assignObserved(m_size, size, QStringLiteral("size")); }

private:
    QString m_name;
    int m_size;
};

class Department : public platform::Object
{
    PLATFORM_OBJECT(Department, platform::Object)
public:
    explicit Department(QString name = QString()) : m_name(std::move(name)) {}
    QString name() const { return m_name; }
    void setName(const QString& name) { assignObserved(m_name, name, QStringLiteral("name")); }

private:
    QString m_name;
};

// An assignment that throws on demand, for changes that fail half-way.
struct Fragile {
    int value = 0;
    bool fail = false;
    Fragile& operator=(const Fragile& other)
    {
        if (other.fail)
            throw std::runtime_error("refused");
        value = other.value;
        return *this;
    }
};

class Person : public platform::Object
{
    PLATFORM_OBJECT(Person, platform::Object)
public:
    Person() = default;
    Person(QString first, QString last) : m_firstName(std::move(first)), m_lastName(std::move(last)) {}

    QString firstName() const { return m_firstName; }
    void setFirstName(const QString& v) { assignObserved(m_firstName, v, QStringLiteral("firstName")); }
    QString lastName() const { return m_lastName; }
    // Notifies by hand, as a generated setter may.
    void setLastName(const QString& v)
    {
        willChangeValueForKey(QStringLiteral("lastName"));
        m_lastName = v;
        didChangeValueForKey(QStringLiteral("lastName"));
    }
    // Depends on firstName and lastName.
    QString fullName() const { return m_firstName + QLatin1Char(' ') + m_lastName; }

    // A plain setter: only setValue() tells observers.
    int age() const { return m_age; }
    void setAge(int age) { m_age = age; }
    // Several assignments, one notice.
    void setAgeAndTitle(int age, const QString& title)
    {
        platform::KeyValueChangeScope change(*this, QStringLiteral("age"));
        m_age = age;
        m_title = title;
    }

    Person* boss() const { return m_boss; }
    void setBoss(Person* boss) { assignObserved(m_boss, boss, QStringLiteral("boss")); }
    // Depends on the key path boss.firstName.
    QString bossName() const { return m_boss ? m_boss->firstName() : QString(); }

    std::shared_ptr<Department> department() const { return m_department; }
    void setDepartment(std::shared_ptr<Department> d) { assignObserved(m_department, std::move(d), QStringLiteral("department")); }

    // Ordered to-many with indexed accessors.
    const std::vector<Item*>& items() const { return m_items; }
    std::size_t countOfItems() const { return m_items.size(); }
    Item* objectInItemsAtIndex(std::size_t i) const { return m_items.at(i); }
    void insertObjectInItemsAtIndex(Item* item, std::size_t i) { m_items.insert(m_items.begin() + static_cast<std::ptrdiff_t>(i), item); }
    void removeObjectFromItemsAtIndex(std::size_t i) { m_items.erase(m_items.begin() + static_cast<std::ptrdiff_t>(i)); }
    void replaceObjectInItemsAtIndex(std::size_t i, Item* item) { m_items.at(i) = item; }

    // Ordered to-many without accessors.
    platform::ValueArray tags() const { return m_tags; }
    void setTags(const platform::ValueArray& tags) { m_tags = tags; }

    // Unordered to-many with member accessors.
    platform::ValueSet nicknames() const { return m_nicknames; }
    void addNickname(const QString& n) { m_nicknames.insert(platform::Value(n)); }
    void removeNickname(const QString& n) { m_nicknames.remove(platform::Value(n)); }

    // Unordered to-many without accessors.
    platform::ValueSet labels() const { return m_labels; }
    void setLabels(const platform::ValueSet& labels) { m_labels = labels; }

    platform::ValueDictionary details() const { return m_details; }
    void setDetails(const platform::ValueDictionary& d) { m_details = d; }

    // Its setter says so itself; setValue() must not add a second notice.
    QString title() const { return m_title; }
    void setTitle(const QString& t)
    {
        willChangeValueForKey(QStringLiteral("title"));
        m_title = t;
        didChangeValueForKey(QStringLiteral("title"));
    }

    int fragile() const { return m_fragile.value; }
    void setFragile(const Fragile& f) { assignObserved(m_fragile, f, QStringLiteral("fragile")); }

    bool validate_name(const QString& name) const { return !name.isEmpty(); }
    // Subclasses answer differently through the same method-table entry.
    virtual QString greeting(const QString& other) const { return QStringLiteral("Hello, ") + other; }

private:
    QString m_firstName;
    QString m_lastName;
    int m_age = 0;
    Person* m_boss = nullptr;
    std::shared_ptr<Department> m_department;
    std::vector<Item*> m_items;
    platform::ValueArray m_tags;
    platform::ValueSet m_nicknames;
    platform::ValueSet m_labels;
    platform::ValueDictionary m_details;
    QString m_title;
    Fragile m_fragile;
};

} // namespace kvtest

namespace platform {
template <>
struct ValueConversion<kvtest::Fragile> {
    static constexpr bool isScalar = true;
    static Value toValue(const kvtest::Fragile& f) { return Value(f.value); }
    static kvtest::Fragile fromValue(const Value& v) { return kvtest::Fragile{v.toInt(), v.toInt() < 0}; }
};
} // namespace platform
