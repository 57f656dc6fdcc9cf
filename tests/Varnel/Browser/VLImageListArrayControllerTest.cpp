// The photo list's arrangement over plain dictionaries (key-value coding
// reaches into them as into photos): the sort's number path and its general
// path must order alike, a missing value sorts first (last when descending),
// ties keep their order, and the manual key keeps or reverses the given
// order after the filter.

#include "Varnel/Source/Browser/Panes/VLImageListArrayController.h"

#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/PredicateParser.h"
#include "Platform/Foundation/SortDescriptor.h"

#include <gtest/gtest.h>

namespace vlimagelistarraycontrollertest {

// {"n": name, "k": the key under test (none when absent)}.
platform::Value row(const char* name, const platform::Value& key)
{
    platform::ValueDictionary d{{QStringLiteral("n"), platform::Value(QString::fromLatin1(name))}};
    if (key.hasValue())
        d.emplace(QStringLiteral("k"), key);
    return platform::Value(std::move(d));
}

QStringList names(const platform::ValueArray& rows)
{
    QStringList made;
    for (const platform::Value& r : rows)
        made << r.value(QStringLiteral("n")).toString();
    return made;
}

TEST(VLImageListArrayControllerTest, SortsNumbersDatesAndOtherValuesAlike)
{
    using V = platform::Value;
    const auto date = [](double seconds) { return V(platform::Date(seconds)); };
    struct Case {
        const char* scenario;
        platform::ValueArray rows;
        const char* selector;
        QStringList ascending;   // by "k", then the given order
        QStringList descending;
    } cases[] = {
        {"integers, one missing, a tie",
         {row("a", V(3)), row("b", V()), row("c", V(-2)), row("d", V(3)), row("e", V(10))},
         "varnStandardCompare:", {"b", "c", "a", "d", "e"}, {"e", "a", "d", "c", "b"}},
        {"booleans and integers under compare:",
         {row("a", V(true)), row("b", V(0)), row("c", V(false))},
         "compare:", {"b", "c", "a"}, {"a", "b", "c"}},
        {"dates, one null",
         {row("a", date(20)), row("b", V(platform::Value::null())), row("c", date(-5)), row("d", date(20))},
         "varnStandardCompare:", {"b", "c", "a", "d"}, {"a", "d", "c", "b"}},
        {"integers and a real: the general path",
         {row("a", V(2)), row("b", V(1.5)), row("c", V(1))},
         "compare:", {"c", "b", "a"}, {"a", "b", "c"}},
        {"strings in the standard order, numbers by value",
         {row("a", V(QStringLiteral("IMG 10"))), row("b", V(QStringLiteral("IMG 9"))), row("c", V())},
         "localizedStandardCompare:", {"c", "b", "a"}, {"a", "b", "c"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scenario);
        const QString selector = QString::fromLatin1(c.selector);
        EXPECT_EQ(names(VLImageListArrayController::sortedObjects(
                      c.rows, {platform::SortDescriptor(QStringLiteral("k"), true, selector)})),
                  c.ascending);
        EXPECT_EQ(names(VLImageListArrayController::sortedObjects(
                      c.rows, {platform::SortDescriptor(QStringLiteral("k"), false, selector)})),
                  c.descending);
    }
}

TEST(VLImageListArrayControllerTest, TheManualKeyKeepsTheFilteredOrderAndOnlyCountsFirst)
{
    using V = platform::Value;
    VLImageListArrayController controller;
    controller.setContent({row("c", V(1)), row("a", V(5)), row("b", V(3)), row("d", V(4))});
    const platform::SortDescriptor manual(QStringLiteral("VLContentManualSortKey"));
    controller.setFilterPredicate(platform::predicateWithFormat(QStringLiteral("k >= 3")));
    controller.setSortDescriptors({manual, platform::SortDescriptor(QStringLiteral("n"))});
    EXPECT_EQ(names(controller.arrangedObjects()), QStringList({"a", "b", "d"}));
    controller.setSortDescriptors({manual.reversedSortDescriptor()});
    EXPECT_EQ(names(controller.arrangedObjects()), QStringList({"d", "b", "a"}));
    // Anywhere but first the manual key is dropped.
    controller.setSortDescriptors({platform::SortDescriptor(QStringLiteral("k")), manual});
    ASSERT_EQ(controller.sortDescriptors().size(), 1u);
    EXPECT_EQ(names(controller.arrangedObjects()), QStringList({"b", "d", "a"}));
    // A key no row has, and a filter on it: no failure, no match.
    controller.setSortDescriptors({platform::SortDescriptor(QStringLiteral("missing"))});
    EXPECT_EQ(names(controller.arrangedObjects()), QStringList({"a", "b", "d"}));
    controller.setFilterPredicate(platform::predicateWithFormat(QStringLiteral("missing.deeper == 1")));
    EXPECT_TRUE(controller.arrangedObjects().empty());
}

} // namespace vlimagelistarraycontrollertest
