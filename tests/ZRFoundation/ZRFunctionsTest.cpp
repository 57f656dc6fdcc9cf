#include "ZRFoundation/ZRFunctions.h"

#include "ZRFoundation/ZRVersionNumber.h"

#include "Platform/Files/SystemVersion.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/ScopedEnvironment.h"
#include "Platform/Foundation/Value.h"
#include "support/TestSupport.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

using platform::ComparisonResult;
using platform::Range;
using platform::Value;
using platform::ValueDictionary;

TEST(ZRFunctionsTest, FitsASizeCentredInARectangle)
{
    const struct {
        double width, height;
        QRectF rect;
        QRectF fitted;
    } rows[] = {
        {200, 100, {0, 0, 100, 100}, {0, 25, 100, 50}},
        {100, 200, {0, 0, 100, 100}, {25, 0, 50, 100}},
        {50, 50, {10, 20, 200, 100}, {60, 20, 100, 100}},
        {400, 100, {0, 0, 40, 20}, {0, 5, 40, 10}},
    };
    for (const auto& row : rows)
        EXPECT_EQ(ZRRectByFittingSizeInRect(row.width, row.height, row.rect), row.fitted)
            << row.width << "x" << row.height;

    // The proportions differ in double precision but not in single: the size
    // counts as no taller than the rectangle, so the width is kept.
    const QRectF almost = ZRRectByFittingSizeInRect(3, 1, QRectF(0, 0, 3, 1 - 1e-12));
    EXPECT_EQ(almost.width(), 3);
    EXPECT_DOUBLE_EQ(almost.height(), 3 * static_cast<double>(1.0f / 3.0f));
}

TEST(ZRFunctionsTest, RectangleCentre)
{
    EXPECT_EQ(ZRRectCenter(QRectF(10, 20, 100, 50)), QPointF(60, 45));
    EXPECT_EQ(ZRRectCenter(QRectF(-4, -4, 3, 0)), QPointF(-2.5, -4));
}

TEST(ZRFunctionsTest, RangeContainsRange)
{
    const struct {
        Range outer, inner;
        bool contains;
    } rows[] = {
        {{10, 5}, {12, 3}, true},
        {{10, 5}, {12, 4}, false},
        {{10, 5}, {10, 5}, true},
        {{10, 5}, {9, 2}, false},
        {{10, 5}, {12, 0}, true},   // by its location and the index before it
        {{10, 5}, {10, 0}, false},
        {{10, 0}, {10, 1}, false},
        {{0, 5}, {0, 0}, false},    // the index before 0 wraps around
    };
    for (const auto& row : rows)
        EXPECT_EQ(ZRRangeContainsRange(row.outer, row.inner), row.contains)
            << row.outer.location << "," << row.outer.length << " / " << row.inner.location << ","
            << row.inner.length;
}

TEST(ZRFunctionsTest, ComparesByKeyPath)
{
    const auto person = [](const QString& name, int age) {
        return Value(ValueDictionary{{"name", name}, {"info", Value(ValueDictionary{{"age", age}})}});
    };
    std::vector<Value> people{person("Cleo", 41), person("ann", 7), person("Bo", 19)};

    EXPECT_EQ(ZRCompareByKeyPath(people[0], people[1], "info.age"), ComparisonResult::OrderedDescending);
    EXPECT_EQ(ZRCompareByKeyPath(people[1], people[1], "info.age"), ComparisonResult::OrderedSame);
    std::sort(people.begin(), people.end(), [](const Value& a, const Value& b) {
        return ZRCompareByKeyPath(a, b, "name") == ComparisonResult::OrderedAscending;
    });
    QStringList names;
    for (const Value& p : people)
        names << p.dictionary().at("name").string();
    EXPECT_EQ(names, QStringList({"Bo", "Cleo", "ann"}));  // compare: is by code unit
}

TEST(ZRFunctionsTest, SystemVersionIsReadOnceAsThreeParts)
{
    const auto version = ZRSystemVersionNumber();
    ASSERT_TRUE(version);
    const auto parts = platform::versionParts(platform::systemVersionString());
    EXPECT_EQ(version->digits(), std::vector<std::int32_t>(parts.begin(), parts.end()));

    std::vector<std::shared_ptr<const ZRVersionNumber>> seen(4);
    std::vector<std::thread> threads;
    for (auto& slot : seen)
        threads.emplace_back([&slot] { slot = ZRSystemVersionNumber(); });
    for (auto& thread : threads)
        thread.join();
    for (const auto& other : seen)
        EXPECT_EQ(other, version);
}

TEST(ZRFunctionsTest, ApplicationFoldersFollowTheMainBundle)
{
    testsupport::TemporaryFolder folder;
    ScopedEnvironment environment;
    environment.set("XDG_CACHE_HOME", folder.filePath("cache"));

    const QString app = folder.filePath("Sample.app");
    ASSERT_TRUE(QDir().mkpath(app + "/Contents"));
    ASSERT_TRUE(platform::writePropertyListFile(
        Value(ValueDictionary{{"CFBundleIdentifier", "com.example.Sample"}, {"CFBundleName", "Sample"}}),
        app + "/Contents/Info.plist", platform::PropertyListFormat::Xml, nullptr));
    platform::Bundle::setMainBundlePath(app);
    EXPECT_EQ(ZRApplicationCachesFolderPath(), folder.filePath("cache/com.example.Sample"));
    EXPECT_EQ(ZRApplicationSupportSubpath(), "Application Support/Sample");

    // Without usable values the application's name stands in, never a
    // missing component.
    const QString bare = folder.filePath("Bare.app");
    ASSERT_TRUE(QDir().mkpath(bare + "/Contents"));
    ASSERT_TRUE(platform::writePropertyListFile(Value(ValueDictionary{{"CFBundleIdentifier", "../escape"}}),
                                                bare + "/Contents/Info.plist", platform::PropertyListFormat::Xml,
                                                nullptr));
    platform::Bundle::setMainBundlePath(bare);
    const QString name = QCoreApplication::applicationName();
    EXPECT_EQ(ZRApplicationCachesFolderPath(), folder.filePath("cache/") + name);
    EXPECT_EQ(ZRApplicationSupportSubpath(), "Application Support/" + name);
    platform::Bundle::setMainBundlePath(QString());
}

TEST(ZRFunctionsTest, SearchPathsWithAComponent)
{
    testsupport::TemporaryFolder home;
    ScopedEnvironment environment;
    environment.set("HOME", home.path());
    environment.unset("XDG_DATA_HOME");

    EXPECT_EQ(ZRSearchPathsWithComponent(platform::SearchPathDirectory::ApplicationSupport,
                                         platform::UserDomain | platform::SystemDomain, false, "Varnel"),
              QStringList({"~/.local/share/Varnel", "/usr/share/Varnel"}));
    EXPECT_EQ(ZRSearchPathsWithComponent(platform::SearchPathDirectory::ApplicationSupport, platform::UserDomain, true),
              QStringList({home.path() + "/.local/share"}));
}
