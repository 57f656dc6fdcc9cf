#pragma once

// The update driver that presents an update to the user: an application-modal
// alert offering the release with "Download" and, by default, "Later".
// "Download" downloads and proves the release (ZRUpdateDownload) behind a
// progress window with Cancel, then shows the verified file in the file
// manager for the user to install; a download that fails its checks is
// deleted and reported in an alert. Anything else ends the driver.
// Finding no update ends it silently. Main thread.

#include "ZRAppKit/Update/ZRUpdateDriver.h"

#include <QtCore/QString>

#include <memory>

class ZRProgressController;
class ZRUpdateDownload;

namespace platform {
class Alert;
}

enum class ZRUpdateAlertChoice { InstallUpdate, RemindLater };

class ZRUIBasedUpdateDriver : public ZRUpdateDriver
{
public:
    explicit ZRUIBasedUpdateDriver(ZRAppcastUpdater& updater);
    ~ZRUIBasedUpdateDriver() override;

    // Acts on the user's answer to the offer.
    virtual void updateAlertFinishedWithChoice(platform::Alert& alert, ZRUpdateAlertChoice choice);

    // Once downloading has begun: the progress window (closed when the
    // download ends, kept until the driver goes) and the download.
    ZRProgressController* progressController() const { return m_progress.get(); }
    ZRUpdateDownload* download() const { return m_download.get(); }
    // The verified file once the download succeeded.
    QString downloadedFilePath() const { return m_downloadedFilePath; }

    void abortUpdate() override;

protected:
    void didFindValidUpdate() override;
    // The second button of the offer.
    virtual QString declineButtonTitle() const;
    // Reports a failed download; then the driver ends.
    virtual void downloadDidFail(const platform::ErrorPtr& error);

private:
    void beginDownload();
    void downloadDidFinish(const QString& path, const platform::ErrorPtr& error);
    void endProgress();

    std::shared_ptr<ZRProgressController> m_progress;
    std::unique_ptr<ZRUpdateDownload> m_download;
    QString m_downloadedFilePath;
    bool m_cancelling = false;
};
