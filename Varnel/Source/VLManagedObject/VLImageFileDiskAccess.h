#pragma once

// What image files and photos ask of the disk, behind one small interface so
// that tests can put a slow or scripted disk in its place.
//
// The default asks the calling thread's VLFileManager for existence, size and
// modification date (names from Mac disks found without regard to case and
// normalisation, checksum records in mock mode); the timed check's
// question goes to the plain per-thread file manager of its worker thread.
//
// Threads: fileExistsAtPath() and attributesOfFileAtPath() are asked on the
// thread of the image file's context; timedCheckFileExistsAtPath() on a worker
// thread of the global queue, so an implementation must allow that. The
// installed instance may be read from any thread.

#include "Platform/Foundation/Date.h"

#include <QtCore/QString>

#include <cstdint>
#include <memory>
#include <optional>

// Size and content modification date of a file; both absent when it cannot be read.
struct VLImageFileDiskAttributes {
    std::optional<std::int64_t> fileSize;
    std::optional<platform::Date> modificationDate;
};

class VLImageFileDiskAccess
{
public:
    virtual ~VLImageFileDiskAccess();

    virtual bool fileExistsAtPath(const QString& path);
    virtual VLImageFileDiskAttributes attributesOfFileAtPath(const QString& path);
    virtual bool timedCheckFileExistsAtPath(const QString& path);

    // The installed instance: the default one until a test installs its own.
    static std::shared_ptr<VLImageFileDiskAccess> current();
    // Installs `access` (null: the default) and answers the one it replaces.
    static std::shared_ptr<VLImageFileDiskAccess> setCurrent(std::shared_ptr<VLImageFileDiskAccess> access);

    // Installs an instance for the scope's lifetime (tests).
    class Scope;
};

class VLImageFileDiskAccess::Scope
{
public:
    explicit Scope(std::shared_ptr<VLImageFileDiskAccess> access) : m_previous(setCurrent(std::move(access))) {}
    ~Scope() { setCurrent(m_previous); }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

private:
    std::shared_ptr<VLImageFileDiskAccess> m_previous;
};
