#pragma once

// The window server's list on X11: the window manager's stacking list of
// client windows (the root window's _NET_CLIENT_LIST_STACKING, bottom to
// top), of which only mapped windows count as on screen, each window's owner
// found through its _NET_WM_PID (the running application with that process
// id, by its bundle's name).
//
// Ordering a window above another asks the window manager with
// _NET_RESTACK_WINDOW where it supports it (a client window lies inside the
// manager's frame, so its stacking is the manager's); without a manager that
// supports it the window is configured directly above its sibling.
//
// Only X11 has such a list: forApplication() answers none when the
// application shows its windows through Wayland, offscreen or any other
// platform. Main thread (the connection is the application's).

#include "Varnel/Source/Shell/VLFrontWindowPass.h"

#include <cstdint>
#include <functional>
#include <memory>

struct xcb_connection_t;

class VLX11WindowList final : public VLWindowServerList
{
public:
    // The name of the application running as a process; empty for none.
    using OwnerNameLookup = std::function<QString(std::uint32_t pid)>;

    // The list of the X11 display the application's windows are on; null
    // when they are not on one.
    static std::shared_ptr<VLX11WindowList> forApplication();

    // Over `connection`, which the caller keeps open while the list lives;
    // owners found through the running applications unless `lookup` is given.
    explicit VLX11WindowList(xcb_connection_t* connection, OwnerNameLookup lookup = {});
    ~VLX11WindowList() override;

    std::vector<VLWindowDescription> windowsAbove(std::uint32_t windowNumber) override;
    void orderWindowAbove(std::uint32_t windowNumber, std::uint32_t sibling) override;

private:
    std::uint32_t atom(const char* name);
    std::uint32_t rootOf(std::uint32_t window);
    bool isViewable(std::uint32_t window);
    bool managerSupports(std::uint32_t root, std::uint32_t atom);

    xcb_connection_t* m_connection;
    OwnerNameLookup m_lookup;
};
