#pragma once

// Alerts made in one call and run as sheets that report to a callback.
//
// - alertWithMessageText(): a new alert with the texts and one button per
//   title in array order (the first is the default, rightmost button).
// - zr_beginSheetModalForWindow(): runs the alert as a sheet on the window;
//   zr_alertDidEnd() calls the handler with the button's return code (1000
//   for the first button, 1001, ...) and releases it. The alert leaves the
//   screen as alert sheets do, after the handler.
// - ZRBeginAlertSheet(): an alert sheet with the title as message, the
//   message built from the format and its arguments as informative text,
//   and only "OK". The built message is shown as it is, never used as a
//   format again: a "%" inside an argument (a library name) shows literally.
//   Without a window it is shown application-modally, without waiting.
//
// Main thread.

#include "ZRAppKit/ZRApplicationAdditions.h"

#include "Platform/Foundation/Format.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <memory>
#include <utility>

class QWidget;

namespace platform {
class Alert;
}

std::shared_ptr<platform::Alert> alertWithMessageText(const QString& messageText, const QString& informativeText,
                                                      const QStringList& buttonTitles);

void zr_beginSheetModalForWindow(platform::Alert& alert, QWidget* window, ZRSheetCompletionHandler completionHandler);
void zr_alertDidEnd(platform::Alert& alert, int returnCode,
                    const std::shared_ptr<ZRSheetCompletionHandler>& contextInfo);

// The sheet of ZRBeginAlertSheet() for a message already built.
void ZRBeginAlertSheetWithMessage(const QString& title, QWidget* window, const QString& message);

template <class... A>
void ZRBeginAlertSheet(const QString& title, QWidget* window, const QString& messageFormat, A&&... arguments)
{
    ZRBeginAlertSheetWithMessage(title, window, platform::format(messageFormat, std::forward<A>(arguments)...));
}
