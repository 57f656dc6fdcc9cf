#pragma once

// Hands lines to another writer on a private serial queue, so that the logging
// thread does not wait for slow output. Lines reach the sub-writer in the
// order they were written, each going to the sub-writer current when its turn
// comes. While writingEnabled is off, lines are dropped at once.
//
// Destruction waits until the queued lines have been written; a writer
// destroyed by a line of its own queue drops the lines still waiting.
//
// Any thread.

#include "ZRFoundation/ZRLogWriter.h"
#include "ZRFoundation/ZRObject.h"

#include <atomic>
#include <memory>

namespace platform {
class OperationQueue;
}

class ZRQueuedLogWriter : public ZRObject, public ZRLogWriter
{
public:
    // Writing is on; the sub-writer may be null (lines then go nowhere).
    explicit ZRQueuedLogWriter(std::shared_ptr<ZRLogWriter> subWriter = nullptr);
    ~ZRQueuedLogWriter() override;

    std::shared_ptr<ZRLogWriter> subWriter() const;
    void setSubWriter(std::shared_ptr<ZRLogWriter> subWriter);

    bool writingEnabled() const { return m_writingEnabled.load(std::memory_order_acquire); }
    void setWritingEnabled(bool enabled) { m_writingEnabled.store(enabled, std::memory_order_release); }

    void writeLine(const QString& line, ZRLogLevel level) override;

    // Adds "subWriter" and "writingEnabled".
    platform::ValueDictionary debugDictionary() const override;

private:
    // Shared with the queued lines, which may outlive the writer when it is
    // destroyed on its own queue.
    struct Target;
    std::shared_ptr<Target> m_target;
    std::shared_ptr<platform::OperationQueue> m_queue;
    std::atomic<bool> m_writingEnabled{true};
};
