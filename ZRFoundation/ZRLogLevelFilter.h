#pragma once

// The filter of a task logger: info lines pass while verbose logging is on
// (the default), debug lines while debug logging is on (off by default), error
// and assert lines always.
//
// Any thread; the switches are atomic.

#include "ZRFoundation/ZRLogFilter.h"
#include "ZRFoundation/ZRObject.h"

#include <atomic>

class ZRLogLevelFilter : public ZRObject, public ZRLogFilter
{
public:
    ZRLogLevelFilter();
    ~ZRLogLevelFilter() override;

    bool verboseLoggingEnabled() const { return m_verbose.load(std::memory_order_relaxed); }
    void setVerboseLoggingEnabled(bool enabled) { m_verbose.store(enabled, std::memory_order_relaxed); }
    bool debugLoggingEnabled() const { return m_debug.load(std::memory_order_relaxed); }
    void setDebugLoggingEnabled(bool enabled) { m_debug.store(enabled, std::memory_order_relaxed); }

    bool shouldWriteLine(const QString& line, ZRLogLevel level) const override;

private:
    std::atomic<bool> m_verbose{true};
    std::atomic<bool> m_debug{false};
};
