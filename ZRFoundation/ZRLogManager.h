#pragma once

// The shared log manager: where task logs go, how their lines look, and the
// debug switch that copies every logged line to one debug log on the desktop.
//
// - newLoggerWithName() makes a task's logger: a file "<start time>-<name>.log"
//   in logFolderPath() (start time "%Y-%m-%d-%H%M%S" in local time, every "/"
//   of the name written as ":"), opened for appending with mode 0644, then the
//   debug switch. Its ZRLogLevelFilter records debug lines exactly when the
//   debug switch was on when the logger was made, for the logger's whole
//   life; its other lines reach the desktop log whenever the switch is on at
//   the moment of writing.
// - debugLogWriter() is the debug switch (a ZRToggleLogWriter, off at first).
//   Each time its writingEnabled is set to true, also when it was on already,
//   the desktop debug log "<desktop>/<application name>.log" is deleted and
//   begun anew (mode 0644), on the thread that sets the switch. A missing
//   desktop folder is made first. Switching off
//   only stops the copying; the file stays.
// - debugLogger() is the application-wide debug log: lines go to the debug
//   switch only.
// - clearLogFilesOlderThanNumDays() removes whatever in the log folder was
//   modified more than that many days ago (the application calls it at start
//   with 30).
//
// The log folder is made when the first task log needs it, with mode 0700 (as
// the XDG state folder it lives in); it must be an absolute path. The
// application's name is the main bundle's "CFBundleName", else the
// application's name, else "Varnel".
//
// defaultManager() gives the one shared manager, which lives until the process
// ends; tests and tools may make their own. Any thread.

#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/Error.h"

#include <QtCore/QString>

#include <functional>
#include <memory>
#include <mutex>

class ZRLogFormatter;
class ZRLogger;
class ZRObservationManager;
class ZRToggleLogWriter;

class ZRLogManager
{
public:
    ZRLogManager();
    virtual ~ZRLogManager();
    ZRLogManager(const ZRLogManager&) = delete;
    ZRLogManager& operator=(const ZRLogManager&) = delete;

    // The shared manager; the first call makes a ZRLogManager unless a
    // subclass's defaultManager() came first.
    static std::shared_ptr<ZRLogManager> defaultManager();

    // A task's logger (see above), with the path of its file through
    // `logFilePath`. When the log folder cannot be made: null, the error, and
    // still the path. When the file cannot be opened, the logger writes to
    // standard output and the debug switch instead (and a warning says so).
    std::shared_ptr<ZRLogger> newLoggerWithName(const QString& name, QString* logFilePath, platform::ErrorPtr* error);

    // Made on the first call: the debug switch as writer, the default
    // formatter of that moment, and a filter that passes everything.
    std::shared_ptr<ZRLogger> debugLogger();

    // Removes each entry of the log folder (files and folders alike) whose
    // modification date lies more than days x 86400 seconds before `now`;
    // exactly that many seconds is kept. Errors are ignored.
    void clearLogFilesOlderThanNumDays(unsigned days);
    void clearLogFilesOlderThanNumDays(unsigned days, platform::Date now);

    QString logFolderPath() const;
    void setLogFolderPath(const QString& path);

    // Given to each new logger; a ZRBasicLogFormatter at first. Null restores
    // a basic formatter.
    std::shared_ptr<ZRLogFormatter> defaultFormatter() const;
    void setDefaultFormatter(std::shared_ptr<ZRLogFormatter> formatter);

    // The debug switch. Only the switch made with the manager starts the
    // desktop debug log when switched on; a replacement keeps its own
    // sub-writer.
    std::shared_ptr<ZRToggleLogWriter> debugLogWriter() const;
    void setDebugLogWriter(std::shared_ptr<ZRToggleLogWriter> writer);

    // Where the desktop debug log is, fixed when the manager is made.
    QString debugLogPath() const;

protected:
    // The shared manager, made with `make` when there is none yet: how a
    // subclass's defaultManager() makes the shared manager one of its own.
    static std::shared_ptr<ZRLogManager> defaultManager(const std::function<std::shared_ptr<ZRLogManager>()>& make);

private:
    void beginDebugLog(ZRToggleLogWriter& writer);

    mutable std::mutex m_mutex;
    QString m_logFolderPath;
    std::shared_ptr<ZRLogFormatter> m_defaultFormatter;
    std::shared_ptr<ZRToggleLogWriter> m_debugLogWriter;
    std::shared_ptr<ZRLogger> m_debugLogger;
    const QString m_debugLogPath;
    // Serialises restarts of the desktop log, so that two threads switching
    // it on never leave a writer on a file the other deleted.
    std::mutex m_debugLogMutex;
    std::unique_ptr<ZRObservationManager> m_observations;
};
