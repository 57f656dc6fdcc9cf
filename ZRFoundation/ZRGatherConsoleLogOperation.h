#pragma once

// The recent console messages of one application as plain text, for a crash
// report: from the system log, the messages of the last hour whose sender
// contains the application's name (ignoring case); when the system log cannot
// be queried, the application's own console log (ZRConsoleLog) instead.
//
// gatherConsoleLog():
//   1. the start date is now minus one hour;
//   2. the system log source is asked for its entries from the start date;
//      each entry whose sender contains the name (any capitals), that has a
//      time, a level and a message, and is not older than the start date
//      becomes the line "<local date> [<level>]: <message>\n" as
//      "%@[%s]: %s\n" with the date's description ("2011-05-12 09:30:05
//      +0200"); after each line the walk stops when the operation has been
//      cancelled, the lines so far being the result; no matching entry gives
//      an empty text, and no fallback;
//   3. when the source cannot be queried (or there is none) and the operation
//      has not been cancelled, the console log file is read instead: a regular
//      file of the user's, opened without following links (a link at the file
//      or at its folder gives nothing), its text cut to its first
//      MaximumFallbackLength characters; nil when it is missing or unreadable.
//
// The system log is the user's systemd journal (ZRJournalLogSource): an entry's
// sender is its SYSLOG_IDENTIFIER or its _COMM, its level its PRIORITY digit.
//
// gatherWithin() is the wait the crash reporter's delegate does: the operation
// runs on a global queue behind a condition lock, and the caller waits at most
// the given time; then the operation is cancelled and the answer is "".
//
// An operation runs once. Cancellation may come from any thread.

#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/Operation.h"

#include <QtCore/QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

// One entry of the system log; a field the entry lacks is empty.
struct ZRSystemLogEntry
{
    std::optional<platform::Date> time;
    std::optional<int> level;
    std::optional<QString> message;
    // The names the entry's sender goes by (identifier, command).
    QStringList senders;
};

// A system log that can be walked from a date on.
class ZRSystemLogSource
{
public:
    virtual ~ZRSystemLogSource();
    // Calls `visit` for each entry from `from` on, in the log's order, until
    // it answers false. False when the log cannot be queried at all.
    // `cancelled` tells a slow source to give up.
    virtual bool walkEntries(platform::Date from, const std::function<bool(const ZRSystemLogEntry&)>& visit,
                             const std::function<bool()>& cancelled) = 0;
};

// The user's systemd journal through sd-journal; it cannot be queried when no
// journal file of the user's can be opened.
class ZRJournalLogSource : public ZRSystemLogSource
{
public:
    // Whether a journal file of the user's can be opened.
    static bool isAvailable();
    bool walkEntries(platform::Date from, const std::function<bool(const ZRSystemLogEntry&)>& visit,
                     const std::function<bool()>& cancelled) override;
};

class ZRGatherConsoleLogOperation : public platform::Operation
{
    PLATFORM_OBJECT(ZRGatherConsoleLogOperation, platform::Operation)

public:
    static constexpr qsizetype MaximumFallbackLength = 524288;

    // The process identifier is kept; the search does not use it.
    ZRGatherConsoleLogOperation(const QString& appName, std::int32_t processID);
    ~ZRGatherConsoleLogOperation() override;

    // Null before the run and when nothing could be read.
    QString logResults() const;
    void setLogResults(const QString& results);
    QString appName() const { return m_appName; }
    std::int32_t processID() const { return m_processID; }

    // The system log; the journal by default, null for none.
    void setSystemLogSource(std::shared_ptr<ZRSystemLogSource> source) { m_source = std::move(source); }
    // The fallback file; ZRConsoleLog::defaultPath() by default.
    void setConsoleLogPath(const QString& path) { m_consoleLogPath = path; }
    // "Now", for tests; the clock by default.
    void setNow(platform::Date now) { m_now = now; }

    void main() override;
    QString gatherConsoleLog();
    // The matching lines (empty when none match); null when the system log
    // cannot be queried.
    QString gatherConsoleLogViaSystemLog(const QString& sender, platform::Date from);
    // The console log file's text, cut; null when missing or unreadable.
    QString readConsoleLogFile() const;

    // Runs the operation on the default-priority global queue and waits for it
    // at most `seconds`: its logResults() (which may be null), or "" after
    // cancelling it when the time ran out. Not on the main thread while the
    // operation needs the main thread.
    static QString gatherWithin(const std::shared_ptr<ZRGatherConsoleLogOperation>& operation, double seconds);

private:
    mutable std::mutex m_mutex;
    QString m_logResults;
    QString m_appName;
    std::int32_t m_processID;
    std::shared_ptr<ZRSystemLogSource> m_source;
    QString m_consoleLogPath;
    std::optional<platform::Date> m_now;
};
