#pragma once

// The crash reporter: when the program dies of a fatal signal it leaves a
// report in StandardPaths::crashReportsFolder(), which the next start
// completes with the program's recent log and keeps for a support request.
//
// start():
//   1. every report a run before this one left in the folder (named
//      "<application>_*.crash") is looked at: an empty one was never used (that
//      run ended without a crash but did not stop the reporter) and is removed;
//      one without its log is completed with the delegate's log under
//      "Application Log:" and kept;
//   2. this run's report file is made, "<application>_<yyyy-MM-dd-HHmmss>.crash"
//      (local time; "_2", "_3"... before the extension when the name is
//      taken), mode 0600, and kept open;
//   3. handlers for SIGSEGV, SIGBUS, SIGILL, SIGFPE and SIGABRT are installed
//      (on an alternate stack, so that a stack overflow is reported too).
// A handler writes, with async-signal-safe calls only, the identifier, the
// company, the version, the process, the signal, the time (UTC) and a
// backtrace, then raises the signal again with its default action, so the
// program ends as it would have without the reporter. When the file could
// not be made, nothing is written and the signal is raised all the same.
//
// stop() (a clean exit): the handlers are put back, and this run's file,
// still empty, is removed. A normal exit() while started does the same.
//
// The reporter never shows a window of its own. One reporter is started at a
// time in a process. Configuration and start() on the main thread; the
// delegate is asked on that thread (it bounds its own wait).
//
//     CrashReporter& reporter = CrashReporter::shared();
//     reporter.setApplicationIdentifier(identifier);  // 32 hexadecimal digits
//     reporter.setCompanyName(QStringLiteral("Quillfen"));
//     reporter.setDelegate(appController);
//     reporter.start(nullptr);

#include "Platform/Foundation/Error.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

namespace platform {

class CrashReporter;

class CrashReporterDelegate
{
public:
    virtual ~CrashReporterDelegate();
    // The application's recent log, added to a report left by an earlier run.
    virtual QString applicationLogForCrashReporter(CrashReporter& reporter) = 0;
};

class CrashReporter
{
public:
    CrashReporter();
    ~CrashReporter();
    CrashReporter(const CrashReporter&) = delete;
    CrashReporter& operator=(const CrashReporter&) = delete;

    static CrashReporter& shared();

    // 32 hexadecimal digits; anything else is refused (false, unchanged).
    bool setApplicationIdentifier(const QString& identifier);
    QString applicationIdentifier() const { return m_identifier; }
    void setCompanyName(const QString& name) { m_companyName = name; }
    QString companyName() const { return m_companyName; }
    // Not owned; must outlive start().
    void setDelegate(CrashReporterDelegate* delegate) { m_delegate = delegate; }
    // The prefix of the report names; the application's name by default.
    void setApplicationName(const QString& name) { m_applicationName = name; }
    QString applicationName() const;
    // The application's version by default.
    void setVersion(const QString& version) { m_version = version; }
    QString version() const;
    // StandardPaths::crashReportsFolder() by default.
    void setReportsFolder(const QString& folder) { m_reportsFolder = folder; }
    QString reportsFolder() const;

    // Steps 1 to 3; false (with the reason) when this run's file cannot be
    // made, the handlers being installed all the same. Starting a started
    // reporter, or a second reporter, does nothing and answers false.
    bool start(ErrorPtr* error);
    void stop();
    bool isStarted() const { return m_started; }

    // This run's report file; empty when none.
    QString currentReportPath() const { return m_currentReportPath; }
    // The reports of earlier runs that start() completed, in name order.
    QStringList completedReportPaths() const { return m_completedReportPaths; }

    // The heading of a report's log.
    static QString applicationLogHeading() { return QStringLiteral("Application Log:\n"); }

private:
    void completeEarlierReports();

    QString m_identifier;
    QString m_companyName;
    CrashReporterDelegate* m_delegate = nullptr;
    QString m_applicationName;
    QString m_version;
    QString m_reportsFolder;
    QString m_currentReportPath;
    QStringList m_completedReportPaths;
    bool m_started = false;
};

} // namespace platform
