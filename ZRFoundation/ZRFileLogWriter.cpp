#include "ZRFoundation/ZRFileLogWriter.h"

#include "ZRFoundation/ZRLogFiles_p.h"

#include "Platform/Foundation/Value.h"

#include <cerrno>
#include <unistd.h>

std::shared_ptr<ZRFileLogWriter> ZRFileLogWriter::create(const QString& path, unsigned mode,
                                                         platform::ErrorPtr* error)
{
    const int descriptor = zrlogfiles::openForAppending(path, mode);
    if (descriptor < 0) {
        const int code = errno;
        if (error) {
            *error = platform::Error::create(platform::POSIXErrorDomain, code,
                                             {{platform::FilePathErrorKey, platform::Value(path)}});
        }
        return nullptr;
    }
    return std::make_shared<ZRFileLogWriter>(Passkey(), path, descriptor);
}

ZRFileLogWriter::ZRFileLogWriter(Passkey, QString path, int descriptor)
    : m_path(std::move(path))
    , m_descriptor(descriptor)
{
}

ZRFileLogWriter::~ZRFileLogWriter()
{
    ::close(m_descriptor);
}

void ZRFileLogWriter::writeLine(const QString& line, ZRLogLevel)
{
    QByteArray bytes = line.toUtf8();
    bytes.append('\n');
    bool written;
    int code;
    {
        std::lock_guard lock(m_mutex);
        written = zrlogfiles::writeAll(m_descriptor, bytes);
        code = errno;
    }
    if (written)
        return;
    // Reported outside the lock: a message handler may log to this very file.
    if (m_failedWrites.fetch_add(1, std::memory_order_relaxed) == 0) {
        qCWarning(zrlogfiles::lcLogFiles, "Cannot write to log file %s: %s; lines are dropped",
                  qUtf8Printable(m_path), qUtf8Printable(qt_error_string(code)));
    }
}
