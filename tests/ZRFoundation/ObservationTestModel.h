#pragma once

// A small model for the observation tests: shelves with a title, an ordered
// to-many key "books" (whole-value getter and setter, so that the mutable
// proxy reports insertions and removals with indexes) and an unordered one
// "labels"; books with a name and a size.

#include "Platform/Foundation/Class.h"
#include "Platform/Foundation/Object.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Value.h"
#include "ZRFoundation/ZRObservationAdditions.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

namespace obstest {

class Book : public platform::Object
{
    PLATFORM_OBJECT(Book, platform::Object)
public:
    explicit Book(QString name = QString(), int size = 0) : m_name(std::move(name)), m_size(size) {}

    QString name() const { return m_name; }
    void setName(const QString& name) { assignObserved(m_name, name, QStringLiteral("name")); }
    int size() const { return m_size; }
    void setSize(int size) { assignObserved(m_size, size, QStringLiteral("size")); }

private:
    QString m_name;
    int m_size;
};

class Shelf : public platform::Object
{
    PLATFORM_OBJECT(Shelf, platform::Object)
public:
    QString title() const { return m_title; }
    void setTitle(const QString& title) { assignObserved(m_title, title, QStringLiteral("title")); }

    platform::ValueArray books() const { return m_books; }
    void setBooks(const platform::ValueArray& books) { m_books = books; }

    platform::ValueSet labels() const { return m_labels; }
    void setLabels(const platform::ValueSet& labels) { m_labels = labels; }

private:
    QString m_title;
    platform::ValueArray m_books;
    platform::ValueSet m_labels;
};

// The exception `f` throws; one named "none" when it throws nothing.
template <class F>
inline platform::Exception caught(F&& f)
{
    try {
        f();
    } catch (const platform::Exception& e) {
        return e;
    }
    return platform::Exception(QStringLiteral("none"), QStringLiteral("no exception"));
}

// The keys of the observation table kept on `object`.
inline QStringList tableKeys(const platform::Object& object)
{
    QStringList keys;
    for (const auto& [key, trampoline] : observationDictionary(object))
        keys << key;
    return keys;
}

} // namespace obstest
