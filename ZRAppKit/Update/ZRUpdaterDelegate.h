#pragma once

// What the update framework asks of the application. Each question has a
// default that does not answer (nullopt); the framework then sends no
// parameters with the feed request, judges an item by its own rule (no
// minimum system version, or one not above the running system's), and picks
// the newest supported item newer than the application. Main thread.

#include "Platform/Foundation/Value.h"

#include <memory>
#include <optional>

class ZRAppcast;
class ZRAppcastItem;
class ZRAppcastUpdater;

class ZRUpdaterDelegate
{
public:
    virtual ~ZRUpdaterDelegate();

    // Dictionaries with "key", "value", "visibleKey" and "visibleValue"; the
    // "key" and "value" of each are sent with the feed request. The updater
    // never sends a system profile, so `sendingSystemProfile` is false.
    virtual std::optional<platform::ValueArray> feedParametersForUpdater(ZRAppcastUpdater& updater,
                                                                         bool sendingSystemProfile);
    // Whether the item's release runs on this host.
    virtual std::optional<bool> hostSupportsItem(const ZRAppcastItem& item);
    // The item to offer; a null pointer inside the answer means no update.
    virtual std::optional<std::shared_ptr<const ZRAppcastItem>> bestValidUpdateInAppcast(const ZRAppcast& appcast,
                                                                                         ZRAppcastUpdater& updater);
};
