#pragma once

// The process's memory as the kernel counts it, for benchmarks that report
// their peak.

#include <QtCore/QByteArray>
#include <QtCore/QFile>

#include <malloc.h>

namespace benchmemory {

// Bytes of a "VmHWM:" (peak) or "VmRSS:" (now) line of /proc/self/status,
// which counts in units of 1,024 bytes though it writes "kB".
inline double statusBytes(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').value(0).toDouble() * 1024.0;
    }
    return 0;
}

// The same in megabytes (MB, 10^6 bytes), the unit benchmarks print as "MB".
inline double statusMegabytes(const char* field)
{
    return statusBytes(field) / 1e6;
}

// The same in mebibytes (MiB, 2^20 bytes), for figures printed as "MiB".
inline double statusMebibytes(const char* field)
{
    return statusBytes(field) / (1024.0 * 1024.0);
}

// Starts a new high-water mark at the present resident set, after handing
// the heap's free memory back to the system (else what an earlier stage freed
// would count as the next one's), so that each stage can report its own peak.
inline void resetPeak()
{
    malloc_trim(0);
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

} // namespace benchmemory
