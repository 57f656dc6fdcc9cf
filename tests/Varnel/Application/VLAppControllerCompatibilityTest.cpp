// The compatibility check at launch, through the application delegate's own
// updater, against a local HTTPS feed (the update framework's test server)
// and the iPhoto stand-in installed at a chosen version. One table: which
// alerts come up, whether the system is checked after iPhoto, what is
// remembered, how many times the feed is read, and whether the application
// is asked to terminate.
//
// Everything is in this file's namespace: the suite is built in batches.

#include "support/StandIns/StandInHarness.h"
#include "support/TestSupport.h"
#include "../../ZRAppKit/Update/UpdateTestSupport.h"

#include "Varnel/Source/Application/VLAppController.h"
#include "Varnel/Source/Catalogue/VLLibraryManager.h"

#include "ZRAppKit/Update/ZRUpdater.h"

#include "Platform/Foundation/MainQueue.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/UI/Application.h"
#include "Platform/UI/ModalTestHook.h"

#include <QtCore/QCoreApplication>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkProxy>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

namespace vlappcontrollercompatibilitytest {

using platform::ModalAnswer;
using platform::ModalTestHook;
using updatetest::FeedItem;

constexpr auto Patience = std::chrono::seconds(30);

std::pair<QString, QString> attr(const char* name, const QString& value)
{
    return {QString::fromLatin1(name), value};
}

// A release as the maker's feed lists it; the test bundle is release "400".
FeedItem release(const QString& version, std::vector<std::pair<QString, QString>> compatibility)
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

// No release supports iPhoto 9.5, with the given type; every release
// supports any system.
std::vector<FeedItem> iPhotoUnsupported(const char* type)
{
    const QString message = QStringLiteral("Varnel does not work with iPhoto %V yet.");
    return {release(QStringLiteral("410"), {attr("varn:iPhotoMaxVersion", QStringLiteral("9.4")),
                                            attr("varn:iPhotoCompatibilityType", QString::fromLatin1(type)),
                                            attr("varn:iPhotoMessage", message),
                                            attr("varn:systemMaxVersion", QStringLiteral("999"))}),
            release(QStringLiteral("400"), {attr("varn:iPhotoMaxVersion", QStringLiteral("9.4")),
                                            attr("varn:systemMaxVersion", QStringLiteral("999"))})};
}

class AppControllerCompatibility : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const QString busProblem = standinharness::sessionBusProblem();
        if (!busProblem.isEmpty())
            GTEST_SKIP() << busProblem.toStdString();
        m_user = std::make_unique<standinharness::PrivateUserFolders>();
        platform::Application::shared().setTerminatorForTesting([this] { ++m_quits; });
        m_networkAccessManager.setProxy(QNetworkProxy::NoProxy);
    }

    void TearDown() override
    {
        platform::Application::shared().setTerminatorForTesting(nullptr);
        m_user.reset();
    }

    std::unique_ptr<standinharness::PrivateUserFolders> m_user;
    QNetworkAccessManager m_networkAccessManager;
    int m_quits = 0;
};

TEST_F(AppControllerCompatibility, checksIPhotoThenTheSystem)
{
    const QString incompatible = QStringLiteral("Incompatible with iPhoto 9.5");
    const QString warning = QStringLiteral("Compatibility warning");
    struct Row {
        const char* what;
        QString iPhoto;
        QString rememberedIPhoto;
        std::vector<FeedItem> items;
        std::vector<QString> answers;
        // Expected:
        bool answer;
        int feedReads;
        QStringList alerts;
        bool quits;
        QString iPhotoAfter;
        QString systemAfter;
    };
    const std::vector<Row> rows = {
        {"iPhoto supported: the system is checked too, both maxima remembered", QStringLiteral("9.4.3"), QString(),
         {release(QStringLiteral("400"), {attr("varn:iPhotoMaxVersion", QStringLiteral("9.5")),
                                          attr("varn:systemMaxVersion", QStringLiteral("999"))})},
         {}, true, 2, {}, false, QStringLiteral("9.5"), QStringLiteral("999")},
        {"iPhoto incompatible with an error: the application is asked to quit, the system is not checked",
         QStringLiteral("9.5"), QString(), iPhotoUnsupported("error"), {QStringLiteral("Quit")}, false, 1, {incompatible},
         true, QString(), QString()},
        {"iPhoto incompatible with a warning: the start goes on and the system is checked", QStringLiteral("9.5"),
         QString(), iPhotoUnsupported("warning"), {QStringLiteral("OK")}, true, 2, {warning}, false, QString(),
         QStringLiteral("999")},
        {"iPhoto's remembered maximum not below the installed version: its feed is not read", QStringLiteral("9.5"),
         QStringLiteral("9.5"), iPhotoUnsupported("error"), {}, true, 1, {}, false, QStringLiteral("9.5"),
         QStringLiteral("999")},
    };
    static std::atomic<int> domains{0};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        standinharness::ApplicationFolder applications;
        ASSERT_FALSE(applications.install(standinharness::builtBundleContents(QStringLiteral("iPhoto"), row.iPhoto)).isEmpty());
        const auto manager = std::make_shared<VLLibraryManager>();
        manager->setAutosave(false);
        const auto controller = VLAppController::createForTesting(manager);
        ZRUpdater* updater = controller->updater();
        ASSERT_TRUE(updater);

        updatetest::FeedServer server;
        server.setAnswer(QStringLiteral("/feed.xml"), updatetest::Answer{200, updatetest::feed(row.items)});
        // The release being checked is the test bundle's ("400").
        const updatetest::UpdateTestBundle bundle(server.url(QStringLiteral("/feed.xml")));
        updater->setFeedURL(server.url(QStringLiteral("/feed.xml")));
        updater->setNetworkAccessManager(&m_networkAccessManager);
        updater->setSslConfiguration(updatetest::TestKeys::shared().clientConfiguration());
        const auto defaults = std::make_shared<platform::UserDefaults>(
            QStringLiteral("com.quillfen.VarnelCompatibilityTest%1").arg(domains.fetch_add(1)));
        if (!row.rememberedIPhoto.isNull())
            defaults->setString(row.rememberedIPhoto, QStringLiteral("iPhotoMaxVersion"));
        updater->setUserDefaults(defaults);
        QList<QUrl> opened;
        updater->setURLOpener([&opened](const QUrl& url) {
            opened << url;
            return true;
        });
        m_quits = 0;

        ModalTestHook hook;
        for (const QString& answer : row.answers)
            hook.enqueue(ModalAnswer::button(answer));
        EXPECT_EQ(controller->checkVersionCompatibility(), row.answer);
        // The termination is asked for from the event loop.
        if (row.quits) {
            EXPECT_TRUE(platform::runMainLoopUntil([&] { return m_quits > 0; }, Patience));
        }
        QCoreApplication::processEvents();

        QStringList alerts;
        for (const platform::ModalRecord& record : hook.records())
            alerts << record.messageText;
        EXPECT_EQ(alerts, row.alerts);
        EXPECT_EQ(server.requests().size(), row.feedReads) << server.requests().join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(m_quits > 0, row.quits);
        EXPECT_EQ(defaults->stringForKey(QStringLiteral("iPhotoMaxVersion")), row.iPhotoAfter);
        EXPECT_EQ(defaults->stringForKey(QStringLiteral("systemMaxVersion")), row.systemAfter);
        EXPECT_TRUE(opened.isEmpty());
        EXPECT_FALSE(updater->updateInProgress());
    }
}

} // namespace vlappcontrollercompatibilitytest
