#include "ZRFoundation/ZRObject.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>

using platform::Value;
using platform::ValueDictionary;

namespace zrobjecttest {

// A described object that names itself and may hold another one.
class Node : public ZRObject
{
public:
    explicit Node(QString name) : m_name(std::move(name)) {}

    ValueDictionary debugDictionary() const override
    {
        ValueDictionary dictionary = ZRObject::debugDictionary();
        dictionary[QStringLiteral("name")] = m_name;
        if (next)
            dictionary[QStringLiteral("next")] = Value(next);
        return dictionary;
    }

    std::shared_ptr<ZRObject> next;

private:
    QString m_name;
};

TEST(ZRObjectTest, PlainObjectDescribesItselfAsMapWithOnlySelfEntry)
{
    const auto object = std::make_shared<ZRObject>();
    const ValueDictionary dictionary = object->debugDictionary();
    ASSERT_EQ(dictionary.size(), 1u);
    EXPECT_EQ(dictionary.at("__self__"), Value(object->shortDescription()));
    EXPECT_TRUE(object->shortDescription().startsWith("<ZRObject: 0x"));

    EXPECT_EQ(object->description(),
              QStringLiteral("{\n    __self__ = \"%1\";\n}").arg(object->shortDescription()));
    EXPECT_EQ(object->description(), object->descriptionWithLocale(nullptr, 0));
}

TEST(ZRObjectTest, SubclassEntriesAppearBesideSelf)
{
    const auto node = std::make_shared<Node>(QStringLiteral("only"));
    EXPECT_EQ(node->description(),
              QStringLiteral("{\n    __self__ = \"%1\";\n    name = only;\n}").arg(node->shortDescription()));
}

TEST(ZRObjectTest, ChainOfFourShowsInnermostInShortForm)
{
    auto first = std::make_shared<Node>(QStringLiteral("node1"));
    auto second = std::make_shared<Node>(QStringLiteral("node2"));
    auto third = std::make_shared<Node>(QStringLiteral("node3"));
    auto fourth = std::make_shared<Node>(QStringLiteral("node4"));
    first->next = second;
    second->next = third;
    third->next = fourth;

    const QString description = first->description();
    // The third object is described at indent 2 with its entries indented one
    // level deeper; the fourth, at indent 3, only by class and address.
    EXPECT_TRUE(description.contains(QStringLiteral("            name = node3;\n")));
    EXPECT_TRUE(description.contains(QStringLiteral("            next = %1;\n").arg(fourth->shortDescription())))
        << description.toStdString();
    EXPECT_FALSE(description.contains(QStringLiteral("node4")));
    EXPECT_FALSE(description.contains(QStringLiteral("\\n")));
    EXPECT_TRUE(description.endsWith(QStringLiteral("\n    };\n}")));

    // Past indent 2 an object answers only its short form.
    EXPECT_EQ(second->descriptionWithLocale(nullptr, 3), second->shortDescription());
    EXPECT_NE(second->descriptionWithLocale(nullptr, 2), second->shortDescription());
}

TEST(ZRObjectTest, CyclicGraphDescriptionStaysFinite)
{
    auto first = std::make_shared<Node>(QStringLiteral("a"));
    auto second = std::make_shared<Node>(QStringLiteral("b"));
    first->next = second;
    second->next = first;
    const QString description = first->description();
    // first, second, first again, then second in short form.
    EXPECT_TRUE(description.contains(QStringLiteral("            next = %1;\n").arg(second->shortDescription())))
        << description.toStdString();
    EXPECT_EQ(description.count(QStringLiteral("name = a;")), 2);
    second->next.reset();
}

TEST(ZRObjectTest, EscapedLineBreaksBecomeRealLineBreaks)
{
    struct Row {
        const char* text;
        const char* shown;  // what stands between the quotes in the description
    } rows[] = {
        // A real line break is written as backslash-n inside the quotes, then restored.
        {"first\nsecond", "first\nsecond"},
        // A backslash-n in the text itself is shown as a line break too.
        {"first\\nsecond", "first\\\nsecond"},
    };
    for (const Row& row : rows) {
        const auto node = std::make_shared<Node>(QString::fromUtf8(row.text));
        const QString description = node->description();
        EXPECT_TRUE(description.contains(QStringLiteral("name = \"%1\";").arg(QString::fromUtf8(row.shown))))
            << description.toStdString();
        EXPECT_FALSE(description.contains(QStringLiteral("\\n"))) << description.toStdString();
    }
}

} // namespace zrobjecttest
