// Offering and downloading a newer release from a local HTTPS server.
//
// What is checked: a release is shown to the user only after its length and
// its Ed25519 signature have been proven; every way a download can be wrong
// (length, signature, key, scheme, server) ends in the "Update failed" alert
// with its private folder deleted and nothing revealed; a declined offer
// downloads nothing; the choice of the release (the framework's own rule and
// the delegate's answer).

#include "UpdateTestFixture.h"

#include "ZRAppKit/Update/ZRAppcast.h"
#include "ZRAppKit/Update/ZRAppcastItem.h"
#include "ZRAppKit/Update/ZRUIBasedUpdateDriver.h"
#include "ZRAppKit/Update/ZRUpdaterDelegate.h"

#include "ZRAppKit/ZRProgressController.h"

#include "ZRFoundation/ZRFunctions.h"
#include "ZRFoundation/ZRVersionNumber.h"

#include "support/TestSupport.h"

#include <QtCore/QFileInfo>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

#include <sys/stat.h>

using platform::ModalAnswer;
using platform::ModalTestHook;

namespace updatetest {
namespace downloadtests {

const QByteArray& payload()
{
    static const QByteArray bytes = [] {
        QByteArray data(300 * 1024, '\0');
        for (qsizetype i = 0; i < data.size(); ++i)
            data[i] = static_cast<char>((i * 7919) >> 3);
        return data;
    }();
    return bytes;
}

struct DownloadRow
{
    const char* name;
    // What the feed announces, what the server serves.
    qsizetype announcedLength;
    QByteArray served;
    int status;
    enum class Signature { Good, OfOtherBytes, Missing, Garbage } signature;
    bool enclosureHttps;
    bool bundleHasKey;
    // Expected:
    bool fileRequested;
    bool verified;
};

std::vector<DownloadRow> downloadRows()
{
    using S = DownloadRow::Signature;
    const qsizetype n = payload().size();
    return {
        {"verifiedReleaseIsRevealed", n, payload(), 200, S::Good, true, true, true, true},
        {"shorterThanAnnounced", n + 10, payload(), 200, S::Good, true, true, true, false},
        {"longerThanAnnounced", n - 10, payload(), 200, S::Good, true, true, true, false},
        {"signatureOfOtherBytes", n, payload(), 200, S::OfOtherBytes, true, true, true, false},
        {"alteredFile", n, QByteArray(payload()).replace(1000, 1, "\x01"), 200, S::Good, true, true, true, false},
        {"signatureMissing", n, payload(), 200, S::Missing, true, true, false, false},
        {"signatureNotBase64", n, payload(), 200, S::Garbage, true, true, true, false},
        {"noKeyInInfoPlist", n, payload(), 200, S::Good, true, false, false, false},
        {"enclosureNotHttps", n, payload(), 200, S::Good, false, true, false, false},
        {"fileNotFound", n, payload(), 404, S::Good, true, true, true, false},
    };
}

class Download : public UpdaterFixture, public ::testing::WithParamInterface<DownloadRow>
{
};

TEST_P(Download, revealsOnlyAProvenRelease)
{
    const DownloadRow& row = GetParam();
    if (!row.bundleHasKey) {
        bundle.reset();
        bundle = std::make_unique<UpdateTestBundle>(server.url(QStringLiteral("/feed.xml")), QStringLiteral("400"),
                                                    QStringLiteral("4.0"), QString());
    }
    QString signature;
    switch (row.signature) {
    case DownloadRow::Signature::Good: signature = TestKeys::shared().sign(payload()); break;
    case DownloadRow::Signature::OfOtherBytes: signature = TestKeys::shared().sign(QByteArrayLiteral("other bytes")); break;
    case DownloadRow::Signature::Missing: break;
    case DownloadRow::Signature::Garbage: signature = QStringLiteral("not*base64!"); break;
    }
    QUrl fileURL = server.url(QStringLiteral("/Varnel_4.1_amd64.deb"));
    if (!row.enclosureHttps)
        fileURL.setScheme(QStringLiteral("http"));
    FeedItem item{QStringLiteral("Varnel 4.1"),
                  {{QStringLiteral("url"), fileURL.toString()},
                   {QStringLiteral("length"), QString::number(row.announcedLength)},
                   {QStringLiteral("varn:version"), QStringLiteral("410")},
                   {QStringLiteral("varn:shortVersionString"), QStringLiteral("4.1")}}};
    if (!signature.isNull())
        item.attributes.push_back({QStringLiteral("varn:signature"), signature});
    setFeed({item});
    server.setAnswer(QStringLiteral("/Varnel_4.1_amd64.deb"), Answer{row.status, row.served});

    ModalTestHook hook;
    hook.enqueue(ModalAnswer::button(QStringLiteral("Download")));
    QString folderWhileRevealing;
    updater->setFileRevealer([&](const QString& path) {
        revealed << path;
        // Proven before it is shown: the file is complete and private.
        EXPECT_EQ(testsupport::readFile(path), payload());
        struct stat info {};
        EXPECT_EQ(::stat(QFile::encodeName(QFileInfo(path).path()).constData(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0700u);
        return true;
    });
    updater->checkForUpdatesInBackground();
    ASSERT_TRUE(waitForDriver());

    EXPECT_EQ(server.requests().contains(QStringLiteral("/Varnel_4.1_amd64.deb")), row.fileRequested);
    const auto records = hook.records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].messageText, QStringLiteral("Varnel 4.1 is available"));
    EXPECT_EQ(records[0].buttons, QStringList({QStringLiteral("Download"), QStringLiteral("Later")}));
    if (row.verified) {
        ASSERT_EQ(revealed.size(), 1);
        EXPECT_EQ(QFileInfo(revealed[0]).fileName(), QStringLiteral("Varnel_4.1_amd64.deb"));
        EXPECT_TRUE(revealed[0].startsWith(updater->downloadFolder() + QStringLiteral("/Update-")));
        EXPECT_EQ(records[1].messageText, QStringLiteral("Update downloaded"));
        EXPECT_EQ(leftDownloads().size(), 1);
    } else {
        EXPECT_TRUE(revealed.isEmpty());
        EXPECT_EQ(records[1].messageText, QStringLiteral("Update failed"));
        EXPECT_FALSE(records[1].informativeText.isEmpty());
        EXPECT_TRUE(leftDownloads().isEmpty()) << leftDownloads().join(QLatin1Char(' ')).toStdString();
    }
    EXPECT_EQ(terminations, 0);
}

INSTANTIATE_TEST_SUITE_P(ZRUpdater, Download, ::testing::ValuesIn(downloadRows()),
                         [](const ::testing::TestParamInfo<DownloadRow>& info) { return std::string(info.param.name); });

TEST_F(UpdaterFixture, declinedOfferDownloadsNothing)
{
    setFeed({{QStringLiteral("Varnel 4.1"),
              {{QStringLiteral("url"), server.url(QStringLiteral("/Varnel_4.1_amd64.deb")).toString()},
               {QStringLiteral("length"), QString::number(payload().size())},
               {QStringLiteral("varn:version"), QStringLiteral("410")},
               {QStringLiteral("varn:signature"), TestKeys::shared().sign(payload())}}}});
    ModalTestHook hook;
    hook.enqueue(ModalAnswer::button(QStringLiteral("Later")));
    updater->checkForUpdatesInBackground();
    ASSERT_TRUE(waitForDriver());
    EXPECT_EQ(server.requests(), QStringList({QStringLiteral("/feed.xml")}));
    EXPECT_EQ(hook.records().size(), 1u);
    EXPECT_TRUE(revealed.isEmpty());
    EXPECT_TRUE(leftDownloads().isEmpty());
}

// Cancel in the progress window ends the download quietly and leaves nothing behind.
TEST_F(UpdaterFixture, cancelledDownloadLeavesNothing)
{
    setFeed({{QStringLiteral("Varnel 4.1"),
              {{QStringLiteral("url"), server.url(QStringLiteral("/Varnel_4.1_amd64.deb")).toString()},
               {QStringLiteral("length"), QString::number(payload().size())},
               {QStringLiteral("varn:version"), QStringLiteral("410")},
               {QStringLiteral("varn:shortVersionString"), QStringLiteral("4.1")},
               {QStringLiteral("varn:signature"), TestKeys::shared().sign(payload())}}}});
    server.setAnswer(QStringLiteral("/Varnel_4.1_amd64.deb"), Answer{200, payload()});
    bool cancelled = false;
    server.setRequestHook([&](const QString& path) {
        if (path != QLatin1String("/Varnel_4.1_amd64.deb"))
            return;
        auto driver = std::dynamic_pointer_cast<ZRUIBasedUpdateDriver>(updater->driver());
        ASSERT_TRUE(driver && driver->progressController());
        ASSERT_TRUE(driver->progressController()->window()->isVisible());
        EXPECT_EQ(driver->progressController()->progressMessageTextField()->text(), QStringLiteral("Downloading Varnel 4.1..."));
        driver->progressController()->cancelButton()->click();
        cancelled = true;
    });
    ModalTestHook hook;
    hook.enqueue(ModalAnswer::button(QStringLiteral("Download")));
    updater->checkForUpdatesInBackground();
    ASSERT_TRUE(waitForDriver());
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(hook.records().size(), 1u);
    EXPECT_TRUE(revealed.isEmpty());
    EXPECT_TRUE(leftDownloads().isEmpty());
}

// A check the user asked for says so when there is nothing newer, or when the feed fails.
TEST_F(UpdaterFixture, userInitiatedCheckReportsNothingNewerAndFailures)
{
    setFeed({{QStringLiteral("Varnel 4.0"),
              {{QStringLiteral("url"), server.url(QStringLiteral("/Varnel_4.0.deb")).toString()},
               {QStringLiteral("varn:version"), QStringLiteral("400")}}}});
    ModalTestHook hook;
    updater->checkForUpdates();
    ASSERT_TRUE(waitForDriver());
    server.setAnswer(QStringLiteral("/feed.xml"), Answer{500, "broken"});
    updater->checkForUpdates();
    ASSERT_TRUE(waitForDriver());
    const auto records = hook.records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].messageText, QStringLiteral("You're up to date"));
    EXPECT_EQ(records[0].informativeText, QStringLiteral("Varnel 4.0 is the newest release."));
    EXPECT_EQ(records[1].messageText, QStringLiteral("Update check failed"));
}

