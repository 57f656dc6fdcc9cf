// The compatibility check at start-up against a local HTTPS feed server.
//
// What is checked: the check's steps as one table (remembered maximum, the
// release kept, the newest release's type, the alerts with their exact texts
// and buttons, the web site, termination), the failure table (every bad feed
// gives YES, a log line and nothing else), and that no system profile is
// sent: the server sees only the delegate's parameters.

#include "UpdateTestFixture.h"

#include "ZRAppKit/Update/ZRAppcastItem.h"
#include "ZRAppKit/Update/ZRForcedUpdateDriver.h"
#include "ZRAppKit/Update/ZRScheduledUpdateDriver.h"
#include "ZRAppKit/Update/ZRUpdaterDelegate.h"

#include <optional>

using platform::ModalAnswer;
using platform::ModalTestHook;

namespace updatetest {
namespace compatibilitytests {

const QString NoValue;  // a null string: no remembered maximum

struct ShownAlert
{
    QString title;
    std::optional<QString> text;  // not compared when absent
    QStringList buttons;
};

enum class Follow { None, Forced, Scheduled };

struct CompatibilityRow
{
    const char* name;
    QString remembered;
    QString installed;
    std::vector<FeedItem> items;
    std::vector<QString> answers;  // button titles, in order
    // Expected:
    int requests;
    QString rememberedAfter;
    std::vector<ShownAlert> alerts;
    Follow follow;
    int terminations;
    QList<QUrl> opened;
    bool answer;
};

FeedItem release(const QString& version, std::vector<std::pair<QString, QString>> compatibility = {})
{
    FeedItem item{QStringLiteral("Varnel %1").arg(version), {}};
    item.attributes.push_back({QStringLiteral("url"), QStringLiteral("https://127.0.0.1:1/Varnel-%1.deb").arg(version)});
    item.attributes.push_back({QStringLiteral("length"), QStringLiteral("1000")});
    item.attributes.push_back({QStringLiteral("varn:version"), version});
    item.attributes.push_back({QStringLiteral("varn:shortVersionString"), version.left(1) + QLatin1Char('.') + version.mid(1, 1)});
    for (auto& attribute : compatibility)
        item.attributes.push_back(std::move(attribute));
    return item;
}

std::pair<QString, QString> attr(const char* name, const QString& value)
{
    return {QString::fromLatin1(name), value};
}

const QString Message = QStringLiteral("Varnel does not work with iPhoto %V. Please update it: iPhoto %V needs Varnel 5.");
const QString MessageFor95 = QStringLiteral("Varnel does not work with iPhoto 9.5. Please update it: iPhoto 9.5 needs Varnel 5.");
const QStringList QuitAndVisit{QStringLiteral("Quit"), QStringLiteral("Visit website")};
const QStringList OKAndVisit{QStringLiteral("OK"), QStringLiteral("Visit website")};

std::vector<CompatibilityRow> compatibilityRows()
{
    const auto supports = [](const char* max) { return attr("varn:iPhotoMaxVersion", QString::fromLatin1(max)); };
    const auto type = [](const char* value) { return attr("varn:iPhotoCompatibilityType", QString::fromLatin1(value)); };
    const auto message = [](const QString& text) { return attr("varn:iPhotoMessage", text); };
    return {
        {"rememberedMaximumSkipsTheFeed", QStringLiteral("9.4.3"), QStringLiteral("9.4.3"), {release("400", {supports("9.5")})},
         {}, 0, QStringLiteral("9.4.3"), {}, Follow::None, 0, {}, true},
        {"newerComponentReadsTheFeedAndRemembersTheMaximum", QStringLiteral("9.4.3"), QStringLiteral("9.5"),
         {release("410", {supports("9.6")}), release("400", {supports("9.5")})}, {}, 1, QStringLiteral("9.5"), {},
         Follow::None, 0, {}, true},
        {"aPreReleaseOrdersBeforeItsRelease", NoValue, QStringLiteral("9.5b2"), {release("400", {supports("9.5")})}, {}, 1,
         QStringLiteral("9.5"), {}, Follow::None, 0, {}, true},
        {"aRememberedPreReleaseIsLowerThanTheRelease", QStringLiteral("9.5b2"), QStringLiteral("9.5"),
         {release("400", {supports("9.5.1")})}, {}, 1, QStringLiteral("9.5.1"), {}, Follow::None, 0, {}, true},
        {"onlyOlderReleasesChangeNothing", QStringLiteral("9.4"), QStringLiteral("9.5"),
         {release("390", {supports("9.4"), type("error"), message(Message)}), release("380", {supports("9.3")})}, {}, 1,
         QStringLiteral("9.4"), {}, Follow::None, 0, {}, true},
        {"theOldestReleaseNotOlderThanThisOneIsKept", NoValue, QStringLiteral("9.5"),
         {release("420", {supports("9.4")}), release("400", {supports("9.6")}), release("410", {supports("9.4")})}, {}, 1,
         QStringLiteral("9.6"), {}, Follow::None, 0, {}, true},
        {"aKeptReleaseWithoutMaximumRemovesTheRememberedOne", QStringLiteral("9.4.3"), QStringLiteral("9.5"),
         {release("400")}, {}, 1, NoValue, {}, Follow::None, 0, {}, true},
        {"newerReleaseSupportsItWithErrorForcesTheUpdateAndDecliningQuits", NoValue, QStringLiteral("9.5"),
         {release("410", {supports("9.5"), type("error"), message(Message)}), release("400", {supports("9.4")})},
         {QStringLiteral("Quit")}, 2, NoValue,
         {{QStringLiteral("Varnel 4.1 is available"), std::nullopt, {QStringLiteral("Download"), QStringLiteral("Quit")}}},
         Follow::Forced, 1, {}, true},
        {"newestReleaseWithoutMaximumCountsAsSupporting", NoValue, QStringLiteral("9.5"),
         {release("410", {type("error")}), release("400", {supports("9.4")})}, {QStringLiteral("Quit")}, 2, NoValue,
         {{QStringLiteral("Varnel 4.1 is available"), std::nullopt, {QStringLiteral("Download"), QStringLiteral("Quit")}}},
         Follow::Forced, 1, {}, true},
        {"newerReleaseSupportsItWithWarningOffersTheOrdinaryUpdate", NoValue, QStringLiteral("9.5"),
         {release("410", {supports("9.5"), type("warning"), message(Message)}), release("400", {supports("9.4")})},
         {QStringLiteral("Later")}, 2, NoValue,
         {{QStringLiteral("Varnel 4.1 is available"), std::nullopt, {QStringLiteral("Download"), QStringLiteral("Later")}}},
         Follow::Scheduled, 0, {}, true},
        {"noReleaseSupportsItWithErrorQuitsAfterTheAlert", NoValue, QStringLiteral("9.5"),
         {release("410", {supports("9.4"), type("error"), message(Message)}), release("400", {supports("9.4")})},
         {QStringLiteral("Quit")}, 1, NoValue, {{QStringLiteral("Incompatible with iPhoto 9.5"), MessageFor95, QuitAndVisit}},
         Follow::None, 1, {}, false},
        {"visitWebsiteOpensTheSiteThenQuits", NoValue, QStringLiteral("9.5"),
         {release("410", {supports("9.4"), type("error"), message(Message)}), release("400", {supports("9.4")})},
         {QStringLiteral("Visit website")}, 1, NoValue,
         {{QStringLiteral("Incompatible with iPhoto 9.5"), MessageFor95, QuitAndVisit}}, Follow::None, 1,
         {QUrl(WebsiteURL)}, false},
        {"noReleaseSupportsItWithWarningGoesOn", NoValue, QStringLiteral("9.5"),
         {release("410", {supports("9.4"), type("warning"), message(Message)}), release("400", {supports("9.4")})},
         {QStringLiteral("Visit website")}, 1, NoValue, {{QStringLiteral("Compatibility warning"), MessageFor95, OKAndVisit}},
         Follow::None, 0, {QUrl(WebsiteURL)}, true},
        {"theMessageIsTextNeverAFormat", NoValue, QStringLiteral("9.5"),
         {release("410", {supports("9.4"), type("warning"), message(QStringLiteral("100% %@ %d <b>%V</b>"))}),
          release("400", {supports("9.4")})},
         {QStringLiteral("OK")}, 1, NoValue,
         {{QStringLiteral("Compatibility warning"), QStringLiteral("100% %@ %d <b>9.5</b>"), OKAndVisit}}, Follow::None, 0, {},
         true},
        {"anotherTypeShowsNothing", NoValue, QStringLiteral("9.5"),
         {release("410", {supports("9.4"), type("notice"), message(Message)}), release("400", {supports("9.4")})}, {}, 1,
         NoValue, {}, Follow::None, 0, {}, true},
    };
}

class Compatibility : public UpdaterFixture, public ::testing::WithParamInterface<CompatibilityRow>
{
};

TEST_P(Compatibility, followsTheFeed)
{
    const CompatibilityRow& row = GetParam();
    if (!row.remembered.isNull())
        defaults->setString(row.remembered, QStringLiteral("iPhotoMaxVersion"));
    setFeed(row.items);
    ModalTestHook hook;
    for (const QString& title : row.answers)
        hook.enqueue(ModalAnswer::button(title));

    EXPECT_EQ(updater->checkCompatibilityOfVersion(row.installed, QStringLiteral("varn"), QStringLiteral("iPhoto")), row.answer);
    switch (row.follow) {
    case Follow::None:
        EXPECT_FALSE(updater->updateInProgress());
        break;
    case Follow::Forced:
        EXPECT_TRUE(std::dynamic_pointer_cast<ZRForcedUpdateDriver>(updater->driver()));
        break;
    case Follow::Scheduled:
        EXPECT_TRUE(std::dynamic_pointer_cast<ZRScheduledUpdateDriver>(updater->driver()));
        break;
    }
    ASSERT_TRUE(waitForDriver());

    EXPECT_EQ(server.requests().size(), row.requests) << server.requests().join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(defaults->stringForKey(QStringLiteral("iPhotoMaxVersion")), row.rememberedAfter);
    const auto records = hook.records();
    ASSERT_EQ(records.size(), row.alerts.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
        EXPECT_EQ(records[i].messageText, row.alerts[i].title);
        if (row.alerts[i].text) {
            EXPECT_EQ(records[i].informativeText, *row.alerts[i].text);
        }
        EXPECT_EQ(records[i].buttons, row.alerts[i].buttons);
    }
    EXPECT_EQ(terminations, row.terminations);
    EXPECT_EQ(opened, row.opened);
    EXPECT_TRUE(revealed.isEmpty());
    EXPECT_FALSE(updater->sendsSystemProfile());
}

INSTANTIATE_TEST_SUITE_P(ZRUpdater, Compatibility, ::testing::ValuesIn(compatibilityRows()),
                         [](const ::testing::TestParamInfo<CompatibilityRow>& info) { return std::string(info.param.name); });

// The application checks iPhoto, then the system, with the same namespace:
// each component has its own attributes and its own remembered maximum.
TEST_F(UpdaterFixture, systemCheckFollowsThePhotoApplicationCheck)
{
    setFeed({release("400", {attr("varn:iPhotoMaxVersion", QStringLiteral("9.6")), attr("varn:systemMaxVersion", QStringLiteral("13"))})});
    ModalTestHook hook;
    ASSERT_TRUE(updater->checkCompatibilityOfVersion(QStringLiteral("9.5"), QStringLiteral("varn"), QStringLiteral("iPhoto")));
    ASSERT_TRUE(updater->checkCompatibilityOfVersion(QStringLiteral("12"), QStringLiteral("varn"), QStringLiteral("system")));
    EXPECT_EQ(defaults->stringForKey(QStringLiteral("iPhotoMaxVersion")), QStringLiteral("9.6"));
    EXPECT_EQ(defaults->stringForKey(QStringLiteral("systemMaxVersion")), QStringLiteral("13"));
    EXPECT_EQ(server.requests().size(), 2);
    EXPECT_TRUE(hook.records().empty());
    // Both remembered: a second start reads no feed.
    ASSERT_TRUE(updater->checkCompatibilityOfVersion(QStringLiteral("9.5"), QStringLiteral("varn"), QStringLiteral("iPhoto")));
    ASSERT_TRUE(updater->checkCompatibilityOfVersion(QStringLiteral("12"), QStringLiteral("varn"), QStringLiteral("system")));
    EXPECT_EQ(server.requests().size(), 2);
}

// ---- failures: every bad feed gives YES, a log line and nothing else

struct FailureRow
{
    const char* name;
    std::function<void(UpdaterFixture&, FeedServer&)> arrange;
    bool requested;  // whether the server is asked at all
};

QByteArray noise(qsizetype size)
{
    QByteArray bytes(size, '\0');
    quint32 state = 12345;
    for (char& byte : bytes) {
        state = state * 1103515245u + 12345u;
        byte = static_cast<char>(state >> 24);
    }
    return bytes;
}

std::vector<FailureRow> failureRows()
{
    const auto answer = [](int status, QByteArray body) {
        return [status, body](UpdaterFixture&, FeedServer& server) {
            server.setAnswer(QStringLiteral("/feed.xml"), Answer{status, body});
        };
    };
    return {
        {"serverDown", [](UpdaterFixture&, FeedServer& server) { server.close(); }, false},
        {"notFound", answer(404, "gone"), true},
        {"malformed", answer(200, "<rss version=\"2.0\"><channel><item><title>Varnel"), true},
        {"notRSS", answer(200, "<html><body>Varnel</body></html>"), true},
        {"tenMegabytesOfNoise", answer(200, noise(10 * 1024 * 1024)), true},
        {"noItems", answer(200, feed({})), true},
        {"itemsLackingAttributes",
         answer(200, "<?xml version=\"1.0\"?><rss version=\"2.0\" xmlns:varn=\"urn:varn\"><channel>"
                     "<item><title>no enclosure</title></item>"
                     "<item><enclosure url=\"https://127.0.0.1/a.deb\" length=\"10\" varn:iPhotoMaxVersion=\"9.4\"/></item>"
                     "<item><enclosure varn:version=\"410\" varn:iPhotoMaxVersion=\"9.4\"/></item>"
                     "</channel></rss>"),
         true},
        {"entityDeclarations",
         answer(200, "<?xml version=\"1.0\"?><!DOCTYPE rss [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;\">]>"
                     "<rss version=\"2.0\" xmlns:varn=\"urn:varn\"><channel><item><title>&b;</title>"
                     "<enclosure url=\"https://127.0.0.1/a.deb\" varn:version=\"400\" varn:iPhotoMaxVersion=\"9.4\"/>"
                     "</item></channel></rss>"),
         true},
        {"feedAddressNotHttps",
         [](UpdaterFixture& fixture, FeedServer& server) {
             server.setAnswer(QStringLiteral("/feed.xml"), Answer{200, feed({release("400", {attr("varn:iPhotoMaxVersion", QStringLiteral("9.6"))})})});
             QUrl plain = server.url(QStringLiteral("/feed.xml"));
             plain.setScheme(QStringLiteral("http"));
             fixture.updater->setFeedURL(plain);
         },
         false},
    };
}

class FeedFailure : public UpdaterFixture, public ::testing::WithParamInterface<FailureRow>
{
};

TEST_P(FeedFailure, givesYesAndALogLine)
{
    GetParam().arrange(*this, server);
    defaults->setString(QStringLiteral("9.4"), QStringLiteral("iPhotoMaxVersion"));
    ModalTestHook hook;
    UpdateLogCapture log;
    EXPECT_TRUE(updater->checkCompatibilityOfVersion(QStringLiteral("9.5"), QStringLiteral("varn"), QStringLiteral("iPhoto")));
    EXPECT_FALSE(log.lines().isEmpty());
    EXPECT_EQ(server.requests().isEmpty(), !GetParam().requested);
    EXPECT_TRUE(hook.records().empty());
    EXPECT_EQ(defaults->stringForKey(QStringLiteral("iPhotoMaxVersion")), QStringLiteral("9.4"));
    EXPECT_EQ(terminations, 0);
    EXPECT_FALSE(updater->updateInProgress());
}

INSTANTIATE_TEST_SUITE_P(ZRUpdater, FeedFailure, ::testing::ValuesIn(failureRows()),
                         [](const ::testing::TestParamInfo<FailureRow>& info) { return std::string(info.param.name); });

// ---- the system profile

class ParameterDelegate : public ZRUpdaterDelegate
{
public:
    std::optional<platform::ValueArray> feedParametersForUpdater(ZRAppcastUpdater& updater, bool sendingSystemProfile) override
    {
        profileAnswers.push_back(sendingSystemProfile);
        profileAnswers.push_back(updater.sendsSystemProfile());
        platform::ValueArray parameters;
        for (const auto& [key, value] : {std::pair{"iPhotoVersion", "9.5"}, std::pair{"uuid", "0C2E3C5A-1D5B-4C4E-9A0B-7E1F&x=y"}}) {
            parameters.push_back(platform::ValueDictionary{{QStringLiteral("key"), QString::fromLatin1(key)},
                                                           {QStringLiteral("visibleKey"), QString::fromLatin1(key)},
                                                           {QStringLiteral("value"), QString::fromLatin1(value)},
                                                           {QStringLiteral("visibleValue"), QString::fromLatin1(value)}});
        }
        return parameters;
    }
    std::vector<bool> profileAnswers;
};

TEST_F(UpdaterFixture, theServerSeesOnlyTheDelegatesParameters)
{
    ParameterDelegate delegate;
    updater->setDelegate(&delegate);
    setFeed({release("400", {attr("varn:iPhotoMaxVersion", QStringLiteral("9.6"))})});
    ModalTestHook hook;
    ASSERT_TRUE(updater->checkCompatibilityOfVersion(QStringLiteral("9.5"), QStringLiteral("varn"), QStringLiteral("iPhoto")));
    // An ordinary check as well (nothing newer: silent).
    updater->checkForUpdatesInBackground();
    ASSERT_TRUE(waitForDriver());
    const QString expected = QStringLiteral("/feed.xml?iPhotoVersion=9.5&uuid=0C2E3C5A-1D5B-4C4E-9A0B-7E1F%26x%3Dy");
    EXPECT_EQ(server.requests(), QStringList({expected, expected}));
    EXPECT_EQ(delegate.profileAnswers, std::vector<bool>(4, false));
    updater->setDelegate(nullptr);
}

} // namespace compatibilitytests
} // namespace updatetest
