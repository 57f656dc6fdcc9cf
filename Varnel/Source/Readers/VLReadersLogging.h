#pragma once

// The logging categories of the library readers
// (QT_LOGGING_RULES="varnel.readers.*.debug=true").

#include <QtCore/QLoggingCategory>

// The checksum database of a library.
Q_DECLARE_LOGGING_CATEGORY(lcVLChecksumDatabase)
// Walking the records of a checksum database.
Q_DECLARE_LOGGING_CATEGORY(lcVLChecksumRecordEnumerator)
// Reading an iPhoto 9 or Aperture library.
Q_DECLARE_LOGGING_CATEGORY(lcVLRedRockAlbums)
// Building the snapshot's objects and albums from what a reader read.
Q_DECLARE_LOGGING_CATEGORY(lcVLReaderToolkit)
