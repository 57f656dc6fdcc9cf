#pragma once

// Helpers shared by every test suite.

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <ostream>

namespace platform {
class Value;
void PrintTo(const Value& value, std::ostream* os);
} // namespace platform

// Readable failure messages for Qt types.
void PrintTo(const QString& string, std::ostream* os);
void PrintTo(const QByteArray& data, std::ostream* os);
void PrintTo(const QStringList& list, std::ostream* os);

class QTemporaryDir;
class QFont;
class QWidget;

namespace testsupport {

// While one of these exists, exceptions that platform code catches and logs are
// counted instead of failing the running test. For tests that provoke them.
class ExpectCaughtExceptions
{
public:
    ExpectCaughtExceptions();
    ~ExpectCaughtExceptions();
    int count() const;

private:
    int m_before;
};

// Number of exceptions caught by platform code since the process started.
int caughtExceptionCount();

// Installs the handler that fails the running test on a caught exception.
void installCaughtExceptionHandler();

// A private temporary folder on the build disk (not /tmp, which may be a tmpfs
// without user extended attributes), removed with the object.
class TemporaryFolder
{
public:
    TemporaryFolder();
    ~TemporaryFolder();
    QString path() const;
    QString filePath(const QString& name) const;

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

// Writes a whole file (failing the test when it cannot), and reads one back
// ("<unreadable>" when it cannot be read).
void writeFile(const QString& path, const QByteArray& data);
QByteArray readFile(const QString& path);

// The names of the indexes an SQLite file holds (SQLite's own left out),
// sorted; a file that does not open fails the test and has none.
QStringList sqliteIndexNames(const QString& path);

// Checks the condition on this thread, every millisecond, until it holds or
// the time is up; whether it came to hold. For conditions other threads or
// processes bring about (code that needs the main loop turning waits with
// platform::runMainLoopUntil instead).
bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout = std::chrono::seconds(10));

// The source tree, for fixtures checked in under tests/.
QString sourcePath(const QString& relative);

// While one of these exists the application draws with the Fusion style and
// the DejaVu Sans font, so that screenshots look the same on every machine.
// Make it before the widgets to capture.
class ScreenshotLook
{
public:
    ScreenshotLook();
    ~ScreenshotLook();
    ScreenshotLook(const ScreenshotLook&) = delete;
    ScreenshotLook& operator=(const ScreenshotLook&) = delete;

private:
    QString m_previousStyle;
    std::unique_ptr<QFont> m_previousFont;
};

// Writes `widget` as it is drawn to screenshots/<label>/<name>.png under the
// build tree, for a person to check; a sheet open on the widget's window is
// drawn into the same picture at the top centre, where it hangs. Answers the
// file's path (empty, with a test failure, when it cannot be written).
QString writeScreenshotForLabel(QWidget* widget, const QString& name, const QString& label);

#ifdef VARNEL_TEST_LABEL
// The same under the label of the suite being built.
inline QString writeScreenshot(QWidget* widget, const QString& name)
{
    return writeScreenshotForLabel(widget, name, QStringLiteral(VARNEL_TEST_LABEL));
}
#endif

} // namespace testsupport
