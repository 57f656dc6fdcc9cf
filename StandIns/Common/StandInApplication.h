#pragma once

// StandInApplication: the process part every stand-in shares. Made once in
// main(), after the QCoreApplication:
//
//     QCoreApplication app(argc, argv);
//     standin::StandInApplication standIn(argc, argv, {});
//     // install the program's event handlers
//     if (!standIn.start(&error)) return 2;   // owns the bus name; events wait
//     // open the library
//     standIn.setReady();                      // held events run, in order
//     return app.exec();
//
// - The bundle identifier and version come from the Info.plist of the bundle
//   the executable was started from.
// - defaults() is the program's own domain (its bundle identifier): the
//   preference file, with the launch arguments' "-key value" pairs as its
//   argument domain, which wins for this run and is never written back.
// - start() takes the bus name at once and holds every incoming event
//   (queued, not refused) until setReady(). The process dies with its parent.
// - 'aevt'/'quit': the event waits while the quit hook runs; once the hook
//   calls `proceed` the quit is answered and the process exits 0. While it
//   quits, every other event is answered with -10000 (errAEEventFailed) and
//   the text "The application is quitting.". Without a hook it quits at once.
//   A test's "quit-linger" rule (StandInTestControls.h) makes it go away as a
//   killed application does, leaving its library lock or bus names held a
//   while after the process has ended.
// - 'misc'/'actv' and 'hide' are counted (StandInProcessEvents.h).
// - Test controls (StandInTestControls.h), the test interface on the bus
//   (StandInTestInterface.h) and the test events that drive the process
//   ('Test'/'lnch', 'dnot', 'shwn', 'lock', 'unlk'; StandInProcessEvents.h and
//   StandInLibraryLockEvents.h) are there only when
//   VARNEL_STANDIN_TEST_CONTROLS is set and not empty, or always with
//   Options::testControlsAlwaysOn: a peer could otherwise post notifications
//   that receivers trust as the application's, or lock any folder. A description that
//   does not parse makes start() fail with the reason. With controls on, the
//   switches --refuse-quit (quit answers -128, the process stays) and
//   --hang-quit (quit is never answered) work too.
//
// Threads: everything on the main thread, except checkpoint() and
// refusesImportOf(), which any thread may call.

#include "Platform/Foundation/Error.h"

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariant>

#include <functional>
#include <memory>

namespace platform {
class UserDefaults;
}

namespace standin {

class StandInApplication
{
public:
    struct Options
    {
        bool testControlsAlwaysOn = false;
    };

    StandInApplication(int argc, char** argv, Options options);
    ~StandInApplication();
    StandInApplication(const StandInApplication&) = delete;
    StandInApplication& operator=(const StandInApplication&) = delete;

    // The one instance; null before it is made.
    static StandInApplication* instance();

    QString bundleIdentifier() const;
    // "CFBundleShortVersionString", else "CFBundleVersion"; empty when neither.
    QString bundleVersion() const;

    platform::UserDefaults& defaults();
    // argv as received, the program's own path first.
    QStringList launchArguments() const;
    // The "-key value" pairs of the launch arguments, in order.
    QStringList argumentDomainEntries() const;

    bool start(platform::ErrorPtr* error);
    void setReady();
    bool isReady() const;
    bool isQuitting() const;

    void setQuitHook(std::function<void(std::function<void()> proceed)> hook);

    // A named point of the program's work: "import.mid", "transaction.begin",
    // "transaction.end". The shared part reaches "quit" itself, when a quit
    // begins (before the hook). A test control may delay, hang, refuse (the
    // event whose handler is running on the main thread, if any) or kill
    // the process there.
    void checkpoint(const QString& point);
    // The same for a point after which the program goes on in `then`: at
    // once, or, when a test control delays the point, that much later with
    // the main loop serving events meanwhile (a hang, refusal or kill acts
    // as at checkpoint()). Main thread.
    void checkpointThen(const QString& point, std::function<void()> then);
    // The test controls say an import must skip that file.
    bool refusesImportOf(const QString& path) const;
    // A value the test interface reports under that name ("selection",
    // "libraryPath", ...). The provider runs on the main thread.
    void setTestState(const QString& name, std::function<QVariant()> provider);

    bool testControlsEnabled() const;

private:
    class Private;
    std::unique_ptr<Private> d;
};

} // namespace standin
