#include "CollectionTestModel.h"

namespace ctest {

int Node::compareRank(const platform::Value& other) const
{
    const auto node = other.objectAs<Node>();
    const int theirs = node ? node->rank() : 0;
    return m_rank < theirs ? -1 : (m_rank > theirs ? 1 : 0);
}

platform::Value Node::nameWithSuffix(const platform::Value& suffix) const
{
    if (m_name.isEmpty())
        return platform::Value();
    return platform::Value(m_name + suffix.toString());
}

int Node::whereAmI()
{
    calledOn = std::this_thread::get_id();
    return m_rank;
}

void Node::changed()
{
    calls.push_back({});
}

void Node::changedObject(const platform::Value& object)
{
    calls.push_back({object});
}

void Node::changedObjectKeyPath(const platform::Value& object, const QString& keyPath)
{
    calls.push_back({object, platform::Value(keyPath)});
}

void Node::changedObjectKeyPathChange(const platform::Value& object, const QString& keyPath,
                                      const platform::ValueDictionary& change)
{
    calls.push_back({object, platform::Value(keyPath), platform::Value(change)});
}

const platform::Class& Node::staticClass()
{
    static const platform::Class cls(
        platform::ClassBuilder<Node>(QStringLiteral("Node"))
            .factory()
            .attribute<&Node::name, &Node::setName>(QStringLiteral("name"))
            .attribute<&Node::rank, &Node::setRank>(QStringLiteral("rank"))
            .orderedToMany<&Node::children, &Node::setChildren>(QStringLiteral("children"))
            .method<&Node::compareRank>(QStringLiteral("compareRank:"))
            .method<&Node::nameWithSuffix>(QStringLiteral("nameWithSuffix:"))
            .method<&Node::sumOf>(QStringLiteral("sumOf:and:"))
            .method<&Node::whereAmI>(QStringLiteral("whereAmI"))
            .method<&Node::changed>(QStringLiteral("changed"))
            .method<&Node::changedObject>(QStringLiteral("changed:"))
            .method<&Node::changedObjectKeyPath>(QStringLiteral("changed:keyPath:"))
            .method<&Node::changedObjectKeyPathChange>(QStringLiteral("changed:keyPath:change:")));
    return cls;
}
PLATFORM_REGISTER_CLASS(Node);

} // namespace ctest
