#pragma once

// The lock a photo application holds on a library while it has it open: an
// exclusive flock on the library's "iPhotoLock.data" (made when missing),
// which Varnel probes (VLLibrary::isInUse). Held while the object lives; the
// kernel drops it with the process, so a killed stand-in never leaves its
// library locked.

#include <QtCore/QString>

namespace standin {

class LibraryLock
{
public:
    // Tries once, without waiting; 0, or the errno of the failure
    // (EWOULDBLOCK while another process holds it).
    int lock(const QString& libraryPath);
    ~LibraryLock();

    LibraryLock() = default;
    LibraryLock(const LibraryLock&) = delete;
    LibraryLock& operator=(const LibraryLock&) = delete;

    bool isHeld() const { return m_descriptor >= 0; }
    void unlock();

private:
    int m_descriptor = -1;
};

} // namespace standin
