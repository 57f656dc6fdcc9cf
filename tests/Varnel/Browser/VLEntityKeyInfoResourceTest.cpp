// The program's key tables as the panes read them after the interface's
// start-up: every key path the grid, the list and the inspectors show has a
// label, every one that is not text a formatter of the right kind, and the
// photo list's own table agrees with the photo entry. (The tables are read
// once per process; ctest runs each test in a process of its own.)

#include "Varnel/Source/Browser/VLBrowserClasses.h"
#include "Varnel/Source/Shell/VLInterfaceStartUp.h"
#include "Varnel/Source/VLManagedObject/VLEntityKeyInfo.h"
#include "Varnel/Source/VLManagedObject/VLPhoto.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/Formatter.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/TimeZone.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace vlentitykeyinforesourcetest {

struct KeyRow {
    const char* className;
    const char* keyPath;
    // Expected formatter class; null for text shown as it is.
    const char* formatterClass;
};

constexpr const char* Date = "DateFormatter";
constexpr const char* Size = "ZRStorageSizeFormatter";
constexpr const char* Number = "NumberFormatter";
constexpr const char* Rating = "VLRatingFormatter";

const KeyRow keyRows[] = {
    {"VLPhoto", "id", Number},
    {"VLPhoto", "name", nullptr},
    {"VLPhoto", "displayName", nullptr},
    {"VLPhoto", "rating", Rating},
    {"VLPhoto", "date", Date},
    {"VLPhoto", "fileSize", Size},
    {"VLPhoto", "totalSize", Size},
    {"VLPhoto", "comment", nullptr},
    {"VLPhoto", "keywordsString", nullptr},
    {"VLPhoto", "facesString", nullptr},
    {"VLPhoto", "placeName", nullptr},
    {"VLPhoto", "eventName", nullptr},
    {"VLPhoto", "localizedKindString", nullptr},
    {"VLPhoto", "libraryName", nullptr},
    {"VLPhoto", "image.path", nullptr},
    {"VLPhoto", "originalImage.path", nullptr},
    {"VLAlbum", "id", Number},
    {"VLAlbum", "name", nullptr},
    {"VLAlbum", "comment", nullptr},
    {"VLAlbum", "visiblePhotoCount", Number},
    {"VLAlbum", "totalSize", Size},
    {"VLEvent", "id", Number},
    {"VLEvent", "name", nullptr},
    {"VLEvent", "displayName", nullptr},
    {"VLEvent", "date", Date},
    {"VLEvent", "comment", nullptr},
    {"VLEvent", "placeName", nullptr},
    {"VLEvent", "visiblePhotoCount", Number},
    {"VLEvent", "totalSize", Size},
};

} // namespace vlentitykeyinforesourcetest

TEST(VLEntityKeyInfoResource, EveryShownKeyHasALabelAndEveryNonTextKeyItsFormatter)
{
    using namespace vlentitykeyinforesourcetest;
    const platform::TimeZone::ScopedSystemOverride utc(*platform::TimeZone::named(QStringLiteral("UTC")));
    VLInterfaceStartUp();
    VLRegisterBrowserClasses();
    const VLEntityKeyInfo& info = VLEntityKeyInfo::shared();

    for (const KeyRow& row : keyRows) {
        SCOPED_TRACE(std::string(row.className) + " " + row.keyPath);
        const QString className = QString::fromLatin1(row.className);
        const QString keyPath = QString::fromLatin1(row.keyPath);
        EXPECT_FALSE(info.localizedNameForKey(className, keyPath).isEmpty());
        const auto formatter = info.formatterForKey(className, keyPath);
        if (row.formatterClass) {
            ASSERT_TRUE(formatter) << "the resource's formatter was not made";
            EXPECT_EQ(formatter->className(), QString::fromLatin1(row.formatterClass));
        } else {
            EXPECT_FALSE(formatter);
        }
    }

    // What the formatters show: a row of marks, medium date with short time,
    // sizes with units, counts grouped.
    const auto show = [&info](const char* className, const char* key, const platform::Value& value) {
        return info.formatterForKey(QString::fromLatin1(className), QString::fromLatin1(key))->stringForObjectValue(value);
    };
    EXPECT_EQ(show("VLPhoto", "rating", platform::Value(3)), QString::fromUtf8("\u2605\u2605\u2605 \u0387 \u0387"));
    const QString date = show("VLEvent", "date", platform::Value(platform::Date::fromTimeIntervalSince1970(1272722589.0)));
    EXPECT_TRUE(date.contains(QStringLiteral("2010")) && date.contains(QStringLiteral("2:03"))) << date.toStdString();
    EXPECT_FALSE(date.contains(QStringLiteral("2:03:09"))) << "short time, no seconds: " << date.toStdString();
    EXPECT_EQ(show("VLAlbum", "totalSize", platform::Value(std::int64_t(2500000))), QStringLiteral("2.5 MB"));
    EXPECT_EQ(show("VLEvent", "visiblePhotoCount", platform::Value(std::int64_t(12345))), QStringLiteral("12,345"));
    EXPECT_EQ(show("VLPhoto", "id", platform::Value(std::int64_t(12345))), QStringLiteral("12345"));
}