// ---- choosing the release

FeedItem choice(const char* version, const char* minimumSystem = nullptr)
{
    FeedItem item{QString::fromLatin1(version),
                  {{QStringLiteral("url"), QStringLiteral("https://127.0.0.1/%1.deb").arg(QLatin1String(version))},
                   {QStringLiteral("varn:version"), QString::fromLatin1(version)}}};
    if (minimumSystem)
        item.attributes.push_back({QStringLiteral("varn:minimumSystemVersion"), QString::fromLatin1(minimumSystem)});
    return item;
}

struct ChoiceRow
{
    const char* name;
    std::vector<FeedItem> items;
    QString chosen;  // null: none
};

class Choice : public UpdaterFixture, public ::testing::WithParamInterface<ChoiceRow>
{
};

TEST_P(Choice, takesTheNewestSupportedReleaseNewerThanTheApplication)
{
    platform::ErrorPtr error;
    const auto appcast = ZRAppcast::appcastWithData(feed(GetParam().items), &error);
    ASSERT_TRUE(appcast);
    const auto item = updater->bestValidUpdateInAppcast(*appcast);
    EXPECT_EQ(item ? item->versionString() : QString(), GetParam().chosen);
}

std::vector<ChoiceRow> choiceRows()
{
    // The running system is at least 10 on every distribution the program supports.
    const QByteArray future = QByteArray::number(ZRSystemVersionNumber()->majorVersionNumber() + 1);
    static const std::string futureText = future.toStdString();
    return {
        {"newestWins", {choice("410"), choice("420"), choice("405")}, QStringLiteral("420")},
        {"nothingNewer", {choice("400"), choice("390")}, QString()},
        {"preReleaseIsOlderThanItsRelease", {choice("400b2")}, QString()},
        {"tooNewSystemPassedOver", {choice("420", futureText.c_str()), choice("410", "10")}, QStringLiteral("410")},
        {"emptyMinimumIsAnySystem", {choice("410", "")}, QStringLiteral("410")},
    };
}

INSTANTIATE_TEST_SUITE_P(ZRUpdater, Choice, ::testing::ValuesIn(choiceRows()),
                         [](const ::testing::TestParamInfo<ChoiceRow>& info) { return std::string(info.param.name); });

class ChoosingDelegate : public ZRUpdaterDelegate
{
public:
    std::optional<bool> hostSupportsItem(const ZRAppcastItem& item) override
    {
        return item.versionString() != QLatin1String("420");
    }
};

TEST_F(UpdaterFixture, theDelegateJudgesWhatTheHostSupports)
{
    ChoosingDelegate delegate;
    updater->setDelegate(&delegate);
    platform::ErrorPtr error;
    const auto appcast = ZRAppcast::appcastWithData(feed({choice("420"), choice("410")}), &error);
    ASSERT_TRUE(appcast);
    const auto item = updater->bestValidUpdateInAppcast(*appcast);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->versionString(), QStringLiteral("410"));
    updater->setDelegate(nullptr);
}

} // namespace downloadtests
} // namespace updatetest
