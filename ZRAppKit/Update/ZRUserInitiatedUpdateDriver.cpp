#include "ZRAppKit/Update/ZRUserInitiatedUpdateDriver.h"

#include "ZRAppKit/Update/ZRAppcastUpdater.h"
#include "ZRAppKit/Update/ZRUpdateStrings.h"

#include "ZRAppKit/ZRAlertAdditions.h"

#include "ZRFoundation/ZRBundleAdditions.h"
#include "ZRFoundation/ZRLocalizedString.h"
#include "ZRFoundation/ZRVersionNumber.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/UI/Alert.h"

void ZRUserInitiatedUpdateDriver::didNotFindUpdate()
{
    const auto& bundle = host() ? host() : updater().hostBundle();
    const auto own = zr_displayVersionNumber(*bundle);
    const auto alert = alertWithMessageText(
        ZRLocalizedStringFromTable(QStringLiteral("You're up to date"), ZRUpdateStringsTable, QString()),
        ZRLocalizedStringFromTable(QStringLiteral("%@ %@ is the newest release."), ZRUpdateStringsTable, QString(),
                                   ZRUpdateHostName(*bundle), own ? own->versionString() : QString()),
        {ZRLocalizedStringFromTable(QStringLiteral("OK"), ZRUpdateStringsTable, QString())});
    alert->setAlertStyle(platform::Alert::Style::Informational);
    alert->runModal();
    ZRUIBasedUpdateDriver::didNotFindUpdate();
}

void ZRUserInitiatedUpdateDriver::appcastDidFailToLoad(const platform::ErrorPtr& error)
{
    const auto alert = alertWithMessageText(
        ZRLocalizedStringFromTable(QStringLiteral("Update check failed"), ZRUpdateStringsTable, QString()),
        error ? error->localizedDescription() : QString(),
        {ZRLocalizedStringFromTable(QStringLiteral("OK"), ZRUpdateStringsTable, QString())});
    alert->runModal();
    ZRUIBasedUpdateDriver::appcastDidFailToLoad(error);
}