TEST(VLEntityKeyInfoResource, PhotoListTableAgreesWithThePhotoEntryAndMakesEveryFormatter)
{
    VLInterfaceStartUp();
    VLRegisterBrowserClasses();
    const auto bundle = platform::Bundle::main();
    ASSERT_TRUE(bundle);
    const platform::Value raw = platform::readPropertyListFile(
        bundle->pathForResource(QStringLiteral("PhotoKeyInfo"), QStringLiteral("plist")), nullptr, nullptr);
    ASSERT_TRUE(raw.isDictionary()) << "PhotoKeyInfo.plist beside the tests";
    const std::optional<platform::ValueDictionary> made = VLPhoto::photoKeyInfo();
    ASSERT_TRUE(made);

    const VLEntityKeyInfo& info = VLEntityKeyInfo::shared();
    const QString photo = QStringLiteral("VLPhoto");
    for (const auto& [key, entry] : raw.dictionary()) {
        SCOPED_TRACE(key.toStdString());
        // Every formatter the resource describes is made.
        if (entry.contains(QStringLiteral("formatter"))) {
            EXPECT_TRUE(made->at(key).value(QStringLiteral("formatter")).objectAs<platform::Formatter>());
        }
        // Keys the photo entry also shows carry the same label and the same kind of formatter.
        if (!info.entityKeyInfo(photo).contains(key))
            continue;
        EXPECT_EQ(entry.value(QStringLiteral("localizedName")).string(), info.localizedNameForKey(photo, key));
        const auto listFormatter = made->at(key).value(QStringLiteral("formatter")).objectAs<platform::Formatter>();
        const auto entityFormatter = info.formatterForKey(photo, key);
        EXPECT_EQ(bool(listFormatter), bool(entityFormatter));
        if (listFormatter && entityFormatter) {
            EXPECT_EQ(listFormatter->className(), entityFormatter->className());
        }
    }
}

// The grid's subtitle choices: the library's name among them (the panes of
// several libraries show it), each a photo key with a label.
TEST(VLEntityKeyInfoResource, GridSubtitlesOfferTheLibraryNameAndOnlyLabelledPhotoKeys)
{
    const auto bundle = platform::Bundle::main();
    ASSERT_TRUE(bundle);
    const platform::Value settings = platform::readPropertyListFile(
        bundle->pathForResource(QStringLiteral("GridViewSettings"), QStringLiteral("plist")), nullptr, nullptr);
    const platform::Value subtitles = settings.value(QStringLiteral("subtitles"));
    ASSERT_TRUE(subtitles.isArray()) << "GridViewSettings.plist beside the tests";
    EXPECT_TRUE(std::count(subtitles.array().begin(), subtitles.array().end(), platform::Value(QStringLiteral("libraryName"))));
    for (const platform::Value& key : subtitles.array()) {
        ASSERT_TRUE(key.isString());
        EXPECT_FALSE(VLEntityKeyInfo::shared().localizedNameForKey(QStringLiteral("VLPhoto"), key.string()).isEmpty())
            << key.string().toStdString();
    }
}
