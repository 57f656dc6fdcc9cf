#pragma once

// The library write lock: held for as long as one step writes a library's
// databases or files, it is the exclusive flock on the library's
// "iPhotoLock.data" that iPhoto (and the stand-ins) hold while they have the
// library open. So iPhoto cannot open a library Varnel is writing, and Varnel
// never writes a library another program has open. Never hold it while
// launching iPhoto: iPhoto would find its library locked.
//
//     platform::ErrorPtr error;
//     const auto lock = VLLibraryWriteLock::lockLibrary(*library, &error);
//     if (!lock)
//         return error;
//     ... write the library ...
//
// Taking it waits a second at most: while another process holds the lock it
// fails with error 1100 of VLErrorDomain naming the library, unless the
// holder lets go within that second (a killed or crashed iPhoto is gone from
// the bus a moment before the kernel has closed its files); a lock file that
// cannot be opened (a missing library folder, no permission) or locked gives
// the POSIX error, naming the file and the library. A missing lock file is
// made, as iPhoto makes it.
//
// flock locks belong to open file descriptions, so the lock probe of
// VLLibrary::isInUse() and canOpenWithError(), which opens the file anew,
// would take a lock of this process's own for another copy of iPhoto; it asks
// isHeldByThisProcess() and does not count ours. For the same reason a
// second lock of the same file in this process shares the first (it would
// otherwise be refused by our own lock): the file stays locked until the
// last of them goes. The descriptor is closed on exec, so programs Varnel
// starts never inherit the lock; the kernel drops it with the process, so a
// Varnel that is killed leaves the library free.
//
// Any thread; a lock may be released on another thread than the one that took it.

#include "Platform/Foundation/Error.h"

#include <QtCore/QString>

#include <sys/types.h>

#include <memory>

class VLLibrary;

class VLLibraryWriteLock
{
public:
    // The lock of the library's "iPhotoLock.data"; null with *error when it
    // cannot be taken now.
    static std::unique_ptr<VLLibraryWriteLock> lockLibrary(const VLLibrary& library, platform::ErrorPtr* error);
    // The same for the lock file at `lockPath` of the library called `libraryName`.
    static std::unique_ptr<VLLibraryWriteLock> lockFile(const QString& lockPath, const QString& libraryName,
                                                        platform::ErrorPtr* error);

    // Releases the lock (the last holder in this process unlocks the file).
    ~VLLibraryWriteLock();
    VLLibraryWriteLock(const VLLibraryWriteLock&) = delete;
    VLLibraryWriteLock& operator=(const VLLibraryWriteLock&) = delete;

    const QString& lockPath() const { return m_lockPath; }

    // Whether this process holds the write lock of the file with that device
    // and inode.
    static bool isHeldByThisProcess(dev_t device, ino_t inode);

private:
    VLLibraryWriteLock(QString lockPath, dev_t device, ino_t inode);

    const QString m_lockPath;
    const dev_t m_device;
    const ino_t m_inode;
};
