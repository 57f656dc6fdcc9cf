#pragma once

// The clock VarnEdit's quit timer runs on: one-shot timers on the main loop.
// The program uses QtTimerClock; tests give a clock they move by hand, so
// that the five seconds are tested without waiting for them.
//
// Threads: the main thread.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

class QTimer;

class VarnEditClock
{
public:
    using Token = std::uint64_t;
    virtual ~VarnEditClock() = default;
    // Runs `fire` once, `seconds` from now, unless cancelled first.
    virtual Token schedule(double seconds, std::function<void()> fire) = 0;
    // A token already fired or cancelled is passed over.
    virtual void cancel(Token token) = 0;
};

// Timers of the Qt main loop.
class QtTimerClock final : public VarnEditClock
{
public:
    QtTimerClock();
    ~QtTimerClock() override;
    Token schedule(double seconds, std::function<void()> fire) override;
    void cancel(Token token) override;

private:
    Token m_next = 1;
    std::map<Token, std::unique_ptr<QTimer>> m_timers;
};
