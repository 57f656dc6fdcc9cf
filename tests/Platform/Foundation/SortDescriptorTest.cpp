#include "Platform/Foundation/SortDescriptor.h"

#include "Platform/Foundation/Class.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Object.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

using platform::ComparisonResult;
using platform::SortDescriptor;
using platform::Value;
using platform::ValueArray;
using platform::ValueDictionary;

namespace sortdescriptortest {

constexpr auto Ascending = ComparisonResult::OrderedAscending;
constexpr auto Same = ComparisonResult::OrderedSame;
constexpr auto Descending = ComparisonResult::OrderedDescending;

// Versions that order themselves ("compareVersion:"), by major then minor.
class Version : public platform::Object
{
    PLATFORM_OBJECT(Version, platform::Object)
public:
    Version(int major, int minor) : m_major(major), m_minor(minor) {}
    int compareVersion(const Value& other) const
    {
        const auto v = other.objectAs<Version>();
        const auto mine = std::pair(m_major, m_minor);
        const auto theirs = std::pair(v->m_major, v->m_minor);
        return mine < theirs ? -1 : (theirs < mine ? 1 : 0);
    }

private:
    int m_major;
    int m_minor;
};

const platform::Class& Version::staticClass()
{
    static const platform::Class cls(platform::ClassBuilder<Version>(QStringLiteral("Version"))
                                         .method<&Version::compareVersion>(QStringLiteral("compareVersion:")));
    return cls;
}

Value entry(const Value& name, const Value& version = Value())
{
    ValueDictionary d{{"name", name}};
    if (version.hasValue())
        d["version"] = version;
    return Value(ValueDictionary{{"item", std::move(d)}});
}

TEST(SortDescriptor, comparesValuesAtTheKeyPathWithItsSelector)
{
    const Value v1(std::make_shared<Version>(1, 10));
    const Value v2(std::make_shared<Version>(1, 9));
    const struct {
        SortDescriptor descriptor;
        Value a;
        Value b;
        ComparisonResult expected;
    } rows[] = {
        {SortDescriptor("item.name"), entry("b"), entry("a"), Descending},
        {SortDescriptor("item.name", false), entry("b"), entry("a"), Ascending},
        {SortDescriptor("item.name"), entry("B"), entry("a"), Ascending},  // code units
        {SortDescriptor("item.name", true, "caseInsensitiveCompare:"), entry("B"), entry("a"), Descending},
        {SortDescriptor("item.name", true, "caseInsensitiveCompare:"), entry("ABC"), entry("abc"), Same},
        {SortDescriptor("item.name"), entry("Photo 10"), entry("Photo 2"), Ascending},
        {SortDescriptor("item.name", true, "localizedStandardCompare:"), entry("Photo 10"), entry("Photo 2"), Descending},
        {SortDescriptor("item.name"), entry(3), entry(12.5), Ascending},
        // The objects' own comparison through their method table.
        {SortDescriptor("item.version", true, "compareVersion:"), entry("x", v1), entry("x", v2), Descending},
        {SortDescriptor("item.version", false, "compareVersion:"), entry("x", v1), entry("x", v2), Ascending},
        // No value sorts first, whatever the selector; descending puts it last.
        {SortDescriptor("item.version", true, "compareVersion:"), entry("x"), entry("x", v2), Ascending},
        {SortDescriptor("item.version", false, "compareVersion:"), entry("x"), entry("x", v2), Descending},
        {SortDescriptor("item.missing"), entry("x"), entry("y"), Same},
        // An empty key path compares the values themselves.
        {SortDescriptor(""), Value(2), Value(1), Descending},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(row.descriptor.compareObject(row.a, row.b), row.expected)
            << row.descriptor.description().toStdString() << " " << row.a.description().toStdString();
    }
}

TEST(SortDescriptor, unknownSelectorThrows)
{
    const SortDescriptor descriptor("item.name", true, "noSuchCompare:");
    EXPECT_THROW(descriptor.compareObject(entry("a"), entry("b")), platform::Exception);
}

TEST(SortDescriptor, reversedAndDescription)
{
    const SortDescriptor descriptor("name", true, "caseInsensitiveCompare:");
    EXPECT_EQ(descriptor.description(), "(name, ascending, caseInsensitiveCompare:)");
    const SortDescriptor reversed = descriptor.reversedSortDescriptor();
    EXPECT_EQ(reversed.description(), "(name, descending, caseInsensitiveCompare:)");
    EXPECT_EQ(reversed.reversedSortDescriptor(), descriptor);
    EXPECT_NE(reversed, descriptor);
}

TEST(SortValues, byDescriptorsKeepsTiesInOrder)
{
    ValueArray rows;
    for (const auto& [group, name] : std::vector<std::pair<int, QString>>{
             {2, "b"}, {1, "z"}, {2, "a"}, {1, "y"}, {2, "b"}, {1, "z"}}) {
        rows.push_back(Value(ValueDictionary{{"group", group}, {"name", name}, {"seq", static_cast<int>(rows.size())}}));
    }
    platform::sortValues(rows, {SortDescriptor("group"), SortDescriptor("name", false)});
    ValueArray sequence;
    for (const Value& row : rows)
        sequence.push_back(row.value("seq"));
    EXPECT_EQ(sequence, (ValueArray{1, 5, 3, 0, 4, 2}));
}

TEST(SortValues, matchesAReferenceSortOnRandomInput)
{
    std::mt19937 random(11);
    for (int n : {0, 1, 2, 3, 7, 64, 1000}) {
        ValueArray values;
        std::vector<int> expected;
        for (int i = 0; i < n; ++i) {
            const int v = static_cast<int>(random() % 50);
            values.push_back(v);
            expected.push_back(v);
        }
        std::stable_sort(expected.begin(), expected.end(), std::greater<>());
        platform::sortValues(values, [](const Value& a, const Value& b) { return platform::compareValues(b, a); });
        EXPECT_EQ(values, ValueArray(expected.begin(), expected.end())) << n;
    }
}

TEST(SortValues, incoherentComparatorStaysInBoundsAndKeepsEveryElement)
{
    std::mt19937 random(3);
    ValueArray values;
    for (int i = 0; i < 500; ++i)
        values.push_back(i);
    platform::sortValues(values, [&](const Value&, const Value&) {
        return static_cast<ComparisonResult>(static_cast<int>(random() % 3) - 1);
    });
    std::vector<int> seen;
    for (const Value& v : values)
        seen.push_back(v.toInt());
    std::sort(seen.begin(), seen.end());
    for (int i = 0; i < 500; ++i)
        ASSERT_EQ(seen[static_cast<std::size_t>(i)], i);
}

TEST(SortValues, throwingComparisonLeavesTheArrayAsItWas)
{
    ValueArray values{entry("b"), Value("not a record"), entry("a")};
    const ValueArray before = values;
    EXPECT_THROW(platform::sortValues(values, {SortDescriptor("item.name")}), platform::Exception);
    EXPECT_EQ(values, before);

    ValueArray numbers{3, 1, 2};
    int calls = 0;
    EXPECT_THROW(platform::sortValues(numbers,
                                      [&](const Value& a, const Value& b) {
                                          if (++calls == 2)
                                              throw platform::Exception(platform::Exception::Generic, "stop");
                                          return platform::compareValues(a, b);
                                      }),
                 platform::Exception);
    EXPECT_EQ(numbers, (ValueArray{3, 1, 2}));
}

TEST(CompareWithSortDescriptors, firstDecidingDescriptor)
{
    const Value a(ValueDictionary{{"x", 1}, {"y", 2}});
    const Value b(ValueDictionary{{"x", 1}, {"y", 1}});
    EXPECT_EQ(platform::compareWithSortDescriptors(a, b, {SortDescriptor("x"), SortDescriptor("y")}), Descending);
    EXPECT_EQ(platform::compareWithSortDescriptors(a, b, {SortDescriptor("x")}), Same);
    EXPECT_EQ(platform::compareWithSortDescriptors(a, b, {}), Same);
}

} // namespace sortdescriptortest
