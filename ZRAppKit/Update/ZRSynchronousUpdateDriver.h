#pragma once

// The driver of the compatibility check: loads the feed and waits for it,
// without any interface. checkForUpdatesAtURL() returns once the feed has
// been read or has failed; meanwhile it turns the event loop in slices of at
// most 0.1 s, so progress windows move and the network's callbacks arrive.
// A valid update found ends the driver instead of being presented. Main
// thread.

#include "ZRAppKit/Update/ZRUpdateDriver.h"

class QEventLoop;

class ZRSynchronousUpdateDriver : public ZRUpdateDriver
{
public:
    using ZRUpdateDriver::ZRUpdateDriver;

    void checkForUpdatesAtURL(const QUrl& url, const std::shared_ptr<platform::Bundle>& host) override;
    // The loaded feed; null when it failed to load.
    std::shared_ptr<ZRAppcast> appcast() const { return m_appcast; }
    void abortUpdate() override;

protected:
    void appcastDidFinishLoading(const std::shared_ptr<ZRAppcast>& appcast) override;
    void didFindValidUpdate() override;

private:
    std::shared_ptr<ZRAppcast> m_appcast;
    QEventLoop* m_slice = nullptr;
};
