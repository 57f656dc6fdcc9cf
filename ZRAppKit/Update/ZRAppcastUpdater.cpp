#include "ZRAppKit/Update/ZRAppcastUpdater.h"

#include "ZRAppKit/Update/ZRAppcast.h"
#include "ZRAppKit/Update/ZRAppcastItem.h"
#include "ZRAppKit/Update/ZRScheduledUpdateDriver.h"
#include "ZRAppKit/Update/ZRUpdateLogging.h"
#include "ZRAppKit/Update/ZRUpdaterDelegate.h"
#include "ZRAppKit/Update/ZRUserInitiatedUpdateDriver.h"

#include "ZRFoundation/ZRBundleAdditions.h"
#include "ZRFoundation/ZRFunctions.h"
#include "ZRFoundation/ZRVersionNumber.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Processes/FileViewer.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QTimer>
#include <QtGui/QDesktopServices>
#include <QtNetwork/QNetworkAccessManager>

ZRAppcastUpdater::ZRAppcastUpdater() = default;

ZRAppcastUpdater::~ZRAppcastUpdater()
{
    // Drivers end before the manager their replies belong to.
    m_driver.reset();
}

std::shared_ptr<platform::Bundle> ZRAppcastUpdater::hostBundle() const
{
    return m_hostBundle ? m_hostBundle : platform::Bundle::main();
}

QUrl ZRAppcastUpdater::feedURL() const
{
    if (!m_feedURL.isEmpty())
        return m_feedURL;
    return QUrl(hostBundle()->objectForInfoDictionaryKey(QStringLiteral("ZRUpdateFeedURL")).toString(), QUrl::StrictMode);
}

QUrl ZRAppcastUpdater::websiteURL() const
{
    return QUrl(hostBundle()->objectForInfoDictionaryKey(QStringLiteral("ZRWebsiteURL")).toString(), QUrl::StrictMode);
}

QString ZRAppcastUpdater::publicKey() const
{
    return hostBundle()->objectForInfoDictionaryKey(QStringLiteral("ZRUpdatePublicKey")).toString();
}

bool ZRAppcastUpdater::sendsSystemProfile() const
{
    return false;
}

QUrl ZRAppcastUpdater::feedRequestURL(const QUrl& feedURL)
{
    if (!m_delegate)
        return feedURL;
    const std::optional<platform::ValueArray> parameters = m_delegate->feedParametersForUpdater(*this, sendsSystemProfile());
    if (!parameters || parameters->empty())
        return feedURL;
    QString query = feedURL.query(QUrl::FullyEncoded);
    for (const platform::Value& parameter : *parameters) {
        const QString key = parameter.value(QStringLiteral("key")).toString();
        if (key.isEmpty())
            continue;
        if (!query.isEmpty())
            query += QLatin1Char('&');
        query += QString::fromLatin1(QUrl::toPercentEncoding(key)) + QLatin1Char('=')
            + QString::fromLatin1(QUrl::toPercentEncoding(parameter.value(QStringLiteral("value")).toString()));
    }
    QUrl url = feedURL;
    url.setQuery(query, QUrl::StrictMode);
    return url;
}

void ZRAppcastUpdater::checkForUpdates()
{
    checkForUpdatesWithDriver(std::make_shared<ZRUserInitiatedUpdateDriver>(*this));
}

void ZRAppcastUpdater::checkForUpdatesInBackground()
{
    checkForUpdatesWithDriver(std::make_shared<ZRScheduledUpdateDriver>(*this));
}

bool ZRAppcastUpdater::checkForUpdatesWithDriver(std::shared_ptr<ZRUpdateDriver> driver)
{
    if (updateInProgress()) {
        qCInfo(lcZRUpdate) << "An update check is already running; another is not started";
        return false;
    }
    m_driver = std::move(driver);
    m_driver->checkForUpdatesAtURL(feedURL(), hostBundle());
    return true;
}

bool ZRAppcastUpdater::updateInProgress() const
{
    return m_driver && !m_driver->isFinished();
}

bool ZRAppcastUpdater::hostSupportsItem(const ZRAppcastItem& item)
{
    if (m_delegate) {
        if (const std::optional<bool> answer = m_delegate->hostSupportsItem(item))
            return *answer;
    }
    const QString minimum = item.minimumSystemVersion().trimmed();
    if (minimum.isEmpty())
        return true;
    return ZRSystemVersionNumber()->compare(minimum) != platform::ComparisonResult::OrderedAscending;
}

std::shared_ptr<const ZRAppcastItem> ZRAppcastUpdater::bestValidUpdateInAppcast(const ZRAppcast& appcast)
{
    if (m_delegate) {
        if (auto answer = m_delegate->bestValidUpdateInAppcast(appcast, *this))
            return *answer;
    }
    std::shared_ptr<const ZRAppcastItem> best;
    for (const auto& item : appcast.items()) {
        if (!hostSupportsItem(*item))
            continue;
        if (!best || ZRVersionNumber::compareVersionString(item->versionString(), best->versionString()) == platform::ComparisonResult::OrderedDescending)
            best = item;
    }
    const auto own = versionNumber(*hostBundle());
    if (!best || (own && own->compare(best->versionString()) != platform::ComparisonResult::OrderedAscending))
        return nullptr;
    return best;
}

QNetworkAccessManager* ZRAppcastUpdater::networkAccessManager()
{
    if (m_networkAccessManager)
        return m_networkAccessManager;
    if (!m_ownNetworkAccessManager)
        m_ownNetworkAccessManager = std::make_unique<QNetworkAccessManager>();
    return m_ownNetworkAccessManager.get();
}

QString ZRAppcastUpdater::downloadFolder() const
{
    return m_downloadFolder.isEmpty() ? QDir(ZRApplicationCachesFolderPath()).filePath(QStringLiteral("Updates"))
                                      : m_downloadFolder;
}

std::shared_ptr<platform::UserDefaults> ZRAppcastUpdater::userDefaults() const
{
    return m_userDefaults ? m_userDefaults : platform::UserDefaults::standardUserDefaults();
}

bool ZRAppcastUpdater::openURL(const QUrl& url)
{
    if (url.isEmpty())
        return false;
    return m_urlOpener ? m_urlOpener(url) : QDesktopServices::openUrl(url);
}

bool ZRAppcastUpdater::revealFile(const QString& path)
{
    if (m_fileRevealer)
        return m_fileRevealer(path);
    platform::ErrorPtr error;
    if (!platform::selectFileInFileViewer(path, &error)) {
        qCWarning(lcZRUpdate).noquote() << "The downloaded update cannot be shown:" << (error ? error->localizedDescription() : path);
        return false;
    }
    return true;
}

void ZRAppcastUpdater::terminate()
{
    if (m_terminator) {
        m_terminator();
        return;
    }
    // From the event loop: during launching the loop may not be running yet.
    QTimer::singleShot(0, QCoreApplication::instance(), [] { QCoreApplication::quit(); });
}
