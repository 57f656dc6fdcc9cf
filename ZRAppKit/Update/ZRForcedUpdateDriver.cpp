#include "ZRAppKit/Update/ZRForcedUpdateDriver.h"

#include "ZRAppKit/Update/ZRAppcastUpdater.h"
#include "ZRAppKit/Update/ZRUpdateStrings.h"

#include "ZRFoundation/ZRLocalizedString.h"

void ZRForcedUpdateDriver::updateAlertFinishedWithChoice(platform::Alert& alert, ZRUpdateAlertChoice choice)
{
    ZRAppcastUpdater& owner = updater();
    ZRUIBasedUpdateDriver::updateAlertFinishedWithChoice(alert, choice);
    if (choice != ZRUpdateAlertChoice::InstallUpdate)
        owner.terminate();
}

QString ZRForcedUpdateDriver::declineButtonTitle() const
{
    return ZRLocalizedStringFromTable(QStringLiteral("Quit"), ZRUpdateStringsTable, QString());
}
