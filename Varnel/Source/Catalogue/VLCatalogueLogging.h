#pragma once

// The logging categories of the library catalogue
// (QT_LOGGING_RULES="varnel.catalogue.*.debug=true").

#include <QtCore/QLoggingCategory>

// Making a library the photo application's current one.
Q_DECLARE_LOGGING_CATEGORY(lcVLLibraryActivation)
// Adding and creating libraries.
Q_DECLARE_LOGGING_CATEGORY(lcVLAdding)
// Searching a library's photos.
Q_DECLARE_LOGGING_CATEGORY(lcVLLibrarySearcher)
// The items of the library list.
Q_DECLARE_LOGGING_CATEGORY(lcVLListItem)
// Running operations on libraries.
Q_DECLARE_LOGGING_CATEGORY(lcVLOperation)
// Watching for the photo application's plug-in.
Q_DECLARE_LOGGING_CATEGORY(lcVLPluginWatcher)
// The rows of the library list.
Q_DECLARE_LOGGING_CATEGORY(lcVLLibraryRow)
// The version table of the photo application.
Q_DECLARE_LOGGING_CATEGORY(lcVLVersionHelper)
