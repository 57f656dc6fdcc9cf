#pragma once

// The driver of an update the user cannot decline without quitting: the
// offer's second button is "Quit", and any answer other than installing asks
// the application to terminate (through the updater's terminator). Started by
// ZRUpdater::performForcedUpdate(). Main thread.

#include "ZRAppKit/Update/ZRUIBasedUpdateDriver.h"

class ZRForcedUpdateDriver : public ZRUIBasedUpdateDriver
{
public:
    using ZRUIBasedUpdateDriver::ZRUIBasedUpdateDriver;

    void updateAlertFinishedWithChoice(platform::Alert& alert, ZRUpdateAlertChoice choice) override;

protected:
    QString declineButtonTitle() const override;
};
