#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Value.h"
#include "support/TestSupport.h"

#include <QtCore/QDateTime>

#include <gtest/gtest.h>

#include <limits>
#include <unordered_set>

using platform::Date;
using platform::Value;
using platform::ValueArray;
using platform::ValueDictionary;
using platform::ValueSet;

TEST(ValueTest, NoneAndNullAreDistinct)
{
    EXPECT_TRUE(Value().isNone());
    EXPECT_TRUE(Value::null().isNull());
    EXPECT_NE(Value(), Value::null());
    EXPECT_EQ(Value::null(), Value::null());
    EXPECT_EQ(Value().description(), "(null)");
    EXPECT_EQ(Value::null().description(), "<null>");
    EXPECT_TRUE(Value(std::shared_ptr<platform::Object>()).isNone());
}

TEST(ValueTest, IntegersKeepTheirKind)
{
    struct Row {
        Value value;
        platform::IntegerKind kind;
        const char* description;
    } rows[] = {
        {Value(static_cast<signed char>(-3)), platform::IntegerKind::Int8, "-3"},
        {Value(static_cast<short>(300)), platform::IntegerKind::Int16, "300"},
        {Value(-70000), platform::IntegerKind::Int32, "-70000"},
        {Value(static_cast<long long>(1) << 40), platform::IntegerKind::Int64, "1099511627776"},
        {Value(static_cast<unsigned short>(65535)), platform::IntegerKind::UInt16, "65535"},
        {Value(4000000000u), platform::IntegerKind::UInt32, "4000000000"},
        {Value(std::numeric_limits<unsigned long long>::max()), platform::IntegerKind::UInt64, "18446744073709551615"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(row.value.kind(), Value::Kind::Integer);
        EXPECT_EQ(row.value.integerKind(), row.kind) << row.description;
        EXPECT_EQ(row.value.description(), row.description);
    }
}

TEST(ValueTest, NumbersCompareAndHashByValueAcrossKinds)
{
    EXPECT_EQ(Value(1), Value(1.0));
    EXPECT_EQ(Value(true), Value(1));
    EXPECT_EQ(Value(1.5f), Value(1.5));
    EXPECT_NE(Value(1), Value(2));
    EXPECT_NE(Value(0.1f), Value(0.1));
    EXPECT_NE(Value(-1), Value(std::numeric_limits<unsigned long long>::max()));
    EXPECT_EQ(Value(1).hash(), Value(1.0).hash());
    EXPECT_EQ(Value(true).hash(), Value(static_cast<unsigned char>(1)).hash());
    EXPECT_NE(Value(1), Value("1"));

    ValueSet set{Value(1), Value(1.0), Value(true), Value("1"), Value(2)};
    EXPECT_EQ(set.size(), 3u);
}

TEST(ValueTest, ContainersCopyOnWrite)
{
    Value a(ValueArray{Value(1), Value("two")});
    Value b = a;
    b.mutableArray().push_back(Value(3));
    EXPECT_EQ(a.count(), 2u);
    EXPECT_EQ(b.count(), 3u);

    Value d(ValueDictionary{{"k", Value(1)}});
    Value e = d;
    e.mutableDictionary()["k"] = Value(2);
    EXPECT_EQ(d.value("k"), Value(1));
    EXPECT_EQ(e.value("k"), Value(2));
    EXPECT_THROW(Value(1).mutableArray(), platform::Exception);
}

TEST(ValueTest, SetsEqualRegardlessOfOrder)
{
    Value a(ValueSet{Value("x"), Value("y")});
    Value b(ValueSet{Value("y"), Value("x")});
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.hash(), b.hash());
    EXPECT_NE(Value(ValueArray{Value("x"), Value("y")}), Value(ValueArray{Value("y"), Value("x")}));
}

TEST(ValueTest, DescriptionsFollowThePlatformForm)
{
    const Value nested(ValueDictionary{
        {"name", Value("Summer 2010")},
        {"count", Value(3)},
        {"ids", Value(ValueArray{Value(1), Value("a b")})},
        {"empty", Value(ValueArray{})},
        {"data", Value(QByteArray::fromHex("0001020304"))},
        {"flag", Value(true)},
        {"when", Value(Date(0.0))},
        {"nothing", Value::null()},
    });
    EXPECT_EQ(nested.description(),
              "{\n"
              "    count = 3;\n"
              "    data = <00010203 04>;\n"
              "    empty = (\n"
              "    );\n"
              "    flag = 1;\n"
              "    ids = (\n"
              "        1,\n"
              "        \"a b\"\n"
              "    );\n"
              "    name = \"Summer 2010\";\n"
              "    nothing = \"<null>\";\n"
              "    when = \"2001-01-01 00:00:00 +0000\";\n"
              "}");
}

