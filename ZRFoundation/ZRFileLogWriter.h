#pragma once

// Appends lines to one file: a task log or the desktop debug log. The file is
// opened once, for appending, and stays open while the writer lives; each
// line goes out as UTF-8 with its line feed in one write() under the writer's
// lock (with O_APPEND), so lines of different threads, and of other writers
// on the same file, never mix within a line.
//
// A write that fails (a full disk, a removed volume) drops the line: it is
// counted, the first failure of a writer is reported once through
// qCWarning(varnel.zrfoundation.logs), and nothing reaches the caller.
//
// Any thread.

#include "ZRFoundation/ZRLogWriter.h"

#include "Platform/Foundation/Error.h"

#include <QtCore/QString>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

class ZRFileLogWriter final : public ZRLogWriter
{
    struct Passkey {};

public:
    // Opens the file for appending, creating it with exactly `mode` (the
    // umask does not apply; an existing file keeps its mode). Null with a
    // POSIX error when the file cannot be opened.
    static std::shared_ptr<ZRFileLogWriter> create(const QString& path, unsigned mode, platform::ErrorPtr* error);

    ZRFileLogWriter(Passkey, QString path, int descriptor);
    ~ZRFileLogWriter() override;
    ZRFileLogWriter(const ZRFileLogWriter&) = delete;
    ZRFileLogWriter& operator=(const ZRFileLogWriter&) = delete;

    const QString& path() const { return m_path; }

    void writeLine(const QString& line, ZRLogLevel level) override;

    // Lines that could not be written whole.
    std::uint64_t failedWriteCount() const { return m_failedWrites.load(std::memory_order_relaxed); }

private:
    const QString m_path;
    const int m_descriptor;
    std::mutex m_mutex;
    std::atomic<std::uint64_t> m_failedWrites{0};
};
