#pragma once

// Helpers for the log tests: a writer that records what it receives, the
// umask and file times under a test's control, warnings of the log files'
// category caught, and files read back as lines.

#include "ZRFoundation/ZRLogWriter.h"

#include "Platform/Foundation/Date.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <mutex>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace logtest {

class RecordingWriter : public ZRLogWriter
{
public:
    void writeLine(const QString& line, ZRLogLevel level) override;
    QStringList lines() const;
    std::vector<std::pair<QString, ZRLogLevel>> entries() const;

private:
    mutable std::mutex m_mutex;
    std::vector<std::pair<QString, ZRLogLevel>> m_entries;
};

class ScopedUmask
{
public:
    explicit ScopedUmask(mode_t mask);
    ~ScopedUmask();
    ScopedUmask(const ScopedUmask&) = delete;
    ScopedUmask& operator=(const ScopedUmask&) = delete;

private:
    mode_t m_previous;
};

// Collects the messages of the "varnel.zrfoundation.logs" category while it
// exists; other messages go to the handler that was there before.
class CapturedLogFileWarnings
{
public:
    CapturedLogFileWarnings();
    ~CapturedLogFileWarnings();
    CapturedLogFileWarnings(const CapturedLogFileWarnings&) = delete;
    CapturedLogFileWarnings& operator=(const CapturedLogFileWarnings&) = delete;
    QStringList messages() const;
};

// The file's lines without their line feeds; empty when it cannot be read.
QStringList readLines(const QString& path);
QByteArray readBytes(const QString& path);
void writeBytes(const QString& path, const QByteArray& bytes);
// Permission bits (st_mode & 0777); -1 when the file is missing.
int fileMode(const QString& path);
bool exists(const QString& path);
// Sets access and modification time without following a symbolic link.
void setModificationDate(const QString& path, platform::Date date);

} // namespace logtest
