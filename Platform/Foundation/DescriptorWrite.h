#pragma once

// Writing a whole buffer to a file descriptor: again after an interruption,
// on from where a short write stopped. Async-signal-safe (write(2) and errno
// only), so that crash handlers can use it as well.

#include <cerrno>
#include <cstddef>

#include <unistd.h>

namespace platform {

// False at the first failure other than an interruption.
inline bool writeAllToDescriptor(int fd, const char* data, std::size_t length)
{
    while (length > 0) {
        const ssize_t written = ::write(fd, data, length);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        length -= static_cast<std::size_t>(written);
    }
    return true;
}

} // namespace platform
