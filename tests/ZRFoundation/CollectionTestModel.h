#pragma once

// A small object model for the collection-additions tests: nodes with a name,
// a rank, children (an ordered to-many key) and methods that the tests send
// by selector.

#include "Platform/Foundation/Class.h"
#include "Platform/Foundation/Object.h"
#include "Platform/Foundation/Value.h"

#include <QtCore/QString>

#include <memory>
#include <thread>
#include <vector>

namespace ctest {

class Node : public platform::Object
{
    PLATFORM_OBJECT(Node, platform::Object)
public:
    explicit Node(QString name = QString(), int rank = 0) : m_name(std::move(name)), m_rank(rank) {}

    static std::shared_ptr<Node> make(const QString& name, int rank = 0) { return std::make_shared<Node>(name, rank); }

    QString name() const { return m_name; }
    void setName(const QString& name) { assignObserved(m_name, name, QStringLiteral("name")); }
    int rank() const { return m_rank; }
    void setRank(int rank) { assignObserved(m_rank, rank, QStringLiteral("rank")); }
    platform::ValueArray children() const { return m_children; }
    void setChildren(const platform::ValueArray& children) { assignObserved(m_children, children, QStringLiteral("children")); }

    // "compareRank:": ordering by rank, answered by the object itself.
    int compareRank(const platform::Value& other) const;
    // "nameWithSuffix:": the name and the argument; None for an empty name.
    platform::Value nameWithSuffix(const platform::Value& suffix) const;
    // "sumOf:and:": the rank plus two numbers.
    std::int64_t sumOf(const platform::Value& a, const platform::Value& b) const { return m_rank + a.toInt64() + b.toInt64(); }
    // "whereAmI": records the calling thread.
    int whereAmI();

    // Observers of every shape dispatchKVOWithSelector may call.
    void changed();
    void changedObject(const platform::Value& object);
    void changedObjectKeyPath(const platform::Value& object, const QString& keyPath);
    void changedObjectKeyPathChange(const platform::Value& object, const QString& keyPath,
                                    const platform::ValueDictionary& change);

    std::vector<platform::ValueArray> calls;  // the arguments of each observer call
    std::thread::id calledOn;

private:
    QString m_name;
    int m_rank;
    platform::ValueArray m_children;
};

} // namespace ctest
