#include "Varnel/Shared/VarnTestSnapshot.h"

#include "Varnel/Source/VLManagedObject/VLEntityKeyInfo.h"
#include "Varnel/Source/VLManagedObject/VLPhoto.h"

#include "ZRFoundation/ZRDateFormatterInfoDictionaryAdditions.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/Formatter.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/TimeZone.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

using platform::Value;
using platform::ValueDictionary;

// The interface's formatter factory installed before the entity key table is
// first read: a photo's date and size show as text. (The shared table is read
// once per process; ctest runs this test in a process of its own.)
TEST(VLPhotoFormattedDisplay, DateAndSizeShowThroughTheInstalledFactory)
{
    const platform::TimeZone::ScopedSystemOverride utc(*platform::TimeZone::named(QStringLiteral("UTC")));
    const testsupport::TemporaryFolder bundle;
    const ValueDictionary photoKeys{
        {"date",
         Value(ValueDictionary{
             {"localizedName", Value(QStringLiteral("Date"))},
             {"formatter", Value(ValueDictionary{
                               {"class", Value(QStringLiteral("DateFormatter"))},
                               {"properties", Value(ValueDictionary{{"formatterBehavior", Value(1000)},
                                                                    {"format", Value(QStringLiteral("%Y-%m-%d %H:%M"))}})}})}})},
        {"fileSize",
         Value(ValueDictionary{
             {"localizedName", Value(QStringLiteral("Size"))},
             {"formatter", Value(ValueDictionary{
                               {"class", Value(QStringLiteral("ZRStorageSizeFormatter"))},
                               {"properties", Value(ValueDictionary{{"format", Value(QStringLiteral("#,##0.0;0;#,##0.0"))}})}})}})},
    };
    ASSERT_TRUE(platform::writePropertyListFile(Value(ValueDictionary{{"VLPhoto", Value(photoKeys)}}),
                                                bundle.filePath(QStringLiteral("EntityKeyInfo.plist")),
                                                platform::PropertyListFormat::Xml, nullptr));
    VarnTestSnapshot snapshot;
    VLPhoto* photo = snapshot.insertPhoto(1);
    photo->setDate(platform::Date::fromTimeIntervalSince1970(1272722589.0));
    photo->setFileSizeValue(2500000);
    photo->setRatingValue(3);

    // The key table comes from this bundle (the model from the tests' own).
    platform::Bundle::setMainBundlePath(bundle.path());
    VLEntityKeyInfo::setFormatterFactory(&ZRFormatterFromInfoDictionary);
    EXPECT_EQ(photo->displayStringForKey(QStringLiteral("date")).string(), QStringLiteral("2010-05-01 14:03"));
    EXPECT_EQ(photo->displayStringForKey(QStringLiteral("fileSize")).string(), QStringLiteral("2.5 MB"));
    // A key without a formatter keeps its value.
    EXPECT_EQ(photo->displayStringForKey(QStringLiteral("rating")).toInt64(), 3);

    VLEntityKeyInfo::setFormatterFactory(nullptr);
    platform::Bundle::setMainBundlePath(QString());
}

// The program's own photo key resource names formatter classes that exist.
TEST(VLPhotoFormattedDisplay, PhotoKeyInfoFormattersAreMadeFromTheResource)
{
    VLEntityKeyInfo::setFormatterFactory(&ZRFormatterFromInfoDictionary);
    const std::optional<ValueDictionary> info = VLPhoto::photoKeyInfo();
    VLEntityKeyInfo::setFormatterFactory(nullptr);
    ASSERT_TRUE(info) << "PhotoKeyInfo.plist beside the tests";
    for (const char* key : {"date", "modificationDate", "fileSize"}) {
        const Value formatter = info->at(QString::fromLatin1(key)).value(QStringLiteral("formatter"));
        ASSERT_TRUE(formatter.isObject()) << key;
        EXPECT_TRUE(dynamic_cast<platform::Formatter*>(formatter.object().get())) << key;
    }
    const auto size = std::dynamic_pointer_cast<platform::Formatter>(
        info->at(QStringLiteral("fileSize")).value(QStringLiteral("formatter")).object());
    EXPECT_EQ(size->stringForObjectValue(Value(1500)), QStringLiteral("1.5 KB"));
}
