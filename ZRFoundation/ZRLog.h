#pragma once

// A developer's debug log by topic: a line is written only when its key, or
// the key "all", is enabled. The enabled keys come from the user default
// "ZRDebug" (an array of keys, or a single key), read when the log is made,
// and can be changed afterwards with setKey().
//
// Lines: the local time as "yy-MM-dd HH:mm:ss.SSS", a blank, the message and
// a line feed, in UTF-8. The file is opened with the first line written; unless
// appendToLog() was set before, that empties it. When it cannot be opened the
// line is lost and the next line tries again; nothing is reported to the
// caller.
//
// ZRLogWithKey() is the entry point the Apple-event layer and the process
// controller call. It acts on the process's shared keyed log, which no set-up
// step creates in this program: every call is accepted and writes nothing.
//
// One thread at a time per instance (no lock).

#include "Platform/Foundation/Format.h"

#include <QtCore/QByteArray>
#include <QtCore/QSet>
#include <QtCore/QString>

#include <memory>
#include <utility>
#include <vector>

namespace platform {
class DateFormatter;
class UserDefaults;
} // namespace platform

class ZRLog
{
public:
    // Keys from the standard user defaults.
    explicit ZRLog(const QString& filePath);
    // Keys from the given defaults.
    ZRLog(const QString& filePath, const platform::UserDefaults& defaults);
    ~ZRLog();
    ZRLog(const ZRLog&) = delete;
    ZRLog& operator=(const ZRLog&) = delete;

    const QString& logFilePath() const { return m_logFilePath; }
    const QSet<QString>& enabledKeys() const { return m_enabledKeys; }

    // Writes the message when the key or "all" is enabled.
    void logWithKey(const QString& key, const QString& message);
    // The same, formatting only when the line is written.
    void logWithKey(const QString& key, const QString& format, const std::vector<platform::FormatArgument>& arguments);
    // Under the key "all": written only when "all" is enabled.
    void logMessage(const QString& message);
    template <class... A>
    void logFormat(const QString& format, A&&... arguments)
    {
        if (!isLineEnabled(QStringLiteral("all")))
            return;
        logWithKey(QStringLiteral("all"), format, {platform::FormatArgument(std::forward<A>(arguments))...});
    }
    // Writes the bytes as they are, whatever the keys.
    void logData(const QByteArray& data);

    // Whether the key itself is enabled ("all" is not consulted).
    bool isKeyEnabled(const QString& key) const;
    void setKey(const QString& key, bool enabled);

    // Whether opening the file keeps what it holds; false at first.
    bool appendToLog() const { return m_appendToLog; }
    void setAppendToLog(bool append);

    // Opens the file unless it is open: created when missing, then emptied,
    // or kept and appended to when appendToLog() is set.
    void openLog();
    void closeLog();
    // Closes and deletes the file.
    void clearLog();

private:
    bool isLineEnabled(const QString& key) const;
    void writeBytes(const QByteArray& bytes);

    const QString m_logFilePath;
    QSet<QString> m_enabledKeys;
    bool m_appendToLog = false;
    int m_descriptor = -1;
    bool m_failureReported = false;
    std::unique_ptr<platform::DateFormatter> m_dateFormatter;
};

namespace ZRLogDetail {
// The shared keyed log of the process; none in this program.
ZRLog* sharedLog();
} // namespace ZRLogDetail

// logWithKey() on the shared keyed log: writes nothing in this program.
template <class... A>
void ZRLogWithKey(const QString& key, const QString& format, A&&... arguments)
{
    if (ZRLog* log = ZRLogDetail::sharedLog())
        log->logWithKey(key, format, {platform::FormatArgument(std::forward<A>(arguments))...});
}
