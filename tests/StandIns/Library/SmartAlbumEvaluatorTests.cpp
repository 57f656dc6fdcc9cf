// The stand-in's own smart-album evaluator: one table of conditions, each in
// iPhoto 8's archived form (the fixtures' typed streams) and in iPhoto 9's
// query form (the fixtures' keyed archives), against a few photos; unknown
// conditions and archives that do not decode list no photos.

#include "StandIns/Library/IPhoto8Schema.h"
#include "StandIns/Library/SmartAlbumEvaluator.h"

#include "tests/fixtures/LibraryDescription.h"
#include "tests/fixtures/KeyedArchiveWriter.h"
#include "tests/fixtures/SmartConditionsWriter.h"

#include "Platform/Foundation/TimeZone.h"

#include <gtest/gtest.h>

using fixtures::ArchivedValue;
using standin::Id;
using standin::SmartPhoto;
using standin::SmartQuery;

namespace {

double seconds(int year, int month, int day)
{
    return fixtures::utcDate(year, month, day).timeIntervalSinceReferenceDate();
}

std::vector<SmartPhoto> samplePhotos()
{
    return {
        {.id = 1, .name = QStringLiteral("Beach day"), .comment = QStringLiteral("Sunset"), .filename = QStringLiteral("IMG_1.JPG"),
         .rating = 5, .date = seconds(2012, 7, 1), .flagged = true, .keywords = {QStringLiteral("Sea"), QStringLiteral("Family")}},
        {.id = 2, .name = QStringLiteral("Caf\u00e9 au lait"), .comment = QString(), .filename = QStringLiteral("IMG_2.JPG"),
         .rating = 2, .date = seconds(2012, 12, 24), .hidden = true, .keywords = {QStringLiteral("Ski")}},
        {.id = 3, .name = QStringLiteral("harbour"), .comment = QStringLiteral("Boats at dusk"), .filename = QStringLiteral("DSC_3.jpg"),
         .rating = 0, .date = seconds(2013, 3, 1)},
    };
}

platform::ValueDictionary iPhoto8(int type, int operation, std::vector<std::pair<const char*, platform::Value>> arguments)
{
    platform::ValueDictionary condition{{QStringLiteral("Type"), platform::Value(type)},
                                        {QStringLiteral("Operation"), platform::Value(operation)}};
    for (auto& [key, value] : arguments)
        condition[QLatin1String(key)] = value;
    return condition;
}

ArchivedValue iPhoto9(int type, int qualifier, ArchivedValue first, std::optional<ArchivedValue> second = std::nullopt,
                      const QString& propertyKey = QString())
{
    std::vector<std::pair<QString, ArchivedValue>> entries{
        {QStringLiteral("queryIsEnabled"), ArchivedValue::fromBool(true)},
        {QStringLiteral("queryClassName"), ArchivedValue::fromString(QStringLiteral("RKSingleItemQuery"))},
        {QStringLiteral("queryType"), ArchivedValue::fromInteger(type)},
        {QStringLiteral("queryQualifier"), ArchivedValue::fromInteger(qualifier)},
        {QStringLiteral("queryFirstValue"), first}};
    if (second)
        entries.emplace_back(QStringLiteral("querySecondValue"), *second);
    if (!propertyKey.isEmpty())
        entries.emplace_back(QStringLiteral("queryPropertyKey"), ArchivedValue::fromString(propertyKey));
    return ArchivedValue::dictionary(std::move(entries));
}

struct Row
{
    const char* what;
    std::vector<platform::ValueDictionary> iPhoto8Conditions;
    std::vector<ArchivedValue> iPhoto9Subqueries;
    bool matchAll;
    std::vector<Id> expected;
};

} // namespace

