#pragma once

// The process's memory as the kernel counts it, for benchmarks that report
// their peak.

#include <QtCore/QByteArray>
#include <QtCore/QFile>

namespace benchmemory {

// Megabytes of a "VmHWM:" (peak) or "VmRSS:" (now) line of /proc/self/status.
inline double statusMegabytes(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return 0;
}

} // namespace benchmemory
