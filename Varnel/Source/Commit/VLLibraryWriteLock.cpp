#include "Varnel/Source/Commit/VLLibraryWriteLock.h"

#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Catalogue/VLOperation.h"

#include "ZRFoundation/ZRErrorAdditions.h"
#include "ZRFoundation/ZRLocalizedString.h"

#include <QtCore/QFile>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

namespace vllibrarywritelock {

// How long a lock another process holds may take to be let go.
constexpr auto LetGoWait = std::chrono::seconds(1);

using FileKey = std::pair<dev_t, ino_t>;

struct HeldLock
{
    int descriptor = -1;
    int holders = 0;
};

// The locks this process holds, by the lock file's device and inode.
std::mutex& heldLocksMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::map<FileKey, HeldLock>& heldLocks()
{
    static std::map<FileKey, HeldLock> locks;
    return locks;
}

platform::ErrorPtr lockFileError(int failure, const QString& lockPath, const QString& libraryName)
{
    return POSIXError(failure, ZRLocalizedStringWithDefaultValue(
                                   QStringLiteral("VLLibrary.libraryLockError.description"),
                                   QStringLiteral("The lock file \u201c%@\u201d of the library \u201c%@\u201d cannot "
                                                  "be opened: %@"),
                                   lockPath, libraryName, QString::fromLocal8Bit(std::strerror(failure))));
}

platform::ErrorPtr inUseError(const QString& libraryName)
{
    return errorWithDomainCodeDescriptionRecoverySuggestion(
        VLErrorDomain, VLLibraryInUseError,
        ZRLocalizedStringWithDefaultValue(QStringLiteral("VLLibraryWriteLock.libraryInUseError.description"),
                                          QStringLiteral("The library \u201c%@\u201d is in use by another program"),
                                          libraryName),
        ZRLocalizedStringWithDefaultValue(
            QStringLiteral("VLLibraryWriteLock.libraryInUseError.recoverySuggestion"),
            QStringLiteral("Varnel cannot change the library \u201c%@\u201d while another copy of iPhoto, or another "
                           "program, has it open. Quit that program, then try again."),
            libraryName));
}

platform::ErrorPtr notLockedError(int failure, const QString& libraryName)
{
    return POSIXError(failure, ZRLocalizedStringWithDefaultValue(
                                   QStringLiteral("VLLibraryWriteLock.lockError.description"),
                                   QStringLiteral("The library \u201c%@\u201d cannot be locked: %@"), libraryName,
                                   QString::fromLocal8Bit(std::strerror(failure))));
}

} // namespace vllibrarywritelock

std::unique_ptr<VLLibraryWriteLock> VLLibraryWriteLock::lockLibrary(const VLLibrary& library,
                                                                    platform::ErrorPtr* error)
{
    return lockFile(library.libraryLockPath(), library.name(), error);
}

std::unique_ptr<VLLibraryWriteLock> VLLibraryWriteLock::lockFile(const QString& lockPath, const QString& libraryName,
                                                                 platform::ErrorPtr* error)
{
    using namespace vllibrarywritelock;
    platform::setError(error, nullptr);
    const QByteArray encoded = QFile::encodeName(lockPath);
    std::lock_guard lock(heldLocksMutex());

    // Already ours: share it.
    struct stat existing;
    if (::stat(encoded.constData(), &existing) == 0) {
        if (const auto held = heldLocks().find({existing.st_dev, existing.st_ino}); held != heldLocks().end()) {
            ++held->second.holders;
            return std::unique_ptr<VLLibraryWriteLock>(
                new VLLibraryWriteLock(lockPath, existing.st_dev, existing.st_ino));
        }
    }

    const int descriptor = ::open(encoded.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY, 0644);
    if (descriptor < 0) {
        platform::setError(error, lockFileError(errno, lockPath, libraryName));
        return nullptr;
    }
    // A holder that lets go within a moment is waited for: a process that was
    // killed or crashed has left the bus while the kernel still closes its
    // files, this lock among them. iPhoto holds it while it has the library
    // open, far longer.
    const auto giveUp = std::chrono::steady_clock::now() + LetGoWait;
    int refusal;
    for (;;) {
        refusal = ::flock(descriptor, LOCK_EX | LOCK_NB) == 0 ? 0 : errno;
        if (refusal == EWOULDBLOCK && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        else if (refusal != EINTR)
            break;
    }
    if (refusal != 0) {
        ::close(descriptor);
        platform::setError(error, refusal == EWOULDBLOCK ? inUseError(libraryName)
                                                         : notLockedError(refusal, libraryName));
        return nullptr;
    }
    struct stat locked;
    if (::fstat(descriptor, &locked) != 0) {
        const int failure = errno;
        ::flock(descriptor, LOCK_UN);
        ::close(descriptor);
        platform::setError(error, notLockedError(failure, libraryName));
        return nullptr;
    }
    heldLocks()[{locked.st_dev, locked.st_ino}] = HeldLock{descriptor, 1};
    return std::unique_ptr<VLLibraryWriteLock>(new VLLibraryWriteLock(lockPath, locked.st_dev, locked.st_ino));
}

VLLibraryWriteLock::VLLibraryWriteLock(QString lockPath, dev_t device, ino_t inode)
    : m_lockPath(std::move(lockPath))
    , m_device(device)
    , m_inode(inode)
{
}

VLLibraryWriteLock::~VLLibraryWriteLock()
{
    using namespace vllibrarywritelock;
    std::lock_guard lock(heldLocksMutex());
    const auto held = heldLocks().find({m_device, m_inode});
    if (held == heldLocks().end() || --held->second.holders > 0)
        return;
    ::flock(held->second.descriptor, LOCK_UN);
    ::close(held->second.descriptor);
    heldLocks().erase(held);
}

bool VLLibraryWriteLock::isHeldByThisProcess(dev_t device, ino_t inode)
{
    using namespace vllibrarywritelock;
    std::lock_guard lock(heldLocksMutex());
    return heldLocks().contains({device, inode});
}
