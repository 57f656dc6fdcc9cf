// Reading update feeds and checking signatures, without a server.
//
// What is checked: the items and attributes a feed yields (names as
// written, feed order kept, incomplete items passed over), the documents
// refused (too large, not RSS, not well-formed, declaring entities), and the
// signature check's answers for good and bad signatures and keys.

#include "UpdateTestSupport.h"

#include "ZRAppKit/Update/ZRAppcast.h"
#include "ZRAppKit/Update/ZRAppcastItem.h"
#include "ZRAppKit/Update/ZRUpdateError.h"
#include "ZRAppKit/Update/ZRUpdateSignature.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace updatetest {
namespace appcasttests {

TEST(ZRAppcast, readsItemsInFeedOrderWithTheirAttributesAsWritten)
{
    const QByteArray data = feed({
        {QStringLiteral("Varnel 4.1 & more"),
         {{QStringLiteral("url"), QStringLiteral("https://www.example.com/Varnel-4.1.deb")},
          {QStringLiteral("length"), QStringLiteral("1234")},
          {QStringLiteral("varn:version"), QStringLiteral("410")},
          {QStringLiteral("varn:shortVersionString"), QStringLiteral("4.1")},
          {QStringLiteral("varn:minimumSystemVersion"), QStringLiteral("11")},
          {QStringLiteral("varn:signature"), QStringLiteral("c2lnbmF0dXJl")},
          {QStringLiteral("varn:iPhotoMaxVersion"), QStringLiteral("9.5")},
          {QStringLiteral("varn:iPhotoMessage"), QStringLiteral("iPhoto %V <b>\"new\"</b>")}}},
        {QStringLiteral("Varnel 4.0"),
         {{QStringLiteral("url"), QStringLiteral("https://www.example.com/Varnel-4.0.deb")},
          {QStringLiteral("varn:version"), QStringLiteral("400")}}},
    });
    platform::ErrorPtr error;
    const auto appcast = ZRAppcast::appcastWithData(data, &error);
    ASSERT_TRUE(appcast) << (error ? error->localizedDescription().toStdString() : "");
    ASSERT_EQ(appcast->items().size(), 2u);
    const ZRAppcastItem& newest = *appcast->items()[0];
    EXPECT_EQ(newest.title(), QStringLiteral("Varnel 4.1 & more"));
    EXPECT_EQ(newest.releaseNotesURL(), QUrl(QStringLiteral("https://www.example.com/varnel/notes.html")));
    EXPECT_EQ(newest.fileURL(), QUrl(QStringLiteral("https://www.example.com/Varnel-4.1.deb")));
    EXPECT_EQ(newest.length(), 1234);
    EXPECT_EQ(newest.versionString(), QStringLiteral("410"));
    EXPECT_EQ(newest.displayVersionString(), QStringLiteral("4.1"));
    EXPECT_EQ(newest.minimumSystemVersion(), QStringLiteral("11"));
    EXPECT_EQ(newest.signature(), QStringLiteral("c2lnbmF0dXJl"));
    EXPECT_EQ(newest.attribute(QStringLiteral("varn:iPhotoMaxVersion")), QStringLiteral("9.5"));
    EXPECT_EQ(newest.attribute(QStringLiteral("varn:iPhotoMessage")), QStringLiteral("iPhoto %V <b>\"new\"</b>"));
    EXPECT_TRUE(newest.attribute(QStringLiteral("varn:systemMaxVersion")).isNull());
    const ZRAppcastItem& older = *appcast->items()[1];
    EXPECT_EQ(older.displayVersionString(), QStringLiteral("400"));
    EXPECT_EQ(older.length(), -1);
}

struct FeedRow
{
    const char* name;
    QByteArray data;
    int items;  // -1: refused
    ZRUpdateErrorCode code = ZRUpdateErrorCode::FeedMalformed;
};

QByteArray rss(const QByteArray& items)
{
    return "<?xml version=\"1.0\"?>\n<rss version=\"2.0\" xmlns:varn=\"urn:varn\"><channel>" + items + "</channel></rss>";
}

std::vector<FeedRow> feedRows()
{
    const QByteArray good = "<item><enclosure url=\"https://h/a.deb\" varn:version=\"410\"/></item>";
    QByteArray large = rss(good);
    large.insert(large.indexOf("<channel>"), QByteArray(ZRAppcast::MaximumSize, ' '));
    return {
        {"oneItem", rss(good), 1},
        {"noItems", rss(""), 0},
        {"itemWithoutEnclosurePassedOver", rss("<item><title>x</title></item>" + good), 1},
        {"enclosureWithoutUrlPassedOver", rss("<item><enclosure varn:version=\"410\"/></item>" + good), 1},
        {"enclosureWithoutVersionPassedOver", rss("<item><enclosure url=\"https://h/a.deb\"/></item>" + good), 1},
        {"versionInAnotherNamespaceIsNoVersion",
         rss("<item><enclosure xmlns:other=\"urn:other\" url=\"https://h/a.deb\" other:version=\"410\"/></item>"), 0},
        {"plainDoctypeAccepted", "<?xml version=\"1.0\"?><!DOCTYPE rss>" + rss(good).mid(22), 1},
        {"largerThanOneMebibyte", large, -1, ZRUpdateErrorCode::FeedTooLarge},
        {"notWellFormed", rss(good).chopped(5), -1},
        {"undeclaredPrefix", "<rss version=\"2.0\"><channel>" + good + "</channel></rss>", -1},
        {"notRSS", "<feed><entry/></feed>", -1},
        {"empty", "", -1},
        {"internalEntities",
         "<?xml version=\"1.0\"?><!DOCTYPE rss [<!ENTITY a \"aaaa\">]><rss version=\"2.0\"><channel>&a;</channel></rss>", -1},
        {"externalEntity",
         "<?xml version=\"1.0\"?><!DOCTYPE rss [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><rss version=\"2.0\"><channel>"
         "<item><title>&e;</title></item></channel></rss>",
         -1},
    };
}

class FeedDocument : public ::testing::TestWithParam<FeedRow>
{
};

TEST_P(FeedDocument, yieldsItemsOrIsRefused)
{
    const FeedRow& row = GetParam();
    platform::ErrorPtr error;
    const auto appcast = ZRAppcast::appcastWithData(row.data, &error);
    if (row.items < 0) {
        EXPECT_FALSE(appcast);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->domain(), ZRUpdateErrorDomain);
        EXPECT_EQ(error->code(), static_cast<int>(row.code));
    } else {
        ASSERT_TRUE(appcast) << error->localizedDescription().toStdString();
        EXPECT_EQ(static_cast<int>(appcast->items().size()), row.items);
    }
}

