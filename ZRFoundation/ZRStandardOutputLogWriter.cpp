#include "ZRFoundation/ZRStandardOutputLogWriter.h"

#include "ZRFoundation/ZRLogFiles_p.h"

#include <atomic>
#include <cerrno>
#include <mutex>
#include <unistd.h>

namespace {

std::mutex& standardOutputMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::atomic<bool> failureReported{false};

} // namespace

void ZRStandardOutputLogWriter::writeLine(const QString& line, ZRLogLevel)
{
    QByteArray bytes = line.toUtf8();
    bytes.append('\n');
    bool written;
    int code;
    {
        std::lock_guard lock(standardOutputMutex());
        written = zrlogfiles::writeAll(STDOUT_FILENO, bytes);
        code = errno;
    }
    if (!written && !failureReported.exchange(true)) {
        qCWarning(zrlogfiles::lcLogFiles, "Cannot write log lines to standard output: %s; lines are dropped",
                  qUtf8Printable(qt_error_string(code)));
    }
}
