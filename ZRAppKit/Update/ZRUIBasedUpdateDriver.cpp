#include "ZRAppKit/Update/ZRUIBasedUpdateDriver.h"

#include "ZRAppKit/Update/ZRAppcastItem.h"
#include "ZRAppKit/Update/ZRAppcastUpdater.h"
#include "ZRAppKit/Update/ZRUpdateDownload.h"
#include "ZRAppKit/Update/ZRUpdateLogging.h"
#include "ZRAppKit/Update/ZRUpdateStrings.h"

#include "ZRAppKit/ZRAlertAdditions.h"
#include "ZRAppKit/ZRProgressController.h"

#include "ZRFoundation/ZRBundleAdditions.h"
#include "ZRFoundation/ZRLocalizedString.h"
#include "ZRFoundation/ZRVersionNumber.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/UI/Alert.h"
#include "Platform/UI/ModalResponse.h"

#include <QtWidgets/QPushButton>

ZRUIBasedUpdateDriver::ZRUIBasedUpdateDriver(ZRAppcastUpdater& updater)
    : ZRUpdateDriver(updater)
{
}

ZRUIBasedUpdateDriver::~ZRUIBasedUpdateDriver()
{
    endProgress();
}

QString ZRUIBasedUpdateDriver::declineButtonTitle() const
{
    return ZRLocalizedStringFromTable(QStringLiteral("Later"), ZRUpdateStringsTable, QString());
}

void ZRUIBasedUpdateDriver::didFindValidUpdate()
{
    const auto item = updateItem();
    const auto& bundle = host() ? host() : updater().hostBundle();
    const QString name = ZRUpdateHostName(*bundle);
    const auto own = zr_displayVersionNumber(*bundle);
    const QString title = ZRLocalizedStringFromTable(QStringLiteral("%@ %@ is available"), ZRUpdateStringsTable,
                                                     QString(), name, item->displayVersionString());
    const QString text = ZRLocalizedStringFromTable(
        QStringLiteral("You have version %@. Download the new release now? It is checked before it is shown to you, "
                       "and you install it with your system's package tools."),
        ZRUpdateStringsTable, QString(), own ? own->versionString() : QStringLiteral("?"));
    const auto alert = alertWithMessageText(
        title, text,
        {ZRLocalizedStringFromTable(QStringLiteral("Download"), ZRUpdateStringsTable, QString()), declineButtonTitle()});
    alert->setAlertStyle(platform::Alert::Style::Informational);
    const int code = alert->runModal();
    updateAlertFinishedWithChoice(*alert, code == platform::AlertFirstButtonReturn ? ZRUpdateAlertChoice::InstallUpdate
                                                                                  : ZRUpdateAlertChoice::RemindLater);
}

void ZRUIBasedUpdateDriver::updateAlertFinishedWithChoice(platform::Alert&, ZRUpdateAlertChoice choice)
{
    if (choice == ZRUpdateAlertChoice::InstallUpdate)
        beginDownload();
    else
        abortUpdate();
}

void ZRUIBasedUpdateDriver::beginDownload()
{
    const auto item = updateItem();
    ZRUpdateDownload::Settings settings;
    settings.manager = updater().networkAccessManager();
    settings.sslConfiguration = updater().sslConfiguration();
    settings.transferTimeoutMilliseconds = updater().transferTimeout();
    settings.parentFolder = updater().downloadFolder();
    settings.publicKey = updater().publicKey();
    m_download = std::make_unique<ZRUpdateDownload>(item, settings);

    m_progress = std::make_shared<ZRProgressController>();
    const auto& bundle = host() ? host() : updater().hostBundle();
    m_progress->setProgressMessage(ZRLocalizedStringFromTable(QStringLiteral("Downloading %@ %@..."), ZRUpdateStringsTable,
                                                              QString(), ZRUpdateHostName(*bundle),
                                                              item->displayVersionString()));
    m_progress->setIndeterminate(false);
    m_progress->setMinValue(0);
    m_progress->setMaxValue(static_cast<double>(std::max<std::int64_t>(item->length(), 1)));
    m_progress->setDoubleValue(0);
    m_progress->setCancelButtonEnabled(true);
    ZRUpdateDownload* download = m_download.get();
    QObject::connect(m_progress->cancelButton(), &QPushButton::clicked, context(), [this, download] {
        m_cancelling = true;
        download->cancel();
    });
    m_progress->sizeToFit();
    m_progress->beginProgressWithWindow(nullptr);

    ZRProgressController* progress = m_progress.get();
    m_download->setProgressHandler([progress](std::int64_t received, std::int64_t) {
        progress->setDoubleValue(static_cast<double>(received));
    });
    m_download->start([this](const QString& path, const platform::ErrorPtr& error) { downloadDidFinish(path, error); });
}

void ZRUIBasedUpdateDriver::downloadDidFinish(const QString& path, const platform::ErrorPtr& error)
{
    endProgress();
    if (m_cancelling) {
        abortUpdate();
        return;
    }
    if (error) {
        downloadDidFail(error);
        return;
    }
    m_downloadedFilePath = path;
    updater().revealFile(path);
    const auto& bundle = host() ? host() : updater().hostBundle();
    const auto alert = alertWithMessageText(
        ZRLocalizedStringFromTable(QStringLiteral("Update downloaded"), ZRUpdateStringsTable, QString()),
        ZRLocalizedStringFromTable(QStringLiteral("%@ %@ was downloaded and checked. It is shown in your file manager: "
                                                  "install it with your system's package tools."),
                                   ZRUpdateStringsTable, QString(), ZRUpdateHostName(*bundle),
                                   updateItem()->displayVersionString()),
        {ZRLocalizedStringFromTable(QStringLiteral("OK"), ZRUpdateStringsTable, QString())});
    alert->setAlertStyle(platform::Alert::Style::Informational);
    alert->runModal();
    abortUpdate();
}

void ZRUIBasedUpdateDriver::downloadDidFail(const platform::ErrorPtr& error)
{
    const auto alert = alertWithMessageText(
        ZRLocalizedStringFromTable(QStringLiteral("Update failed"), ZRUpdateStringsTable, QString()),
        error ? error->localizedDescription() : QString(),
        {ZRLocalizedStringFromTable(QStringLiteral("OK"), ZRUpdateStringsTable, QString())});
    alert->runModal();
    abortUpdate();
}

void ZRUIBasedUpdateDriver::endProgress()
{
    // Closed, not destroyed: its Cancel button may be the one whose click ends
    // it. The window goes with the driver.
    if (m_progress)
        m_progress->endProgress();
}

void ZRUIBasedUpdateDriver::abortUpdate()
{
    endProgress();
    if (m_download && m_downloadedFilePath.isEmpty() && !m_cancelling) {
        m_cancelling = true;
        m_download->cancel();
    }
    ZRUpdateDriver::abortUpdate();
}
