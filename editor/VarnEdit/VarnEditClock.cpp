#include "editor/VarnEdit/VarnEditClock.h"

#include <QtCore/QTimer>

#include <cmath>

QtTimerClock::QtTimerClock() = default;
QtTimerClock::~QtTimerClock() = default;

VarnEditClock::Token QtTimerClock::schedule(double seconds, std::function<void()> fire)
{
    const Token token = m_next++;
    auto timer = std::make_unique<QTimer>();
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    QObject::connect(timer.get(), &QTimer::timeout, [this, token, fire = std::move(fire)] {
        // The timer goes before `fire` runs: fire may schedule the next one.
        auto found = m_timers.find(token);
        if (found == m_timers.end())
            return;
        std::unique_ptr<QTimer> done = std::move(found->second);
        m_timers.erase(found);
        done.release()->deleteLater();
        fire();
    });
    timer->start(static_cast<int>(std::lround(seconds * 1000.0)));
    m_timers.emplace(token, std::move(timer));
    return token;
}

void QtTimerClock::cancel(Token token)
{
    m_timers.erase(token);
}
