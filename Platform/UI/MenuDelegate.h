#pragma once

// The delegate of a menu: asked to rebuild the menu each time it is about to
// open, so that a menu whose items depend on what is on screen (the Sort and
// Show submenus) is always current.
//
//     platform::MenuDelegate::attach(sortMenu, contentPane);
//
// The delegate is held weakly: once it has gone the menu opens as it is. A
// menu has at most one delegate; attaching again replaces it, attaching null
// removes it. Main thread.

#include <memory>

class QMenu;

namespace platform {

class MenuDelegate
{
public:
    virtual ~MenuDelegate();

    // The menu is about to open; the delegate may add and remove items.
    virtual void menuNeedsUpdate(QMenu& menu) = 0;

    static void attach(QMenu* menu, const std::weak_ptr<MenuDelegate>& delegate);
    // The delegate attached to the menu; null when none or gone.
    static std::shared_ptr<MenuDelegate> of(const QMenu* menu);
};

} // namespace platform
