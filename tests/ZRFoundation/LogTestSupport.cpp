#include "LogTestSupport.h"

#include <QtCore/QFile>
#include <QtCore/QLoggingCategory>

#include <gtest/gtest.h>

#include <cmath>
#include <fcntl.h>
#include <sys/stat.h>

namespace logtest {

void RecordingWriter::writeLine(const QString& line, ZRLogLevel level)
{
    std::lock_guard lock(m_mutex);
    m_entries.emplace_back(line, level);
}

QStringList RecordingWriter::lines() const
{
    std::lock_guard lock(m_mutex);
    QStringList lines;
    for (const auto& entry : m_entries)
        lines << entry.first;
    return lines;
}

std::vector<std::pair<QString, ZRLogLevel>> RecordingWriter::entries() const
{
    std::lock_guard lock(m_mutex);
    return m_entries;
}

ScopedUmask::ScopedUmask(mode_t mask)
    : m_previous(::umask(mask))
{
}

ScopedUmask::~ScopedUmask()
{
    ::umask(m_previous);
}

namespace {

std::mutex capturedMutex;
QStringList captured;
QtMessageHandler previousHandler = nullptr;

void captureHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (context.category && QByteArray(context.category) == "varnel.zrfoundation.logs") {
        std::lock_guard lock(capturedMutex);
        captured << message;
        return;
    }
    if (previousHandler)
        previousHandler(type, context, message);
}

} // namespace

CapturedLogFileWarnings::CapturedLogFileWarnings()
{
    std::lock_guard lock(capturedMutex);
    captured.clear();
    previousHandler = qInstallMessageHandler(captureHandler);
}

CapturedLogFileWarnings::~CapturedLogFileWarnings()
{
    qInstallMessageHandler(previousHandler);
}

QStringList CapturedLogFileWarnings::messages() const
{
    std::lock_guard lock(capturedMutex);
    return captured;
}

QByteArray readBytes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

QStringList readLines(const QString& path)
{
    const QString text = QString::fromUtf8(readBytes(path));
    if (text.isEmpty())
        return {};
    QStringList lines = text.split(u'\n');
    if (lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

int fileMode(const QString& path)
{
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return -1;
    return int(info.st_mode & 0777);
}

bool exists(const QString& path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

void setModificationDate(const QString& path, platform::Date date)
{
    const double seconds = date.timeIntervalSince1970();
    const double whole = std::floor(seconds);
    timespec times[2];
    times[0].tv_sec = time_t(whole);
    times[0].tv_nsec = long(std::llround((seconds - whole) * 1e9));
    if (times[0].tv_nsec >= 1000000000L) {
        times[0].tv_sec += 1;
        times[0].tv_nsec -= 1000000000L;
    }
    times[1] = times[0];
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW), 0)
        << path.toStdString();
}

} // namespace logtest
