#include "StandIns/Library/LibraryLock.h"

#include <QtCore/QDir>
#include <QtCore/QFile>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

namespace standin {

int LibraryLock::lock(const QString& libraryPath)
{
    unlock();
    const QString lockPath = QDir(libraryPath).filePath(QStringLiteral("iPhotoLock.data"));
    const int descriptor = ::open(QFile::encodeName(lockPath).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY, 0644);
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
    m_descriptor = descriptor;
    return 0;
}

void LibraryLock::unlock()
{
    if (m_descriptor < 0)
        return;
    ::flock(m_descriptor, LOCK_UN);
    ::close(m_descriptor);
    m_descriptor = -1;
}

LibraryLock::~LibraryLock()
{
    unlock();
}

} // namespace standin
