#pragma once

// The front-window enforcer's pass over the window server's list: while a
// task launches iPhoto activated, the main window, where the user follows the
// task, is put back in front of the first iPhoto window that covers it.
//
// One pass (VLPerformFrontWindowPass):
//   1. read the on-screen windows above the main window, front to back;
//   2. for each one whose owner is named "iPhoto", order the main window
//      directly above it; the walk goes on over the rest of the list, so with
//      several such windows the main window ends directly above the last of
//      them in the list (the backmost);
//   3. the pass answers whether it ordered the main window, which ends the
//      enforcing; a pass that finds no iPhoto window above it does nothing.
// Windows behind the main window and windows of other applications never
// count. Without a window list (Wayland, offscreen) a pass does nothing.
//
// The list is read through VLWindowServerList, so the pass can be run over a
// list of a test's own; the session's list is VLX11WindowList. Main thread.

#include "Varnel/Source/ShellServices/VLFrontWindowEnforcer.h"

#include <QtCore/QString>

#include <cstdint>
#include <memory>
#include <vector>

// One on-screen window: its number and the name of the application owning it
// (empty when its owner is no application).
struct VLWindowDescription
{
    std::uint32_t windowNumber = 0;
    QString ownerName;

    bool operator==(const VLWindowDescription&) const = default;
};

class VLWindowServerList
{
public:
    virtual ~VLWindowServerList();
    // The on-screen windows above `windowNumber`, front to back; empty when
    // that window is not on screen.
    virtual std::vector<VLWindowDescription> windowsAbove(std::uint32_t windowNumber) = 0;
    // Orders `windowNumber` directly above `sibling`.
    virtual void orderWindowAbove(std::uint32_t windowNumber, std::uint32_t sibling) = 0;
};

// The owner name of the photo application's windows.
inline const QString VLFrontWindowOwnerName = QStringLiteral("iPhoto");

// One pass over `list` for the main window `mainWindowID` (0: none yet, and
// the pass does nothing). True when it ordered the main window.
bool VLPerformFrontWindowPass(VLWindowServerList& list, std::uint32_t mainWindowID);

// The pass for `enforcer` (held weakly), over `list`; over the session's
// window list when none is given (none under Wayland or offscreen: the pass
// then does nothing).
VLFrontWindowEnforcer::EnforcementPass VLWindowServerEnforcementPass(const std::shared_ptr<VLFrontWindowEnforcer>& enforcer,
                                                                     std::shared_ptr<VLWindowServerList> list = nullptr);
// The shared enforcer's pass over the session's window list.
VLFrontWindowEnforcer::EnforcementPass VLWindowServerEnforcementPass();