INSTANTIATE_TEST_SUITE_P(ZRAppcast, FeedDocument, ::testing::ValuesIn(feedRows()),
                         [](const ::testing::TestParamInfo<FeedRow>& info) { return std::string(info.param.name); });

// ---- signatures

TEST(ZRUpdateSignature, acceptsOnlyTheMakersSignatureOfTheseBytes)
{
    const TestKeys& keys = TestKeys::shared();
    testsupport::TemporaryFolder folder;
    const QString file = folder.filePath(QStringLiteral("Varnel.deb"));
    const QByteArray bytes = QByteArrayLiteral("the release's bytes");
    testsupport::writeFile(file, bytes);
    const QString good = keys.sign(bytes);
    // A second key: a signature that is well-formed but not the maker's.
    const QString otherKey = QString::fromLatin1(QByteArray(32, '\x07').toBase64());

    struct Row
    {
        const char* name;
        QString signature;
        QString key;
        bool verified;
        ZRUpdateErrorCode code;
    };
    const Row rows[] = {
        {"good", good, keys.publicKeyBase64, true, {}},
        {"otherBytes", keys.sign(QByteArrayLiteral("other bytes")), keys.publicKeyBase64, false, ZRUpdateErrorCode::SignatureInvalid},
        {"otherKey", good, otherKey, false, ZRUpdateErrorCode::SignatureInvalid},
        {"truncatedSignature", good.left(40), keys.publicKeyBase64, false, ZRUpdateErrorCode::SignatureMissing},
        {"noSignature", QString(), keys.publicKeyBase64, false, ZRUpdateErrorCode::SignatureMissing},
        {"noKey", good, QString(), false, ZRUpdateErrorCode::SignatureMissing},
        {"keyNotBase64", good, QStringLiteral("!!!!"), false, ZRUpdateErrorCode::SignatureMissing},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        platform::ErrorPtr error;
        EXPECT_EQ(ZRVerifyUpdateSignature(file, row.signature, row.key, &error), row.verified);
        if (!row.verified) {
            ASSERT_TRUE(error);
            EXPECT_EQ(error->code(), static_cast<int>(row.code));
        }
    }
    platform::ErrorPtr error;
    EXPECT_FALSE(ZRVerifyUpdateSignature(folder.filePath(QStringLiteral("missing")), good, keys.publicKeyBase64, &error));
}

} // namespace appcasttests
} // namespace updatetest
