#pragma once

// Commands sent to a main window as its menu items send them, and the wait
// for the sheets they show: shared by the window's fixtures with and
// without the iPhoto stand-in.

#include "Varnel/Source/Application/VLMainWindowController.h"

#include "Platform/Foundation/MainQueue.h"
#include "Platform/UI/Application.h"
#include "Platform/UI/ModalTestHook.h"
#include "Platform/UI/UserInterfaceItem.h"

#include <QtGui/QAction>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>

namespace mainwindowtest {

// Sends the action as a menu item of that tag and represented object would,
// once the window's validation has enabled it.
inline void sendAsMenuItem(VLMainWindowController& controller, const QString& action, std::int64_t tag = 0,
                           const platform::Value& represented = {})
{
    QAction qAction(action);
    auto& item = platform::UserInterfaceItem::of(&qAction);
    item.setAction(action);
    item.setTag(tag);
    item.setRepresentedObject(represented);
    ASSERT_TRUE(controller.validateMenuItem(&item)) << action.toStdString();
    controller.performSelector(action, {platform::Value::fromObject(&item)});
}

// Waits until every sheet the hook saw has ended and the window has none.
inline bool sheetsEnded(VLMainWindowController& controller, const platform::ModalTestHook& hook,
                        std::chrono::milliseconds patience)
{
    return platform::runMainLoopUntil(
        [&] {
            for (const platform::ModalRecord& record : hook.records())
                if (!record.returnCode)
                    return false;
            return !platform::Application::shared().attachedSheet(controller.window());
        },
        patience);
}

} // namespace mainwindowtest
