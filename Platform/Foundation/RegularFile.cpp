#include "Platform/Foundation/RegularFile.h"

#include <QtCore/QFile>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

int openRegularFileForReading(const QString& path)
{
    if (path.isEmpty()) {
        errno = ENOENT;
        return -1;
    }
    // Without O_NONBLOCK, opening a pipe waits until something writes to it.
    const int descriptor = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (descriptor < 0)
        return -1;
    struct stat status {};
    int failure = 0;
    if (::fstat(descriptor, &status) != 0)
        failure = errno;
    else if (S_ISDIR(status.st_mode))
        failure = EISDIR;
    else if (!S_ISREG(status.st_mode))
        failure = EINVAL;
    if (!failure) {
        // Reads of a regular file never wait; the flag goes for those who
        // hand the descriptor to code expecting a plain one.
        const int flags = ::fcntl(descriptor, F_GETFL);
        if (flags < 0 || ::fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) != 0)
            failure = errno;
    }
    if (failure) {
        ::close(descriptor);
        errno = failure;
        return -1;
    }
    return descriptor;
}

} // namespace platform
