#pragma once

// A switch in front of another writer: lines reach the sub-writer only while
// writingEnabled is on. The log manager's debug switch is one: switching it on
// starts a new desktop debug log (ZRLogManager).
//
// writingEnabled is observable (key "writingEnabled"); every set tells
// observers, also one that does not change the value, on the setting thread.
//
// Any thread: the switch is atomic and the sub-writer is guarded; a line being
// written while the sub-writer is replaced goes to the old one.

#include "ZRFoundation/ZRLogWriter.h"
#include "ZRFoundation/ZRObject.h"

#include "Platform/Foundation/Class.h"

#include <atomic>
#include <memory>
#include <mutex>

class ZRToggleLogWriter : public ZRObject, public ZRLogWriter
{
    PLATFORM_OBJECT(ZRToggleLogWriter, ZRObject)

public:
    // Writing is on; the sub-writer may be null (lines then go nowhere).
    explicit ZRToggleLogWriter(std::shared_ptr<ZRLogWriter> subWriter = nullptr);
    ~ZRToggleLogWriter() override;

    std::shared_ptr<ZRLogWriter> subWriter() const;
    void setSubWriter(std::shared_ptr<ZRLogWriter> subWriter);

    bool writingEnabled() const { return m_writingEnabled.load(std::memory_order_acquire); }
    void setWritingEnabled(bool enabled);

    void writeLine(const QString& line, ZRLogLevel level) override;

    // Adds "subWriter" and "writingEnabled".
    platform::ValueDictionary debugDictionary() const override;

private:
    mutable std::mutex m_mutex;
    std::shared_ptr<ZRLogWriter> m_subWriter;
    std::atomic<bool> m_writingEnabled{true};
};