TEST(ValueTest, StringsInContainersAreQuotedWhenNeeded)
{
    struct Row {
        const char* string;
        const char* quoted;
    } rows[] = {
        {"plain", "plain"},
        {"Word_9$", "Word_9$"},
        {"1.0", "\"1.0\""},
        {"/Users/me", "\"/Users/me\""},
        {"", "\"\""},
        {"two words", "\"two words\""},
        {"line\nbreak", "\"line\\nbreak\""},
        {"say \"hi\"", "\"say \\\"hi\\\"\""},
        {"back\\slash", "\"back\\\\slash\""},
    };
    for (const Row& row : rows)
        EXPECT_EQ(Value::quotedStringForDescription(QString::fromUtf8(row.string)), QString::fromUtf8(row.quoted));
}

TEST(ValueTest, RealsDescribeShortest)
{
    EXPECT_EQ(Value(0.1).description(), "0.1");
    EXPECT_EQ(Value(1.0).description(), "1");
    EXPECT_EQ(Value(0.1f).description(), "0.1");
    EXPECT_EQ(Value(1.0 / 3.0).description(), "0.3333333333333333");
    EXPECT_EQ(Value(ValueArray{Value(1.5), Value(-1), Value(2)}).description(), "(\n    \"1.5\",\n    \"-1\",\n    2\n)");
}

TEST(ValueTest, LenientConversions)
{
    EXPECT_EQ(Value("  42abc").toInt64(), 42);
    EXPECT_EQ(Value("-7").toInt(), -7);
    EXPECT_EQ(Value("x").toInt(), 0);
    EXPECT_TRUE(Value("YES").toBool());
    EXPECT_TRUE(Value("true").toBool());
    EXPECT_TRUE(Value("0012").toBool());
    EXPECT_FALSE(Value("NO").toBool());
    EXPECT_FALSE(Value("000").toBool());
    EXPECT_DOUBLE_EQ(Value("2.5").toDouble(), 2.5);
    EXPECT_EQ(Value(3.9).toInt(), 3);
    EXPECT_EQ(Value(-3.9).toInt(), -3);
    EXPECT_EQ(Value(7).toString(), "7");
    EXPECT_TRUE(Value(ValueArray{}).toString().isNull());
    EXPECT_EQ(Value().toInt(5), 5);
}

TEST(ValueTest, ErrorsTravelAsObjectValues)
{
    auto error = platform::Error::create("Domain", 3);
    const Value v = platform::Error::valueFromError(error);
    EXPECT_TRUE(v.isObject());
    EXPECT_EQ(platform::Error::errorFromValue(v), error);
    EXPECT_EQ(v, platform::Error::valueFromError(error));
    EXPECT_EQ(platform::Error::errorFromValue(Value(1)), nullptr);
}

TEST(ValueTest, DatesKeepFractionsAndDescribeInGmt)
{
    const Date d = Date::fromTimeIntervalSince1970(1262304000.25);  // 2010-01-01 00:00:00.25
    EXPECT_DOUBLE_EQ(d.timeIntervalSinceReferenceDate(), 1262304000.25 - 978307200.0);
    EXPECT_EQ(d.description(), "2010-01-01 00:00:00 +0000");
    EXPECT_EQ(Date::fromQDateTime(d.toQDateTime()), d);
    EXPECT_EQ(Value(d), Value(Date(d.timeIntervalSinceReferenceDate())));
    EXPECT_NE(Value(d), Value(d.timeIntervalSinceReferenceDate()));
}

TEST(ValueTest, LargeSetsStayDistinctThroughInsertAndRemove)
{
    ValueSet set;
    for (int i = 0; i < 2000; ++i)
        EXPECT_TRUE(set.insert(Value(i)));
    EXPECT_FALSE(set.insert(Value(1500.0))) << "numbers equal across kinds are one member";
    EXPECT_TRUE(set.remove(Value(3)));
    EXPECT_FALSE(set.contains(Value(3)));
    EXPECT_TRUE(set.contains(Value(1999)));
    EXPECT_TRUE(set.insert(Value(3)));
    EXPECT_EQ(set.size(), 2000u);
    for (int i = 0; i < 1990; ++i)
        set.remove(Value(i));
    EXPECT_EQ(set.size(), 10u);
    EXPECT_TRUE(set.contains(Value(1995)));
    EXPECT_FALSE(set.contains(Value(10)));
    EXPECT_EQ(ValueSet::fromDistinctValues({Value(1), Value(2)}), (ValueSet{Value(2), Value(1)}));
}
