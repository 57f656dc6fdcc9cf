#include "Platform/Foundation/PerformSelector.h"

#include "Platform/Foundation/Class.h"
#include "Platform/Foundation/Comparator.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Object.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using platform::Value;
using platform::ValueArray;
using platform::ValueDictionary;
using platform::ValueSet;

namespace {

class Greeter : public platform::Object
{
    PLATFORM_OBJECT(Greeter, platform::Object)
public:
    QString greet(const QString& name) const { return "hello " + name; }
    int zero() const { return 0; }
    // Replaces the root-class answer.
    QString description() const override { return "a greeter"; }
};

const platform::Class& Greeter::staticClass()
{
    static const platform::Class cls(platform::ClassBuilder<Greeter>(QStringLiteral("Greeter"))
                                         .method<&Greeter::greet>(QStringLiteral("greet:"))
                                         .method<&Greeter::zero>(QStringLiteral("zero")));
    return cls;
}

TEST(PerformSelector, valuesAnswerTheirSelectorsByName)
{
    const struct {
        Value receiver;
        const char* selector;
        ValueArray arguments;
        Value expected;
    } rows[] = {
        {"apple", "hasPrefix:", {"ap"}, true},
        {"apple", "hasPrefix:", {""}, false},
        {"apple", "hasSuffix:", {"le"}, true},
        {"apple", "isEqualToString:", {"apple"}, true},
        {"apple", "length", {}, 5u},
        {"Pear", "uppercaseString", {}, "PEAR"},
        {"42", "intValue", {}, 42},
        {2.5, "stringValue", {}, "2.5"},
        {1, "isEqual:", {1.0}, true},
        {"b", "compare:", {"a"}, 1},
        {"B", "caseInsensitiveCompare:", {"a"}, 1},
        {"Photo 10", "localizedStandardCompare:", {"Photo 2"}, 1},
        {Value(ValueArray{1, 2}), "count", {}, 2u},
        {Value(ValueSet{1, 2}), "containsObject:", {2}, true},
        {Value(ValueDictionary{{"k", "v"}}), "objectForKey:", {"k"}, "v"},
        {Value(ValueDictionary{{"k", ValueDictionary{{"x", 1}}}}), "valueForKeyPath:", {"k.x"}, 1},
        // Extra arguments are dropped, missing ones are None.
        {"apple", "length", {"ignored"}, 5u},
        {"b", "compare:", {}, 1},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(platform::performSelector(row.receiver, row.selector, row.arguments), row.expected)
            << row.receiver.description().toStdString() << " " << row.selector;
        EXPECT_TRUE(platform::respondsToSelector(row.receiver, row.selector)) << row.selector;
    }
}

TEST(PerformSelector, objectsUseTheirMethodTableThenRootSelectors)
{
    const auto greeter = std::make_shared<Greeter>();
    const Value receiver(greeter);
    EXPECT_EQ(platform::performSelector(receiver, "greet:", {"you"}), Value("hello you"));
    EXPECT_EQ(platform::performSelector(receiver, "zero", {"extra"}), Value(0));
    EXPECT_EQ(platform::performSelector(receiver, "description"), Value("a greeter"));
    EXPECT_EQ(platform::performSelector(receiver, "isEqual:", {receiver}), Value(true));
    EXPECT_TRUE(platform::respondsToSelector(receiver, "greet:"));
    // Comparators are for plain values: objects compare through their own methods.
    EXPECT_FALSE(platform::respondsToSelector(receiver, "compare:"));
    EXPECT_THROW(platform::performSelector(receiver, "compare:", {receiver}), platform::Exception);
}

TEST(PerformSelector, noneAnswersNothingUnknownSelectorsThrow)
{
    EXPECT_TRUE(platform::performSelector(Value(), "anything:", {1}).isNone());
    EXPECT_FALSE(platform::respondsToSelector(Value(), "description"));
    EXPECT_FALSE(platform::respondsToSelector(Value(1), "hasPrefix:"));
    try {
        platform::performSelector(Value("x"), "frobnicate:", {1});
        FAIL() << "no exception";
    } catch (const platform::Exception& e) {
        EXPECT_EQ(e.name(), platform::Exception::InvalidArgument);
        EXPECT_TRUE(e.reason().startsWith("-[String frobnicate:]: unrecognized selector")) << e.reason().toStdString();
    }
    EXPECT_THROW(platform::performSelector(Value(1), "hasPrefix:", {"1"}), platform::Exception);
}

TEST(PerformSelector, registeredComparatorsAreSelectorsToo)
{
    platform::registerComparator("lengthCompare:", [](const Value& a, const Value& b) {
        const auto x = a.toString().size();
        const auto y = b.toString().size();
        return x < y ? platform::ComparisonResult::OrderedAscending
                     : (x > y ? platform::ComparisonResult::OrderedDescending : platform::ComparisonResult::OrderedSame);
    });
    EXPECT_EQ(platform::performSelector(Value("zz"), "lengthCompare:", {"aaa"}), Value(-1));
    EXPECT_TRUE(platform::respondsToSelector(Value("zz"), "lengthCompare:"));
    EXPECT_EQ(platform::selectorArgumentCount("a:b:c:"), 3u);
    EXPECT_EQ(platform::selectorArgumentCount("count"), 0u);
}

} // namespace
