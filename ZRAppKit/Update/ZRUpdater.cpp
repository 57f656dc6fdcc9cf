#include "ZRAppKit/Update/ZRUpdater.h"

#include "ZRAppKit/Update/ZRAppcast.h"
#include "ZRAppKit/Update/ZRAppcastItem.h"
#include "ZRAppKit/Update/ZRForcedUpdateDriver.h"
#include "ZRAppKit/Update/ZRScheduledUpdateDriver.h"
#include "ZRAppKit/Update/ZRSynchronousUpdateDriver.h"
#include "ZRAppKit/Update/ZRUpdateLogging.h"
#include "ZRAppKit/Update/ZRUpdateStrings.h"

#include "ZRAppKit/ZRAlertAdditions.h"
#include "ZRAppKit/ZRProgressController.h"

#include "ZRFoundation/ZRBundleAdditions.h"
#include "ZRFoundation/ZRLocalizedString.h"
#include "ZRFoundation/ZRVersionNumber.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/UI/Alert.h"
#include "Platform/UI/ModalResponse.h"

#include <QtWidgets/QPushButton>

#include <algorithm>

namespace {

// A missing version compares as the same as any version.
bool isLower(const QString& version, const QString& than)
{
    if (version.isNull() || than.isNull())
        return false;
    return ZRVersionNumber::compareVersionString(version, than) == platform::ComparisonResult::OrderedAscending;
}

// Clears the flag however the check ends.
class SuppressProfile
{
public:
    explicit SuppressProfile(bool& flag)
        : m_flag(flag)
    {
        m_flag = true;
    }
    ~SuppressProfile() { m_flag = false; }
    SuppressProfile(const SuppressProfile&) = delete;
    SuppressProfile& operator=(const SuppressProfile&) = delete;

private:
    bool& m_flag;
};

// The updater's transfer timeout, at most `milliseconds`, while it lives (0,
// no timeout, counts as longer than any).
class ScopedTransferTimeout
{
public:
    ScopedTransferTimeout(ZRAppcastUpdater& updater, int milliseconds)
        : m_updater(updater)
        , m_saved(updater.transferTimeout())
    {
        m_updater.setTransferTimeout(m_saved > 0 ? std::min(m_saved, milliseconds) : milliseconds);
    }
    ~ScopedTransferTimeout() { m_updater.setTransferTimeout(m_saved); }
    ScopedTransferTimeout(const ScopedTransferTimeout&) = delete;
    ScopedTransferTimeout& operator=(const ScopedTransferTimeout&) = delete;

private:
    ZRAppcastUpdater& m_updater;
    int m_saved;
};

} // namespace

ZRUpdater::ZRUpdater() = default;

ZRUpdater::~ZRUpdater()
{
    if (m_progressController)
        m_progressController->endProgress();
}

void ZRUpdater::createProgressController()
{
    if (!m_progressController)
        m_progressController = std::make_shared<ZRProgressController>();
}

bool ZRUpdater::sendsSystemProfile() const
{
    return m_suppressSendingSystemProfile ? false : ZRAppcastUpdater::sendsSystemProfile();
}

void ZRUpdater::performForcedUpdate()
{
    checkForUpdatesWithDriver(std::make_shared<ZRForcedUpdateDriver>(*this));
}

