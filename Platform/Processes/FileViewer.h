#pragma once

// Showing an item to the user in the desktop's file manager.
//
// The file manager is asked over the session bus (org.freedesktop.FileManager1,
// method ShowItems with the item's file URL) when a program serves that name
// there or the bus can start one; otherwise the item's folder is opened with
// "xdg-open", started directly (no shell) and left running on its own. Neither
// waits for the file manager to appear. Any thread.

#include "Platform/Foundation/Error.h"

#include <QtCore/QString>

namespace platform {

inline const QString FileManagerServiceName = QStringLiteral("org.freedesktop.FileManager1");

// Selects the item in a file manager window. False, with a POSIX-domain error
// naming the path, when no file manager could be asked.
bool selectFileInFileViewer(const QString& path, ErrorPtr* error);

} // namespace platform
