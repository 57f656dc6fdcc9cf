#include "StandIns/Skeleton/SkeletonLibraryLock.h"

#include "Platform/AppleEvents/AEEventServer.h"

#include <QtCore/QDir>
#include <QtCore/QFile>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <map>

namespace skeleton {

namespace {

// Open lock files by library path.
std::map<QString, int>& heldLocks()
{
    static std::map<QString, int> locks;
    return locks;
}

QString lockFilePath(const QString& libraryPath)
{
    return QDir(libraryPath).filePath(QStringLiteral("iPhotoLock.data"));
}

} // namespace

int lockLibrary(const QString& libraryPath)
{
    if (heldLocks().contains(libraryPath))
        return 0;
    const int descriptor = ::open(QFile::encodeName(lockFilePath(libraryPath)).constData(),
                                  O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY, 0644);
    if (descriptor < 0)
        return errno;
    int result;
    do
        result = ::flock(descriptor, LOCK_EX | LOCK_NB);
    while (result != 0 && errno == EINTR);
    if (result != 0) {
        const int failure = errno;
        ::close(descriptor);
        return failure;
    }
    heldLocks()[libraryPath] = descriptor;
    return 0;
}

bool unlockLibrary(const QString& libraryPath)
{
    const auto found = heldLocks().find(libraryPath);
    if (found == heldLocks().end())
        return false;
    ::flock(found->second, LOCK_UN);
    ::close(found->second);
    heldLocks().erase(found);
    return true;
}

void installLibraryLockHandlers()
{
    using platform::AEDescriptor;
    using platform::AEEventServer;
    using platform::fourCC;
    namespace aestatus = platform::aestatus;
    namespace aetype = platform::aetype;

    const auto pathOf = [](const AEDescriptor& event) -> QString {
        AEDescriptor value;
        if (event.keyedItem(aetype::KeyDirectObject, aetype::UnicodeText, value) != aestatus::NoError)
            return QString();
        const QByteArray bytes = value.data();
        return QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData()), bytes.size() / 2);
    };
    const auto lock = [pathOf](const AEDescriptor& event, AEDescriptor&) {
        const QString path = pathOf(event);
        if (path.isEmpty())
            return aestatus::DescriptorNotFound;
        return platform::AEStatus(lockLibrary(path));
    };
    AEEventServer::installEventHandler(fourCC("Test"), fourCC("lock"), lock);
    const auto unlock = [pathOf](const AEDescriptor& event, AEDescriptor&) {
        const QString path = pathOf(event);
        if (path.isEmpty())
            return aestatus::DescriptorNotFound;
        return unlockLibrary(path) ? aestatus::NoError : platform::AEStatus(-1728);
    };
    AEEventServer::installEventHandler(fourCC("Test"), fourCC("unlk"), unlock);
}

} // namespace skeleton
