#pragma once

// The update framework's updater: one per application, reading the maker's
// feed ("ZRUpdateFeedURL" of the host bundle's Info.plist, https only) and
// running one update driver at a time.
//
//   checkForUpdates()               the user asked: a newer release is
//                                   offered, and the user is told when there
//                                   is none or the feed failed
//   checkForUpdatesInBackground()   the scheduled check: offers a newer
//                                   release, says nothing otherwise
//   checkForUpdatesWithDriver()     any driver; refused while another runs
//
// A release offered and accepted is downloaded, proven to come from the
// maker (ZRUpdateDownload) and shown in the file manager for the user to
// install; nothing downloaded is ever run. The framework has no system
// profile to send.
//
// Everything that reaches outside the process is injectable, so tests never
// touch the internet, the desktop or the test process's own life: the
// network access manager, the TLS configuration, the URL opener (web site,
// default browser), the file revealer (file manager) and the terminator
// (asking the application to quit through its normal termination).
// Main thread.

#include <QtCore/QString>
#include <QtCore/QUrl>
#include <QtNetwork/QSslConfiguration>

#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;
class ZRAppcast;
class ZRAppcastItem;
class ZRUpdateDriver;
class ZRUpdaterDelegate;

namespace platform {
class Bundle;
class UserDefaults;
} // namespace platform

class ZRAppcastUpdater
{
public:
    ZRAppcastUpdater();
    virtual ~ZRAppcastUpdater();
    ZRAppcastUpdater(const ZRAppcastUpdater&) = delete;
    ZRAppcastUpdater& operator=(const ZRAppcastUpdater&) = delete;

    // Not owned; outlives the updater's checks.
    ZRUpdaterDelegate* delegate() const { return m_delegate; }
    void setDelegate(ZRUpdaterDelegate* delegate) { m_delegate = delegate; }

    // The bundle being updated: the main bundle unless set.
    std::shared_ptr<platform::Bundle> hostBundle() const;
    void setHostBundle(std::shared_ptr<platform::Bundle> bundle) { m_hostBundle = std::move(bundle); }
    // Set, or the host's "ZRUpdateFeedURL"; empty when neither.
    QUrl feedURL() const;
    void setFeedURL(const QUrl& url) { m_feedURL = url; }
    // The host's "ZRWebsiteURL"; empty when absent.
    QUrl websiteURL() const;
    // The host's "ZRUpdatePublicKey"; null when absent.
    QString publicKey() const;

    // The settings the framework keeps in the user defaults, both booleans:
    // whether the scheduled update checks run, and the user's choice about
    // sending a system profile with the feed request. The profile choice is
    // kept only so that it survives an upgrade: whatever it says, no profile
    // is ever sent (sendsSystemProfile()). Earlier releases of the framework
    // kept that choice under legacyIncludeSystemProfileKey().
    static QString automaticChecksKey() { return QStringLiteral("ZRUpdateCheckAutomatically"); }
    static QString sendsSystemProfileKey() { return QStringLiteral("ZRUpdateSendsSystemProfile"); }
    static QString legacyIncludeSystemProfileKey() { return QStringLiteral("ZRUpdateIncludeSystemProfile"); }

    // Asked before each feed request; the framework never sends one.
    virtual bool sendsSystemProfile() const;
    // The feed address with the delegate's parameters added to its query.
    QUrl feedRequestURL(const QUrl& feedURL);

    void checkForUpdates();
    void checkForUpdatesInBackground();
    bool checkForUpdatesWithDriver(std::shared_ptr<ZRUpdateDriver> driver);
    bool updateInProgress() const;
    // The running driver, or the last one.
    std::shared_ptr<ZRUpdateDriver> driver() const { return m_driver; }

    // The delegate's answer, else: no minimum system version, or one not above
    // the running system's.
    bool hostSupportsItem(const ZRAppcastItem& item);
    // The delegate's answer, else the supported item with the highest
    // version when it is newer than the host's; null for none.
    std::shared_ptr<const ZRAppcastItem> bestValidUpdateInAppcast(const ZRAppcast& appcast);

    // ---- services (see the class comment)
    QNetworkAccessManager* networkAccessManager();
    void setNetworkAccessManager(QNetworkAccessManager* manager) { m_networkAccessManager = manager; }
    std::optional<QSslConfiguration> sslConfiguration() const { return m_sslConfiguration; }
    void setSslConfiguration(const QSslConfiguration& configuration) { m_sslConfiguration = configuration; }
    // Milliseconds a transfer may stall before it is ended.
    int transferTimeout() const { return m_transferTimeout; }
    void setTransferTimeout(int milliseconds) { m_transferTimeout = milliseconds; }
    // Where private download folders are made: the caches folder's "Updates".
    QString downloadFolder() const;
    void setDownloadFolder(const QString& path) { m_downloadFolder = path; }
    std::shared_ptr<platform::UserDefaults> userDefaults() const;
    void setUserDefaults(std::shared_ptr<platform::UserDefaults> defaults) { m_userDefaults = std::move(defaults); }

    void setURLOpener(std::function<bool(const QUrl&)> opener) { m_urlOpener = std::move(opener); }
    bool openURL(const QUrl& url);
    void setFileRevealer(std::function<bool(const QString&)> revealer) { m_fileRevealer = std::move(revealer); }
    bool revealFile(const QString& path);
    void setTerminator(std::function<void()> terminator) { m_terminator = std::move(terminator); }
    // Asks the application to terminate.
    void terminate();

private:
    ZRUpdaterDelegate* m_delegate = nullptr;
    std::shared_ptr<platform::Bundle> m_hostBundle;
    QUrl m_feedURL;
    std::shared_ptr<ZRUpdateDriver> m_driver;
    std::unique_ptr<QNetworkAccessManager> m_ownNetworkAccessManager;
    QNetworkAccessManager* m_networkAccessManager = nullptr;
    std::optional<QSslConfiguration> m_sslConfiguration;
    int m_transferTimeout = 30000;
    QString m_downloadFolder;
    std::shared_ptr<platform::UserDefaults> m_userDefaults;
    std::function<bool(const QUrl&)> m_urlOpener;
    std::function<bool(const QString&)> m_fileRevealer;
    std::function<void()> m_terminator;
};