bool ZRUpdater::checkCompatibilityOfVersion(const QString& version, const QString& featureNamespace,
                                            const QString& keyPrefix)
{
    // 1. No profile while the check runs; the names of this component.
    const SuppressProfile suppress(m_suppressSendingSystemProfile);
    const QString rememberedKey = platform::format(QStringLiteral("%@MaxVersion"), keyPrefix);
    const QString maxVersionKey = platform::format(QStringLiteral("%@:%@MaxVersion"), featureNamespace, keyPrefix);
    const QString typeKey = platform::format(QStringLiteral("%@:%@CompatibilityType"), featureNamespace, keyPrefix);
    const QString messageKey = platform::format(QStringLiteral("%@:%@Message"), featureNamespace, keyPrefix);
    const std::shared_ptr<platform::UserDefaults> defaults = userDefaults();

    // 2. Known to be supported: no feed.
    const QString remembered = defaults->stringForKey(rememberedKey);
    if (!remembered.isNull() && !isLower(remembered, version))
        return true;

    // 3. The feed, behind the progress window. The start waits for it: a
    // feed that cannot be reached ends soon.
    std::shared_ptr<ZRAppcast> appcast;
    {
        const ScopedTransferTimeout timeout(*this, m_compatibilityTransferTimeout);
        auto driver = std::make_shared<ZRSynchronousUpdateDriver>(*this);
        createProgressController();
        m_progressController->setProgressMessage(ZRLocalizedStringFromTable(
            QStringLiteral("Found new %@ version %@, checking compatibility..."), ZRUpdateStringsTable, QString(),
            keyPrefix, version));
        m_progressController->setCancelButtonEnabled(false);
        m_progressController->sizeToFit();
        m_progressController->beginProgressWithWindow(nullptr);
        driver->checkForUpdatesAtURL(feedURL(), hostBundle());
        m_progressController->endProgress();
        appcast = driver->appcast();
    }

    // 4. The oldest release not older than this one.
    if (!appcast || appcast->items().empty())
        return true;
    const auto own = versionNumber(*hostBundle());
    const QString ownVersion = own ? own->versionString() : QString();
    std::shared_ptr<const ZRAppcastItem> kept;
    for (const auto& item : appcast->items()) {
        if (isLower(item->versionString(), ownVersion))
            continue;
        if (!kept || isLower(item->versionString(), kept->versionString()))
            kept = item;
    }
    if (!kept)
        return true;

    // 5. This release supports the component: remember how far.
    const QString supported = kept->attribute(maxVersionKey);
    if (!isLower(supported, version)) {
        if (supported.isNull())
            defaults->removeObjectForKey(rememberedKey);
        else
            defaults->setString(supported, rememberedKey);
        return true;
    }

    // 6. The newest release supports it: update.
    const std::shared_ptr<const ZRAppcastItem> newest = appcast->items().front();
    const QString type = newest->attribute(typeKey);
    if (!isLower(newest->attribute(maxVersionKey), version)) {
        if (type == QLatin1String("error"))
            performForcedUpdate();
        else
            checkForUpdatesWithDriver(std::make_shared<ZRScheduledUpdateDriver>(*this));
        return true;
    }

    // 7. Nothing supports it. The message is text, never a format.
    QString message = newest->attribute(messageKey);
    message.replace(QStringLiteral("%V"), version);
    const QString visitWebsite = ZRLocalizedStringFromTable(QStringLiteral("Visit website"), ZRUpdateStringsTable, QString());
    if (type == QLatin1String("error")) {
        const auto alert = alertWithMessageText(
            ZRLocalizedStringFromTable(QStringLiteral("Incompatible with %@ %@"), ZRUpdateStringsTable, QString(),
                                       keyPrefix, version),
            message, {ZRLocalizedStringFromTable(QStringLiteral("Quit"), ZRUpdateStringsTable, QString()), visitWebsite});
        alert->setAlertStyle(platform::Alert::Style::Critical);
        if (alert->runModal() == platform::AlertSecondButtonReturn)
            openURL(websiteURL());
        qCWarning(lcZRUpdate).noquote() << "This release does not support" << keyPrefix << version << "; quitting";
        terminate();
        return false;
    }
    if (type == QLatin1String("warning")) {
        const auto alert = alertWithMessageText(
            ZRLocalizedStringFromTable(QStringLiteral("Compatibility warning"), ZRUpdateStringsTable, QString()), message,
            {ZRLocalizedStringFromTable(QStringLiteral("OK"), ZRUpdateStringsTable, QString()), visitWebsite});
        if (alert->runModal() == platform::AlertSecondButtonReturn)
            openURL(websiteURL());
    }
    // 8. The driver is gone and the profile flag cleared on the way out.
    return true;
}
