#pragma once

// Several writers in a logger's writer slot: each line goes to every member in
// order. The list never changes once made (a logger that gains or loses a
// writer gets a new list), and it holds its lock while it passes a line, so
// that the members see the lines of all threads in one order.

#include "ZRFoundation/ZRLogWriter.h"

#include <memory>
#include <mutex>
#include <vector>

class ZRLogWriterList final : public ZRLogWriter
{
public:
    // Null members are skipped when lines are written.
    explicit ZRLogWriterList(std::vector<std::shared_ptr<ZRLogWriter>> writers);

    const std::vector<std::shared_ptr<ZRLogWriter>>& writers() const { return m_writers; }

    void writeLine(const QString& line, ZRLogLevel level) override;

private:
    const std::vector<std::shared_ptr<ZRLogWriter>> m_writers;
    std::mutex m_mutex;
};
