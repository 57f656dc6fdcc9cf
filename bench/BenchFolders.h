#pragma once

// Where the benchmarks keep what they generate: VARNEL_BENCH_FOLDER when set,
// so that large generated libraries are built once and kept between runs,
// otherwise a temporary folder removed when the benchmark ends.

#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QString>
#include <QtCore/QTemporaryDir>

namespace benchfolders {

inline QString benchFolder()
{
    static QTemporaryDir temporary;
    const QString folder = qEnvironmentVariable("VARNEL_BENCH_FOLDER");
    return folder.isEmpty() ? temporary.path() : folder;
}

// Copies every file below `from` to the same place below `to`, so that each
// run works on a fresh copy of a kept library.
inline bool copyTree(const QString& from, const QString& to)
{
    QDirIterator it(from, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        const QString target = to + file.mid(from.size());
        QDir().mkpath(QFileInfo(target).absolutePath());
        if (!QFile::copy(file, target))
            return false;
    }
    return true;
}

} // namespace benchfolders
