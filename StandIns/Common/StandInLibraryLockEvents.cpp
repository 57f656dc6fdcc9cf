#include "StandIns/Common/StandInLibraryLockEvents.h"

#include "Platform/AppleEvents/AEEventServer.h"

#include <QtCore/QDir>
#include <QtCore/QFile>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <map>

namespace standin {

namespace {

// Open lock files by library path.
std::map<QString, int>& standInRequestedLocks()
{
    static std::map<QString, int> locks;
    return locks;
}

QString standInRequestedLockFile(const QString& libraryPath)
{
    return QDir(libraryPath).filePath(QStringLiteral("iPhotoLock.data"));
}

} // namespace

int takeLibraryLockOnRequest(const QString& libraryPath)
{
    if (standInRequestedLocks().contains(libraryPath))
        return 0;
    const int descriptor = ::open(QFile::encodeName(standInRequestedLockFile(libraryPath)).constData(),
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
    standInRequestedLocks()[libraryPath] = descriptor;
    return 0;
}

bool dropLibraryLockOnRequest(const QString& libraryPath)
{
    const auto found = standInRequestedLocks().find(libraryPath);
    if (found == standInRequestedLocks().end())
        return false;
    ::flock(found->second, LOCK_UN);
    ::close(found->second);
    standInRequestedLocks().erase(found);
    return true;
}

void installLibraryLockEventHandlers()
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
        return platform::AEStatus(takeLibraryLockOnRequest(path));
    };
    AEEventServer::installEventHandler(fourCC("Test"), fourCC("lock"), lock);
    const auto unlock = [pathOf](const AEDescriptor& event, AEDescriptor&) {
        const QString path = pathOf(event);
        if (path.isEmpty())
            return aestatus::DescriptorNotFound;
        return dropLibraryLockOnRequest(path) ? aestatus::NoError : platform::AEStatus(-1728);
    };
    AEEventServer::installEventHandler(fourCC("Test"), fourCC("unlk"), unlock);
}

} // namespace standin
