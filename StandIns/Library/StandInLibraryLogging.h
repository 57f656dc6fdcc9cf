#pragma once

// The logging categories of the stand-ins' library model
// (QT_LOGGING_RULES="varnel.standin.*.debug=true").

#include <QtCore/QLoggingCategory>

namespace standin {

// Writing AlbumData.xml.
Q_DECLARE_LOGGING_CATEGORY(lcAlbumData)
// Writing the AlbumData.xml of an iPhoto 9 or Aperture library.
Q_DECLARE_LOGGING_CATEGORY(lcRedRockAlbumData)
// Importing files, and undoing an import that did not finish.
Q_DECLARE_LOGGING_CATEGORY(lcImport)
// Opening a library and changing it.
Q_DECLARE_LOGGING_CATEGORY(lcLibrary)

} // namespace standin
