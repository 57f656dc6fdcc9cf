#pragma once

// Opening files that come from outside (libraries, preferences, property
// lists) for reading without waiting on them. Any thread.

#include <QtCore/QString>

namespace platform {

// Opens the item for reading only when it is a regular file, following a
// final symbolic link. The open never waits: a named pipe, a device or a
// socket put where a file was expected is refused, as a folder is. Answers a
// blocking descriptor that the caller closes, or -1 with errno set: the
// open's own error, EISDIR for a folder, EINVAL for any other item that is
// no regular file.
int openRegularFileForReading(const QString& path);

} // namespace platform
