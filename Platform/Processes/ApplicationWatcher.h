#pragma once

// Announces the launch and the end of every application on the session bus,
// on the main thread, through workspaceCenter():
//   "NSWorkspaceDidLaunchApplicationNotification" when a process comes to own
//       its process-id bus name (and that very process owns it);
//   "NSWorkspaceDidTerminateApplicationNotification" once that process has
//       ended (its pidfd), not when it gives its names up: by then it still runs.
// Both carry "NSApplicationPath" (the bundle's path), "NSApplicationBundleIdentifier",
// "NSApplicationName" and "NSApplicationProcessIdentifier", and no object.
// Processes outside a bundle are not announced.
//
// start() on the main thread, once a QCoreApplication exists; applications
// already running then are announced when they end, not when they started.

#include "Platform/Foundation/NotificationCenter.h"

#include <memory>

namespace platform {

inline constexpr char WorkspaceDidLaunchApplicationNotification[] = "NSWorkspaceDidLaunchApplicationNotification";
inline constexpr char WorkspaceDidTerminateApplicationNotification[] = "NSWorkspaceDidTerminateApplicationNotification";
inline constexpr char ApplicationPathKey[] = "NSApplicationPath";
inline constexpr char ApplicationBundleIdentifierKey[] = "NSApplicationBundleIdentifier";
inline constexpr char ApplicationNameKey[] = "NSApplicationName";
inline constexpr char ApplicationProcessIdentifierKey[] = "NSApplicationProcessIdentifier";

class ApplicationWatcher
{
public:
    ApplicationWatcher() = delete;

    static std::shared_ptr<NotificationCenter> workspaceCenter();
    // Starts watching (idempotent). False when the session bus is not there.
    static bool start();
};

} // namespace platform
