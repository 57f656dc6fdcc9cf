#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Value.h"
#include "support/TestSupport.h"

#include <QtCore/QDateTime>

#include <gtest/gtest.h>

#include <cmath>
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

TEST(ValueTest, RealsOutOfRangeConvertToDefinedIntegers)
{
    // NaN gives 0; reals beyond a getter's range give its nearest end; the
    // unsigned getter gives the bits of the signed answer for negative reals.
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();
    constexpr auto int64Min = std::numeric_limits<std::int64_t>::min();
    constexpr auto int64Max = std::numeric_limits<std::int64_t>::max();
    constexpr auto intMin = std::numeric_limits<int>::min();
    constexpr auto intMax = std::numeric_limits<int>::max();
    constexpr auto uint64Max = std::numeric_limits<std::uint64_t>::max();
    const struct Row {
        double real;
        std::int64_t int64;
        std::uint64_t uint64;
        int int32;
    } rows[] = {
        {nan, 0, 0, 0},
        {-nan, 0, 0, 0},
        {inf, int64Max, uint64Max, intMax},
        {-inf, int64Min, std::uint64_t(int64Min), intMin},
        {1e300, int64Max, uint64Max, intMax},
        {-1e300, int64Min, std::uint64_t(int64Min), intMin},
        {-9223372036854775808.0, int64Min, std::uint64_t(int64Min), intMin},
        {9223372036854775808.0, int64Max, 9223372036854775808ULL, intMax},
        {18446744073709551616.0, int64Max, uint64Max, intMax},
        {4294967296.5, 4294967296, 4294967296, intMax},
        {-2147483649.0, -2147483649, std::uint64_t(-2147483649LL), intMin},
        {-1.5, -1, uint64Max, -1},
        {2.9, 2, 2, 2},
    };
    for (const Row& row : rows) {
        for (const Value& value : {Value(row.real), Value(static_cast<float>(row.real))}) {
            // A float keeps fewer digits: compare against what the float holds.
            const double held = value.toDouble();
            if (value.kind() == Value::Kind::Float && !std::isnan(held) && held != row.real)
                continue;
            SCOPED_TRACE(value.description().toStdString() + " (" + value.kindName() + ")");
            EXPECT_EQ(value.toInt64(), row.int64);
            EXPECT_EQ(value.toUInt64(), row.uint64);
            EXPECT_EQ(value.toInt(), row.int32);
        }
    }
    // Integers wider than 32 bits keep their low bits in toInt, as before.
    EXPECT_EQ(Value(std::int64_t(0x100000005)).toInt(), 5);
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

TEST(ValueTest, DatesOutOfRangeDescribeThemselvesAndConvertToInvalid)
{
    // From a binary property list, a model default ("1e300") or arithmetic:
    // such dates print and convert without an overflowing cast.
    const double values[] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity(), 9.3e18, -9.3e18, 1e300, -1e300};
    for (double seconds : values) {
        const Date date(seconds);
        SCOPED_TRACE(seconds);
        EXPECT_FALSE(date.toQDateTime().isValid());
        EXPECT_TRUE(date.description().startsWith("(date out of range: ")) << date.description().toStdString();
        EXPECT_TRUE(Value(date).description().contains("out of range"));
    }
    EXPECT_EQ(Date(1e300).description(), "(date out of range: 1e+300 seconds since 2001-01-01 00:00:00 +0000)");

    // Far but representable dates still print as dates.
    EXPECT_EQ(Date::distantFuture().description(), "4001-01-01 00:00:00 +0000");
    EXPECT_TRUE(Date(1e15).toQDateTime().isValid());
    EXPECT_EQ(Date::fromQDateTime(Date(1e12).toQDateTime()), Date(1e12));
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

namespace valuetest {

// Objects that all hash alike: every lookup in a set of them walks one run of
// the set's index.
class SameHash : public platform::Object
{
public:
    std::size_t hash() const override { return 7; }
};

} // namespace valuetest

TEST(ValueTest, LargeSetsOfValuesWithOneHashFindEachMember)
{
    std::vector<std::shared_ptr<valuetest::SameHash>> objects;
    for (int i = 0; i < 100; ++i)
        objects.push_back(std::make_shared<valuetest::SameHash>());
    const auto value = [&](int i) { return Value(objects[std::size_t(i)]); };
    ValueArray firstHalf;
    for (int i = 0; i < 50; ++i)
        firstHalf.push_back(value(i));
    // Built at once, then grown one by one past the index's first size.
    ValueSet set = ValueSet::fromDistinctValues(firstHalf);
    for (int i = 50; i < 100; ++i)
        EXPECT_TRUE(set.insert(value(i))) << i;
    for (int i = 0; i < 100; ++i) {
        EXPECT_TRUE(set.contains(value(i))) << i;
        EXPECT_FALSE(set.insert(value(i))) << i;
    }
    EXPECT_FALSE(set.contains(Value(std::make_shared<valuetest::SameHash>())));
    for (int i = 0; i < 100; i += 2)
        EXPECT_TRUE(set.remove(value(i))) << i;
    EXPECT_EQ(set.size(), 50u);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(set.contains(value(i)), i % 2 == 1) << i;
    ValueArray odd;
    for (int i = 99; i > 0; i -= 2)
        odd.push_back(value(i));
    EXPECT_EQ(set, ValueSet::fromDistinctValues(odd));
}

namespace valuetest {

// A value whose every level holds the level below twice (as an array, a
// dictionary and a set by turns): 2^levels paths reach the innermost string,
// yet the value holds only about 2 * levels containers.
Value sharedTwiceAtEveryLevel(int levels, const char* leaf)
{
    Value v(leaf);
    for (int i = 0; i < levels; ++i) {
        switch (i % 3) {
        case 0:
            v = Value(ValueArray{v, v});
            break;
        case 1:
            v = Value(ValueDictionary{{"first", v}, {"second", v}});
            break;
        default:
            v = Value(ValueSet{v, Value(ValueArray{v})});
            break;
        }
    }
    return v;
}

} // namespace valuetest

TEST(ValueTest, SharedContainersHashAndCompareOncePerContainer)
{
    // Each of these would take 2^64 steps if every path were followed.
    const Value a = valuetest::sharedTwiceAtEveryLevel(64, "leaf");
    const Value b = valuetest::sharedTwiceAtEveryLevel(64, "leaf");  // equal, but shares nothing with a
    const Value c = valuetest::sharedTwiceAtEveryLevel(64, "other");
    EXPECT_EQ(a.hash(), b.hash());
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    const ValueSet set{a, b, c, Value(ValueArray{a, b})};
    EXPECT_EQ(set.size(), 3u);
    EXPECT_TRUE(set.contains(valuetest::sharedTwiceAtEveryLevel(64, "other")));

    // Comparing keeps its meaning: a NaN is unequal to itself, in a shared container too.
    const Value nan(ValueArray{Value(std::numeric_limits<double>::quiet_NaN())});
    const Value sameContainer = nan;
    EXPECT_NE(nan, sameContainer);
    EXPECT_EQ(Value(ValueArray{a, Value(1)}), Value(ValueArray{b, Value(1.0)}));
}

TEST(ValueTest, ChangingAContainerChangesItsHash)
{
    Value outer(ValueArray{Value(ValueArray{Value(1)})});
    {
        // Hashed while shared, so the hash is kept in the containers.
        const Value copy = outer;
        EXPECT_EQ(copy.hash(), outer.hash());
    }
    const std::size_t before = outer.hash();
    outer.mutableArray()[0].mutableArray().push_back(Value(2));
    const Value fresh(ValueArray{Value(ValueArray{Value(1), Value(2)})});
    EXPECT_EQ(outer.hash(), fresh.hash());
    EXPECT_NE(outer.hash(), before);

    Value dictionary(ValueDictionary{{"k", Value(1)}});
    const Value holder(ValueArray{dictionary});
    EXPECT_EQ(holder.hash(), Value(ValueArray{Value(ValueDictionary{{"k", Value(1)}})}).hash());
    dictionary.mutableDictionary()["k"] = Value(2);
    EXPECT_EQ(dictionary.hash(), Value(ValueDictionary{{"k", Value(2)}}).hash());
    EXPECT_EQ(holder.at(0).value("k"), Value(1));

    Value set(ValueSet{Value("x")});
    const Value setCopy = set;
    EXPECT_EQ(set.hash(), setCopy.hash());
    set.mutableSet().insert(Value("y"));
    EXPECT_EQ(set.hash(), Value(ValueSet{Value("y"), Value("x")}).hash());
}
