#pragma once

// A task log: what a background task writes about its work, line by line.
//
// Every message takes the same steps (logWithLevel()):
//   1. an error-level message adds one to numErrorsLogged(), whatever follows;
//   2. the formatter makes the line from the format, its arguments and the
//      level, or makes none (then nothing is written);
//   3. the filter may refuse the line;
//   4. the writer slot receives it: one writer, or a ZRLogWriterList that
//      passes it to each member in order.
// The formatter runs before the filter, so a refused message has still been
// formatted; logDebugBlock() builds an expensive debug text only when debug
// lines pass.
//
// The slots are never empty: a null writer, formatter or filter stands for a
// ZRStandardOutputLogWriter, a ZRBasicLogFormatter or a ZRPassAllLogFilter.
//
//     auto logger = std::make_shared<ZRLogger>(fileWriter, formatter, filter);
//     logger->logInfo("Copying %@ (%d of %d)", name, index, count);
//     logger->logInfoString(fileName);   // never read as a format
//     logger->logDebugBlock([&] { return expensiveDump(); });
//
// The format forms read their format as a format only when arguments follow
// (with the basic formatter): logInfo("100%") and logInfoString("100%") both
// write "100%".
//
// Any thread: the slots are guarded by the logger's lock (held only to read or
// replace them, never while a line is written), the counter is atomic, and the
// writers guard themselves.

#include "ZRFoundation/ZRLogLevel.h"

#include "Platform/Foundation/Format.h"

#include <QtCore/QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

class ZRLogFilter;
class ZRLogFormatter;
class ZRLogWriter;

class ZRLogger
{
public:
    explicit ZRLogger(std::shared_ptr<ZRLogWriter> writer = nullptr, std::shared_ptr<ZRLogFormatter> formatter = nullptr,
                      std::shared_ptr<ZRLogFilter> filter = nullptr);
    // The writers in a ZRLogWriterList.
    ZRLogger(std::vector<std::shared_ptr<ZRLogWriter>> writers, std::shared_ptr<ZRLogFormatter> formatter,
             std::shared_ptr<ZRLogFilter> filter);
    ~ZRLogger();
    ZRLogger(const ZRLogger&) = delete;
    ZRLogger& operator=(const ZRLogger&) = delete;

    // ---- slots

    std::shared_ptr<ZRLogWriter> writer() const;
    void setWriter(std::shared_ptr<ZRLogWriter> writer);
    std::shared_ptr<ZRLogFormatter> formatter() const;
    void setFormatter(std::shared_ptr<ZRLogFormatter> formatter);
    std::shared_ptr<ZRLogFilter> filter() const;
    void setFilter(std::shared_ptr<ZRLogFilter> filter);

    // Puts the writer after those in the slot: a single writer becomes a list
    // of two, a list is replaced by a longer copy. A null writer changes
    // nothing.
    void addWriter(std::shared_ptr<ZRLogWriter> writer);
    // Replaces the list in the slot by a copy without the writer (every
    // occurrence). A slot holding a single writer is an assertion failure
    // ("Tried to remove writer from logger with non-array writer object %@").
    void removeWriter(const std::shared_ptr<ZRLogWriter>& writer);

    // ---- logging

    // The step all logging goes through.
    void logWithLevel(ZRLogLevel level, const QString& format, const std::vector<platform::FormatArgument>& arguments);

    template <class... A>
    void logDebug(const QString& format, A&&... arguments)
    {
        logWithLevel(ZRLogLevel::Debug, format, makeArguments(std::forward<A>(arguments)...));
    }
    template <class... A>
    void logInfo(const QString& format, A&&... arguments)
    {
        logWithLevel(ZRLogLevel::Info, format, makeArguments(std::forward<A>(arguments)...));
    }
    template <class... A>
    void logError(const QString& format, A&&... arguments)
    {
        logWithLevel(ZRLogLevel::Error, format, makeArguments(std::forward<A>(arguments)...));
    }
    template <class... A>
    void logAssert(const QString& format, A&&... arguments)
    {
        logWithLevel(ZRLogLevel::Assert, format, makeArguments(std::forward<A>(arguments)...));
    }

    // A finished text, never read as a format. A null string writes nothing
    // (an error-level one still counts).
    void logDebugString(const QString& string);
    void logInfoString(const QString& string);
    void logErrorString(const QString& string);
    void logAssertString(const QString& string);

    // Runs the block, and logs its text with logDebugString(), only when the
    // filter passes debug lines (asked with a null line).
    void logDebugBlock(const std::function<QString()>& block);

    // Error-level messages logged so far, written or not.
    std::uint64_t numErrorsLogged() const { return m_numErrorsLogged.load(std::memory_order_relaxed); }

private:
    template <class... A>
    static std::vector<platform::FormatArgument> makeArguments(A&&... arguments)
    {
        std::vector<platform::FormatArgument> list;
        list.reserve(sizeof...(A));
        (list.emplace_back(std::forward<A>(arguments)), ...);
        return list;
    }

    mutable std::mutex m_mutex;
    std::shared_ptr<ZRLogWriter> m_writer;
    std::shared_ptr<ZRLogFormatter> m_formatter;
    std::shared_ptr<ZRLogFilter> m_filter;
    std::atomic<std::uint64_t> m_numErrorsLogged{0};
};
