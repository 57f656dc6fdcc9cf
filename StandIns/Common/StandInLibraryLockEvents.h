#pragma once

// The lock a photo application holds on each library it has open: an
// exclusive flock on the library's "iPhotoLock.data", taken when it opens the
// library and dropped when it lets it go (or exits). A stand-in takes and
// drops it on request (a test standing for a program that has the library open):
//   'Test'/'lock' ----: text    takes the lock of the library at that path,
//                               creating the lock file when missing; 'errn'
//                               is the errno when it cannot (EWOULDBLOCK while
//                               another process holds it)
//   'Test'/'unlk' ----: text    drops it; -1728 when it was not held

#include <QtCore/QString>

namespace standin {

// Holds the lock of the library at `libraryPath`; 0, or the errno of the failure.
int takeLibraryLockOnRequest(const QString& libraryPath);
// False when this process did not hold it.
bool dropLibraryLockOnRequest(const QString& libraryPath);

void installLibraryLockEventHandlers();

} // namespace standin
