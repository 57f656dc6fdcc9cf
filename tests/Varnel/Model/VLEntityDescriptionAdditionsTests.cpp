// The model's annotations as the readers, commits and transfers read them:
// entity keys through superentities, property keys from the property alone,
// and the user-info matches that choose what a photo transfer copies.

#include "Varnel/Model/VLManagedObjectTestSupport.h"

#include "Platform/ObjectStore/AttributeDescription.h"
#include "Platform/ObjectStore/RelationshipDescription.h"
#include "Varnel/Source/Model/VLEntityDescriptionAdditions.h"

#include <gtest/gtest.h>

namespace vlentitydescriptiontest {

template <class Description>
QStringList namesOf(const std::vector<const Description*>& properties)
{
    QStringList names;
    for (const Description* property : properties)
        names.append(property->name());
    return names;
}

QStringList sorted(const QSet<QString>& keys)
{
    QStringList list(keys.begin(), keys.end());
    list.sort();
    return list;
}

} // namespace vlentitydescriptiontest

TEST(VLEntityDescriptionAdditions, EntityKeysComeFromTheNearestEntityThatHasThem)
{
    using vlmodeltest::entity;
    struct Row {
        const char* entity;
        const char* key;
        const char* expected;  // null: none
        const char* why;
    };
    const Row rows[] = {
        {"TestItem", "sqlTableName", "SqItem", "own value"},
        {"TestAlbum", "sqlTableName", "SqAlbum", "own value wins over the superentity's"},
        {"TestKeyword", "sqlTableName", "SqItem", "inherited"},
        {"TestAlbum", "rkTableName", "RKItem", "inherited"},
        {"TestKeyword", "identifierKey", "name", "own value wins over the superentity's"},
        {"TestAlbum", "identifierKey", "id", "inherited"},
        {"TestTag", "sqlTableName", nullptr, "no entity up the chain has it"},
    };
    for (const Row& row : rows) {
        const QString key = QString::fromLatin1(row.key);
        QString found;
        if (key == u"sqlTableName")
            found = sqlTableName(entity(QString::fromLatin1(row.entity)));
        else if (key == u"rkTableName")
            found = rkTableName(entity(QString::fromLatin1(row.entity)));
        else
            found = entity(QString::fromLatin1(row.entity)).userInfoObjectForKey(key).toString();
        if (row.expected)
            EXPECT_EQ(found, QString::fromLatin1(row.expected)) << row.entity << "." << row.key << ": " << row.why;
        else
            EXPECT_TRUE(found.isEmpty()) << row.entity << "." << row.key << ": " << row.why;
    }
}

TEST(VLEntityDescriptionAdditions, PropertyKeysComeFromThePropertyAlone)
{
    using vlmodeltest::entity;
    const platform::EntityDescription& album = entity(QStringLiteral("TestAlbum"));
    const platform::EntityDescription& item = entity(QStringLiteral("TestItem"));
    // An inherited property carries the user info the superentity gave it.
    EXPECT_EQ(sqlColumnNameForKey(album, QStringLiteral("id")), u"primaryKey");
    EXPECT_EQ(sqlValueTransformerNameForKey(album, QStringLiteral("id")), u"TestIDTransformer");
    EXPECT_EQ(rkColumnNameForKey(album, QStringLiteral("id")), u"modelId");
    EXPECT_EQ(XMLKeyForKey(album, QStringLiteral("id")), u"ItemID");
    EXPECT_EQ(XMLValueTransformerNameForKey(album, QStringLiteral("id")), u"TestXMLTransformer");
    EXPECT_EQ(sqlColumnNameForKey(album, QStringLiteral("guid")), u"uuid");
    // A property without the key, one the entity lacks, and one that no entity has.
    EXPECT_TRUE(rkValueTransformerNameForKey(album, QStringLiteral("id")).isNull());
    EXPECT_TRUE(sqlColumnNameForKey(item, QStringLiteral("guid")).isNull());
    EXPECT_TRUE(sqlColumnNameForKey(album, QStringLiteral("nothing")).isNull());
}

TEST(VLEntityDescriptionAdditions, UserInfoMatchesTellAbsentKeysFromValues)
{
    using vlentitydescriptiontest::namesOf;
    const platform::EntityDescription& album = vlmodeltest::entity(QStringLiteral("TestAlbum"));
    const QString dontCopy = QStringLiteral("photoTransferDontCopy");
    // None matches the attributes without the key ("NO" is a value, so name is out).
    EXPECT_EQ(namesOf(attributesMatchingUserInfoValue(album, platform::Value(), dontCopy)),
              QStringList({"comment", "id", "rating"}));
    EXPECT_EQ(namesOf(attributesMatchingUserInfoValue(album, platform::Value("YES"), dontCopy)),
              QStringList({"guid"}));
    EXPECT_EQ(namesOf(attributesMatchingUserInfoValue(album, platform::Value(), QStringLiteral("skipWhenComparing"))),
              QStringList({"guid", "id", "name", "rating"}));
    // Only the string "YES" counts: not "yes", not the number 1.
    EXPECT_EQ(namesOf(relationshipsMatchingUserInfoValue(album, platform::Value("YES"),
                                                         QStringLiteral("photoTransferDeepCopy"))),
              QStringList({"tags"}));
}

TEST(VLEntityDescriptionAdditions, CopyKeysFollowTheTransferMarkers)
{
    using vlentitydescriptiontest::sorted;
    const platform::EntityDescription& album = vlmodeltest::entity(QStringLiteral("TestAlbum"));
    const platform::EntityDescription& item = vlmodeltest::entity(QStringLiteral("TestItem"));
    EXPECT_EQ(sorted(vl_attributeKeysToBeCopied(album)), QStringList({"comment", "id", "rating"}));
    EXPECT_EQ(sorted(vl_attributeKeysToBeCopied(item)), QStringList({"comment", "id", "rating"}));
    EXPECT_EQ(sorted(vl_relationshipKeysToBeCopied(album)), QStringList({"tags"}));
    // Asked again (now from the cache), and in a copy of the model, which keeps its own.
    EXPECT_EQ(sorted(vl_attributeKeysToBeCopied(album)), QStringList({"comment", "id", "rating"}));
    const auto copy = vlmodeltest::model()->copy();
    EXPECT_EQ(sorted(vl_relationshipKeysToBeCopied(*copy->entityForName(QStringLiteral("TestAlbum")))),
              QStringList({"tags"}));
    EXPECT_TRUE(vl_relationshipKeysToBeCopied(vlmodeltest::entity(QStringLiteral("TestTag"))).isEmpty());
}
