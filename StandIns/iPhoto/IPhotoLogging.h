#pragma once

// The logging categories of the iPhoto stand-in
// (QT_LOGGING_RULES="varnel.standin.iphoto*.debug=true").

#include <QtCore/QLoggingCategory>

namespace iphotostandin {

// The library the stand-in has open.
Q_DECLARE_LOGGING_CATEGORY(lcPhotoLibraryDatabase)
// Editing photos in the external editor.
Q_DECLARE_LOGGING_CATEGORY(lcEditSurface)
// Importing files.
Q_DECLARE_LOGGING_CATEGORY(lcPhotoImport)
// Running scripting commands.
Q_DECLARE_LOGGING_CATEGORY(lcScriptEngine)

} // namespace iphotostandin
