#pragma once

// VarnEdit's application delegate: an external photo editor that does
// nothing. It accepts every file it is asked to open, without opening,
// reading or changing it (a path that does not exist is accepted too), and
// asks the application to end 5.0 seconds after launching or after the last
// open request, whichever is later: each request re-arms one quit timer.
//
//     VarnEditController controller(std::make_shared<QtTimerClock>(), [] { QCoreApplication::quit(); });
//     controller.applicationDidFinishLaunching();
//     controller.applicationOpenFile(path); // true
//
// Threads: the main thread.

#include "editor/VarnEdit/VarnEditClock.h"

#include <QtCore/QString>

#include <functional>
#include <memory>
#include <optional>

class VarnEditController
{
public:
    static constexpr double QuitDelay = 5.0; // seconds

    // `terminate` asks the application to end normally.
    VarnEditController(std::shared_ptr<VarnEditClock> clock, std::function<void()> terminate);
    ~VarnEditController();
    VarnEditController(const VarnEditController&) = delete;
    VarnEditController& operator=(const VarnEditController&) = delete;

    // Cancels the timer there is and arms a new one of QuitDelay.
    void resetQuitTimer();
    void applicationDidFinishLaunching();
    // True for every path; the file is never touched.
    bool applicationOpenFile(const QString& path);
    void quitTimerFired();

    bool hasQuitTimer() const { return m_quitTimer.has_value(); }
    int openRequests() const { return m_openRequests; }

private:
    std::shared_ptr<VarnEditClock> m_clock;
    std::function<void()> m_terminate;
    std::optional<VarnEditClock::Token> m_quitTimer;
    int m_openRequests = 0;
};
