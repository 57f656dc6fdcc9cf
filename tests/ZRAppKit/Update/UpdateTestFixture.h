#pragma once

// A test's updater wired to a feed server of its own: the server's trusted
// certificate, a network access manager without proxies, user defaults of
// the test's own, a private download folder, and the opener, revealer and
// terminator recorded instead of acting on the desktop or the test process.

#include "UpdateTestSupport.h"

#include "ZRAppKit/Update/ZRUpdater.h"

#include "Platform/Foundation/MainQueue.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/UI/ModalTestHook.h"

#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkProxy>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

namespace updatetest {

class UpdaterFixture : public ::testing::Test
{
protected:
    UpdaterFixture()
    {
        static std::atomic<int> domains{0};
        defaults = std::make_shared<platform::UserDefaults>(
            QStringLiteral("com.quillfen.VarnelUpdateTest%1").arg(domains.fetch_add(1)));
        manager.setProxy(QNetworkProxy::NoProxy);
        bundle = std::make_unique<UpdateTestBundle>(server.url(QStringLiteral("/feed.xml")));
        makeUpdater();
    }

    void makeUpdater()
    {
        updater = std::make_unique<ZRUpdater>();
        updater->setNetworkAccessManager(&manager);
        updater->setSslConfiguration(TestKeys::shared().clientConfiguration());
        updater->setUserDefaults(defaults);
        updater->setDownloadFolder(QDir(downloads.path()).filePath(QStringLiteral("Updates")));
        updater->setTerminator([this] { ++terminations; });
        updater->setURLOpener([this](const QUrl& url) {
            opened << url;
            return true;
        });
        updater->setFileRevealer([this](const QString& path) {
            revealed << path;
            return true;
        });
    }

public:
    void setFeed(const std::vector<FeedItem>& items) { server.setAnswer(QStringLiteral("/feed.xml"), Answer{200, feed(items)}); }

    // Until the running driver (a forced or ordinary update) has ended.
    bool waitForDriver()
    {
        return platform::runMainLoopUntil([this] { return !updater->updateInProgress(); }, std::chrono::seconds(20));
    }

    // The private download folders left behind.
    QStringList leftDownloads() const
    {
        return QDir(updater->downloadFolder()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    }

    FeedServer server;
    QNetworkAccessManager manager;
    QTemporaryDir downloads;
    std::shared_ptr<platform::UserDefaults> defaults;
    std::unique_ptr<UpdateTestBundle> bundle;
    int terminations = 0;
    QList<QUrl> opened;
    QStringList revealed;
    // Last, so it goes first: its drivers' replies belong to the manager.
    std::unique_ptr<ZRUpdater> updater;
};

} // namespace updatetest
