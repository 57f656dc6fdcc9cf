// Keywords: their lower-case names.

#include "Platform/Foundation/KeyValueObserving.h"
#include "Platform/Foundation/Value.h"
#include "Varnel/Source/VLManagedObject/VLKeyword.h"
#include "Varnel/Shared/VarnTestSnapshot.h"

#include <gtest/gtest.h>

TEST(VLKeyword, lowercaseNameFollowsUnicodeNotTheLocale)
{
    VarnTestSnapshot snapshot;
    struct Row {
        const char* name;  // null: no name
        const char* lowercase;
    };
    const Row rows[] = {
        {"Beach", "beach"},
        {"beach", "beach"},
        {"ÉTÉ À Zürich", "été à zürich"},
        {"Roll 12A", "roll 12a"},
        {"", ""},
        {nullptr, nullptr},
    };
    for (const Row& row : rows) {
        auto* keyword = VLKeyword::insertInManagedObjectContext(snapshot.context());
        keyword->setName(row.name ? QString::fromUtf8(row.name) : QString());
        const QString lowercase = keyword->lowercaseName();
        if (row.lowercase) {
            EXPECT_EQ(lowercase, QString::fromUtf8(row.lowercase)) << row.name;
        } else {
            EXPECT_TRUE(lowercase.isNull());
        }
    }

    // Sort descriptors and predicates reach it by key, and hear it change with the name.
    auto* keyword = VLKeyword::insertInManagedObjectContext(snapshot.context());
    keyword->setName(QStringLiteral("Beach"));
    int heard = 0;
    auto token = platform::observe(*keyword, QStringLiteral("lowercaseName"), platform::ObservingOption::New,
                                   [&](platform::Object&, const platform::KeyValueChange& change) {
                                       ++heard;
                                       EXPECT_EQ(change.newValue, platform::Value(QStringLiteral("sea")));
                                   });
    keyword->setName(QStringLiteral("Sea"));
    EXPECT_EQ(heard, 1);
    EXPECT_EQ(keyword->valueForKey(QStringLiteral("lowercaseName")), platform::Value(QStringLiteral("sea")));
}
