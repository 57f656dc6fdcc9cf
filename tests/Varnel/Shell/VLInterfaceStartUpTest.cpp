#include "Varnel/Shared/VarnTestSnapshot.h"

#include "Varnel/Source/Shell/VLInterfaceStartUp.h"
#include "Varnel/Source/VLManagedObject/VLPhoto.h"

#include "ZRAppKit/ZRTableColumnInfoDictionaryAdditions.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/Formatter.h"
#include "Platform/Foundation/TimeZone.h"
#include "Platform/Foundation/ValueTransformer.h"

#include <gtest/gtest.h>

// The start-up installs the formatter factory before the photo key table is
// first read, so the formatters of the program's own PhotoKeyInfo.plist are
// made and show dates and sizes as text. (The table is read once per process; ctest runs each test in a
// process of its own.)
TEST(VLInterfaceStartUpTest, PhotosShowDatesAndSizesAsTextOnceTheInterfaceHasStarted)
{
    const platform::TimeZone::ScopedSystemOverride utc(*platform::TimeZone::named(QStringLiteral("UTC")));
    VLInterfaceStartUp();
    VarnTestSnapshot snapshot;
    VLPhoto* photo = snapshot.insertPhoto(1);
    photo->setDate(platform::Date::fromTimeIntervalSince1970(1272722589.0));  // 2010-05-01 14:03:09 UTC
    photo->setFileSizeValue(2500000);

    // The photo list's keys, from the program's PhotoKeyInfo.plist.
    const std::optional<platform::ValueDictionary> keys = VLPhoto::photoKeyInfo();
    ASSERT_TRUE(keys);
    const auto formatterOf = [&keys](const char* key) {
        return std::dynamic_pointer_cast<platform::Formatter>(
            keys->at(QString::fromLatin1(key)).value(QStringLiteral("formatter")).object());
    };
    ASSERT_TRUE(formatterOf("date") && formatterOf("fileSize"));
    const QString date = formatterOf("date")->stringForObjectValue(photo->valueForKey(QStringLiteral("date")));
    EXPECT_TRUE(date.contains(QStringLiteral("2010")) && date.contains(QStringLiteral("2:03:09"))) << date.toStdString();
    EXPECT_EQ(formatterOf("fileSize")->stringForObjectValue(photo->valueForKey(QStringLiteral("fileSize"))),
              QStringLiteral("2.5 MB"));

    // The model's transformers are there for the forms, and the column titles beside the program.
    EXPECT_TRUE(platform::ValueTransformer::valueTransformerForName(QStringLiteral("ZRUnarchiveFromData")));
    const auto bundle = platform::Bundle::main();
    ASSERT_TRUE(bundle);
    EXPECT_FALSE(bundle->pathForResource(QString::fromLatin1(ZRColumnsStringsTable), QStringLiteral("strings")).isEmpty());
}
