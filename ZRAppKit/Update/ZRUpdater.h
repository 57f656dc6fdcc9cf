#pragma once

// The application's one updater. Besides the framework's update checks it
// decides at start-up whether this release still supports an installed
// component (the photo application, the running system), from the
// compatibility attributes of the feed's items:
//
//   "<N>:<P>MaxVersion"          newest component version the item's release supports
//   "<N>:<P>CompatibilityType"   "error" or "warning"
//   "<N>:<P>Message"             text for the user; "%V" stands for the installed version
//
// with N the namespace ("varn") and P the key prefix ("iPhoto", "system").
// The newest supported version learned is remembered in the user default
// "<P>MaxVersion", so the feed is read again only once the component has
// been updated past it.
//
// checkCompatibilityOfVersion() blocks the main thread while the feed loads
// (a progress window shows meanwhile) and answers YES, except when the
// release is incompatible with an "error" type: then, after the alert, the
// application is asked to terminate through its normal termination and the
// answer is NO, so the caller goes no further. The feed's message is shown
// as plain text. No system profile is ever sent. A feed that cannot be
// reached holds the start up for at most compatibilityTransferTimeout()
// (5 s unless set): the check then answers YES. Main thread.

#include "ZRAppKit/Update/ZRAppcastUpdater.h"

#include <QtCore/QString>

#include <memory>

class ZRProgressController;

class ZRUpdater : public ZRAppcastUpdater
{
public:
    ZRUpdater();
    ~ZRUpdater() override;

    void createProgressController();
    ZRProgressController* progressController() const { return m_progressController.get(); }

    bool sendsSystemProfile() const override;
    void performForcedUpdate();
    bool checkCompatibilityOfVersion(const QString& version, const QString& featureNamespace, const QString& keyPrefix);
    // Milliseconds the compatibility check's feed transfer may stall (from
    // the request on, connecting included); never longer
    // than transferTimeout().
    int compatibilityTransferTimeout() const { return m_compatibilityTransferTimeout; }
    void setCompatibilityTransferTimeout(int milliseconds) { m_compatibilityTransferTimeout = milliseconds; }

private:
    int m_compatibilityTransferTimeout = 5000;
    std::shared_ptr<ZRProgressController> m_progressController;
    bool m_suppressSendingSystemProfile = false;
};
