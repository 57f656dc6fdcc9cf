// Place boundaries as keyed archives of one oval: what is written reads back
// the same, and anything else is refused whole.

#include "Platform/Foundation/KeyedArchiver.h"
#include "Platform/Foundation/KeyedUnarchiver.h"
#include "Platform/Foundation/OvalPath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using platform::OvalPath;
using platform::Value;
using platform::ValueArray;
using platform::ValueDictionary;

TEST(OvalPathTest, BoundariesReadBackAsWritten)
{
    const struct {
        const char* why;
        double x, y, width, height;
    } rows[] = {
        {"a circle of 0.04 degrees", 2.25 - 0.02, 48.5 - 0.02, 0.04, 0.04},
        {"radius 0: an empty oval at the centre", -122.5, 37.75, 0, 0},
        {"negative coordinates, float-narrowed", static_cast<float>(-0.1), static_cast<float>(-45.3),
         static_cast<float>(0.2), static_cast<float>(0.2)},
    };
    for (const auto& spec : rows) {
        const struct {
            const char* why;
            OvalPath oval;
        } row{spec.why, OvalPath(spec.x, spec.y, spec.width, spec.height)};
        platform::ErrorPtr error;
        const QByteArray data = OvalPath::boundaryData(row.oval, &error);
        ASSERT_FALSE(data.isEmpty()) << row.why;
        const auto read = OvalPath::fromBoundaryData(data, &error);
        ASSERT_TRUE(read) << row.why << ": " << error->localizedDescription().toStdString();
        EXPECT_EQ(*read, row.oval) << row.why;
        EXPECT_EQ(read->isEmpty(), row.oval.width() == 0) << row.why;
    }
}

TEST(OvalPathTest, TheArchiveIsAnArrayHoldingOneOvalOfDocumentedKeys)
{
    platform::ErrorPtr error;
    const QByteArray data = OvalPath::boundaryData(OvalPath(1, 2, 3, 4), &error);
    platform::KeyedUnarchiver unarchiver(data);
    unarchiver.setClass(QStringLiteral("OvalPath"), OvalPath::staticClass());
    const Value root = unarchiver.decodeRootObject(&error);
    ASSERT_TRUE(root.isArray());
    ASSERT_EQ(root.array().size(), 1u);
    const auto oval = root.array().front().objectAs<OvalPath>();
    ASSERT_TRUE(oval);
    EXPECT_EQ(oval->x(), 1);
    EXPECT_EQ(oval->y(), 2);
    EXPECT_EQ(oval->width(), 3);
    EXPECT_EQ(oval->height(), 4);
    // The class name and keys stand in the archive as documented.
    for (const char* text : {"OvalPath", "NSArray", "width", "height"})
        EXPECT_TRUE(data.contains(text)) << text;
}

TEST(OvalPathTest, OtherArchivesAreRefused)
{
    platform::ErrorPtr error;
    const auto archive = [&](const Value& root) { return platform::KeyedArchiver::archivedData(root, &error); };
    const struct {
        const char* why;
        QByteArray data;
    } rows[] = {
        {"not an archive", QByteArray("oval")},
        {"empty data", QByteArray()},
        {"an array of two ovals",
         archive(Value(ValueArray{Value(std::make_shared<OvalPath>(0, 0, 1, 1)),
                                  Value(std::make_shared<OvalPath>(0, 0, 1, 1))}))},
        {"an empty array", archive(Value(ValueArray{}))},
        {"an oval not inside an array", archive(Value(std::make_shared<OvalPath>(0, 0, 1, 1)))},
        {"an array holding text", archive(Value(ValueArray{Value(QStringLiteral("oval"))}))},
        {"an array holding a dictionary", archive(Value(ValueArray{Value(ValueDictionary{})}))},
        {"an oval of infinite width",
         archive(Value(ValueArray{Value(std::make_shared<OvalPath>(0, 0, std::numeric_limits<double>::infinity(), 1))}))},
        {"an oval of negative height", archive(Value(ValueArray{Value(std::make_shared<OvalPath>(0, 0, 1, -1))}))},
    };
    for (const auto& row : rows) {
        platform::ErrorPtr readError;
        EXPECT_FALSE(OvalPath::fromBoundaryData(row.data, &readError)) << row.why;
        EXPECT_TRUE(readError) << row.why;
    }
}
