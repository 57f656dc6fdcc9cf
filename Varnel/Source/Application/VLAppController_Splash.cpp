// The application delegate and the welcome window.

#include "Varnel/Source/Application/VLAppController.h"

#include "Varnel/Source/Application/VLMainWindowController.h"
#include "Varnel/Source/Application/VLSplashWindowController.h"

#include "Platform/Foundation/Class.h"
#include "Platform/Foundation/MainQueue.h"
#include "Platform/Foundation/Notification.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/NotificationObserverToken.h"
#include "Platform/Foundation/UserDefaults.h"

#include <QtWidgets/QWidget>

platform::ClassBuilder<VLAppController>& addSplashActionMethods(platform::ClassBuilder<VLAppController>& builder)
{
    return builder.method<&VLAppController::showSplashWindow>(QStringLiteral("showSplashWindow:"));
}

void VLAppController::showSplashWindow(const platform::Value&)
{
    if (!m_splashWindowController) {
        const auto self = std::static_pointer_cast<VLAppController>(shared_from_this());
        const std::weak_ptr<VLAppController> weakSelf = self;
        auto controller = VLSplashWindowController::create(QStringLiteral("SplashScreen"));
        controller->setDelegate(self);
        m_splashWindowObserver = platform::NotificationCenter::defaultCenter()->addObserver(
            VLSplashWindowController::windowWillCloseNotification(), controller.get(), nullptr,
            [weakSelf](const platform::Notification& notification) {
                if (const auto self = weakSelf.lock())
                    self->splashWindowDidClose(notification);
            });
        m_splashWindowController = std::move(controller);
    }
    m_splashWindowController->showWindow();
    platform::UserDefaults::standardUserDefaults()->setBool(true, splashWindowShownKey());
}

void VLAppController::startFindLibrariesForSplashController(VLSplashWindowController& controller)
{
    if (controller.isWindowLoaded())
        controller.window()->close();
    if (m_mainWindowController)
        m_mainWindowController->findLibraries(platform::Value());
}

void VLAppController::splashWindowDidClose(const platform::Notification& notification)
{
    if (!m_splashWindowController || notification.object() != m_splashWindowController.get())
        return;
    m_splashWindowObserver.reset();
    // The window is inside its own close event: it goes once that is over.
    platform::MainQueue::async([closed = std::move(m_splashWindowController)] {});
    m_splashWindowController = nullptr;
}