TEST(SmartAlbumEvaluator, conditionsListTheSamePhotosInBothEncodings)
{
    platform::TimeZone::setSystemOverride(*platform::TimeZone::named(QStringLiteral("Europe/Amsterdam")));
    const auto text = [](const char* value) { return platform::Value(QString::fromUtf8(value)); };
    const auto days = [](int year, int month, int day) {
        return platform::Value(standin::iPhoto8DateValue(fixtures::utcDate(year, month, day)));
    };
    const std::vector<Row> rows = {
        {"keyword is sea, any case", {iPhoto8(5, 1, {{"Arg1", text("sea")}})},
         {iPhoto9(5, 1, ArchivedValue::fromString(QStringLiteral("sea")))}, true, {1}},
        {"keyword is not Sea", {iPhoto8(5, 0, {{"Arg1", text("Sea")}})},
         {iPhoto9(5, 2, ArchivedValue::fromString(QStringLiteral("Sea")))}, true, {2, 3}},
        {"name contains cafe, without accents", {iPhoto8(2, 6, {{"Arg1", text("CAFE")}})},
         {iPhoto9(2, 3, ArchivedValue::fromString(QStringLiteral("CAFE")))}, true, {2}},
        {"name begins with har", {iPhoto8(2, 9, {{"Arg1", text("Har")}})},
         {iPhoto9(2, 5, ArchivedValue::fromString(QStringLiteral("Har")))}, true, {3}},
        {"comment does not contain sun", {iPhoto8(3, 7, {{"Arg1", text("sun")}})},
         {iPhoto9(3, 4, ArchivedValue::fromString(QStringLiteral("sun")))}, true, {2, 3}},
        {"any text contains ski", {iPhoto8(1, 6, {{"Arg1", text("ski")}})},
         {iPhoto9(1, 3, ArchivedValue::fromString(QStringLiteral("ski")))}, true, {2}},
        {"rating at least 2", {iPhoto8(6, 5, {{"IntArg1", platform::Value(2)}})},
         {iPhoto9(6, 10, ArchivedValue::fromInteger(2))}, true, {1, 2}},
        {"rating below 2", {iPhoto8(6, 2, {{"IntArg1", platform::Value(2)}})},
         {iPhoto9(6, 7, ArchivedValue::fromInteger(2))}, true, {3}},
        {"date in the second half of 2012, ends included",
         {iPhoto8(9, 6, {{"Arg1", days(2012, 7, 1)}, {"Arg2", days(2012, 12, 24)}})},
         {iPhoto9(9, 11, ArchivedValue::fromReal(seconds(2012, 7, 1)), ArchivedValue::fromReal(seconds(2012, 12, 24)))}, true, {1, 2}},
        {"flagged", {iPhoto8(17, 1, {{"IntArg1", platform::Value(4)}})},
         {iPhoto9(12, 1, ArchivedValue::fromBool(true), std::nullopt, QStringLiteral("isFlagged"))}, true, {1}},
        {"hidden", {iPhoto8(17, 1, {{"IntArg1", platform::Value(1)}})},
         {iPhoto9(12, 1, ArchivedValue::fromBool(true), std::nullopt, QStringLiteral("isHidden"))}, true, {2}},
        {"rating 5 or hidden, any",
         {iPhoto8(6, 1, {{"IntArg1", platform::Value(5)}}), iPhoto8(17, 1, {{"IntArg1", platform::Value(1)}})},
         {iPhoto9(6, 1, ArchivedValue::fromInteger(5)), iPhoto9(12, 1, ArchivedValue::fromBool(true), std::nullopt, QStringLiteral("isHidden"))},
         false, {1, 2}},
        {"rating at least 2 and keyword Ski, all",
         {iPhoto8(6, 5, {{"IntArg1", platform::Value(2)}}), iPhoto8(5, 1, {{"Arg1", text("Ski")}})},
         {iPhoto9(6, 10, ArchivedValue::fromInteger(2)), iPhoto9(5, 1, ArchivedValue::fromString(QStringLiteral("Ski")))},
         true, {2}},
        // Conditions the stand-in does not know list nothing, whatever the others say.
        {"an album condition among known ones",
         {iPhoto8(6, 5, {{"IntArg1", platform::Value(0)}}), iPhoto8(0, 1, {{"IntArg1", platform::Value(7)}})},
         {iPhoto9(6, 10, ArchivedValue::fromInteger(0)), iPhoto9(13, 1, ArchivedValue::fromInteger(7))}, false, {}},
        {"an operation past 9", {iPhoto8(2, 12, {{"Arg1", text("x")}})}, {iPhoto9(2, 99, ArchivedValue::fromString(QStringLiteral("x")))}, true, {}},
    };
    const std::vector<SmartPhoto> photos = samplePhotos();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        QString problem;
        const auto fromIPhoto8 = SmartQuery::fromIPhoto8Conditions(fixtures::archivedSmartConditions(row.iPhoto8Conditions),
                                                                   row.matchAll, &problem);
        EXPECT_EQ(fromIPhoto8 ? fromIPhoto8->matchingPhotos(photos) : std::vector<Id>{}, row.expected) << problem.toStdString();
        problem.clear();
        const auto fromIPhoto9 = SmartQuery::fromIPhoto9Query(
            fixtures::keyedArchive(fixtures::smartAlbumQuery(true, row.matchAll ? 1 : 0, row.iPhoto9Subqueries)), &problem);
        EXPECT_EQ(fromIPhoto9 ? fromIPhoto9->matchingPhotos(photos) : std::vector<Id>{}, row.expected) << problem.toStdString();
    }
    platform::TimeZone::resetSystemOverride();
}

// Archives from elsewhere: bytes that are no archive, an archive whose
// classes are not conditions, and a disabled query list nothing, and never crash.
TEST(SmartAlbumEvaluator, archivesThatDoNotDecodeListNothing)
{
    const std::vector<SmartPhoto> photos = samplePhotos();
    QString problem;
    EXPECT_FALSE(SmartQuery::fromIPhoto8Conditions(QByteArray("not a typed stream at all"), true, &problem));
    EXPECT_FALSE(problem.isEmpty());
    EXPECT_FALSE(SmartQuery::fromIPhoto8Conditions(QByteArray(), true, &problem));
    EXPECT_FALSE(SmartQuery::fromIPhoto9Query(QByteArray("bplist00garbage"), &problem));
    // A row-id list is no condition the stand-in makes.
    EXPECT_FALSE(SmartQuery::fromIPhoto9Query(fixtures::keyedArchive(fixtures::smartAlbumQuery(
                                                  true, 1, {ArchivedValue::ridList(QByteArray(8, '\1'))})),
                                              &problem));
    const auto disabled = SmartQuery::fromIPhoto9Query(
        fixtures::keyedArchive(fixtures::smartAlbumQuery(false, 1, {iPhoto9(6, 10, ArchivedValue::fromInteger(0))})), &problem);
    ASSERT_TRUE(disabled);
    EXPECT_EQ(disabled->matchingPhotos(photos), std::vector<Id>{});
}
