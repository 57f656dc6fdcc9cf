#include "ZRFoundation/ZRLogger.h"

#include "ZRFoundation/ZRBasicLogFormatter.h"
#include "ZRFoundation/ZRLogFilter.h"
#include "ZRFoundation/ZRLogFormatter.h"
#include "ZRFoundation/ZRLogWriter.h"
#include "ZRFoundation/ZRLogWriterList.h"
#include "ZRFoundation/ZRPassAllLogFilter.h"
#include "ZRFoundation/ZRStandardOutputLogWriter.h"

#include "Platform/Foundation/Exception.h"

#include <algorithm>

namespace {

std::shared_ptr<ZRLogWriter> writerOrDefault(std::shared_ptr<ZRLogWriter> writer)
{
    return writer ? std::move(writer) : std::make_shared<ZRStandardOutputLogWriter>();
}

std::shared_ptr<ZRLogFormatter> formatterOrDefault(std::shared_ptr<ZRLogFormatter> formatter)
{
    return formatter ? std::move(formatter) : std::make_shared<ZRBasicLogFormatter>();
}

std::shared_ptr<ZRLogFilter> filterOrDefault(std::shared_ptr<ZRLogFilter> filter)
{
    return filter ? std::move(filter) : std::make_shared<ZRPassAllLogFilter>();
}

} // namespace

ZRLogger::ZRLogger(std::shared_ptr<ZRLogWriter> writer, std::shared_ptr<ZRLogFormatter> formatter,
                   std::shared_ptr<ZRLogFilter> filter)
    : m_writer(writerOrDefault(std::move(writer)))
    , m_formatter(formatterOrDefault(std::move(formatter)))
    , m_filter(filterOrDefault(std::move(filter)))
{
}

ZRLogger::ZRLogger(std::vector<std::shared_ptr<ZRLogWriter>> writers, std::shared_ptr<ZRLogFormatter> formatter,
                   std::shared_ptr<ZRLogFilter> filter)
    : ZRLogger(std::make_shared<ZRLogWriterList>(std::move(writers)), std::move(formatter), std::move(filter))
{
}

ZRLogger::~ZRLogger() = default;

std::shared_ptr<ZRLogWriter> ZRLogger::writer() const
{
    std::lock_guard lock(m_mutex);
    return m_writer;
}

void ZRLogger::setWriter(std::shared_ptr<ZRLogWriter> writer)
{
    writer = writerOrDefault(std::move(writer));
    std::lock_guard lock(m_mutex);
    m_writer.swap(writer);
    // The old writer (a task log's open file) is released after the lock.
}

std::shared_ptr<ZRLogFormatter> ZRLogger::formatter() const
{
    std::lock_guard lock(m_mutex);
    return m_formatter;
}

void ZRLogger::setFormatter(std::shared_ptr<ZRLogFormatter> formatter)
{
    formatter = formatterOrDefault(std::move(formatter));
    std::lock_guard lock(m_mutex);
    m_formatter.swap(formatter);
}

std::shared_ptr<ZRLogFilter> ZRLogger::filter() const
{
    std::lock_guard lock(m_mutex);
    return m_filter;
}

void ZRLogger::setFilter(std::shared_ptr<ZRLogFilter> filter)
{
    filter = filterOrDefault(std::move(filter));
    std::lock_guard lock(m_mutex);
    m_filter.swap(filter);
}

void ZRLogger::addWriter(std::shared_ptr<ZRLogWriter> writer)
{
    if (!writer)
        return;
    std::shared_ptr<ZRLogWriter> old;
    std::lock_guard lock(m_mutex);
    std::vector<std::shared_ptr<ZRLogWriter>> writers;
    if (auto list = std::dynamic_pointer_cast<ZRLogWriterList>(m_writer))
        writers = list->writers();
    else
        writers.push_back(m_writer);
    writers.push_back(std::move(writer));
    old = std::exchange(m_writer, std::make_shared<ZRLogWriterList>(std::move(writers)));
}

void ZRLogger::removeWriter(const std::shared_ptr<ZRLogWriter>& writer)
{
    std::shared_ptr<ZRLogWriter> old;
    std::unique_lock lock(m_mutex);
    auto list = std::dynamic_pointer_cast<ZRLogWriterList>(m_writer);
    if (!list) {
        lock.unlock();
        platform::Exception::raise(
            platform::Exception::InternalInconsistency,
            platform::format(QStringLiteral("Tried to remove writer from logger with non-array writer object %@"),
                             debugValueForWriter(writer)));
    }
    std::vector<std::shared_ptr<ZRLogWriter>> writers = list->writers();
    std::erase(writers, writer);
    old = std::exchange(m_writer, std::make_shared<ZRLogWriterList>(std::move(writers)));
}

void ZRLogger::logWithLevel(ZRLogLevel level, const QString& format,
                            const std::vector<platform::FormatArgument>& arguments)
{
    if (level == ZRLogLevel::Error)
        m_numErrorsLogged.fetch_add(1, std::memory_order_relaxed);
    std::shared_ptr<ZRLogWriter> writer;
    std::shared_ptr<ZRLogFormatter> formatter;
    std::shared_ptr<ZRLogFilter> filter;
    {
        std::lock_guard lock(m_mutex);
        writer = m_writer;
        formatter = m_formatter;
        filter = m_filter;
    }
    const std::optional<QString> line = formatter->formatLine(format, arguments, level);
    if (!line || !filter->shouldWriteLine(*line, level))
        return;
    writer->writeLine(*line, level);
}

void ZRLogger::logDebugString(const QString& string)
{
    logWithLevel(ZRLogLevel::Debug, string, {});
}

void ZRLogger::logInfoString(const QString& string)
{
    logWithLevel(ZRLogLevel::Info, string, {});
}

void ZRLogger::logErrorString(const QString& string)
{
    logWithLevel(ZRLogLevel::Error, string, {});
}

void ZRLogger::logAssertString(const QString& string)
{
    logWithLevel(ZRLogLevel::Assert, string, {});
}

void ZRLogger::logDebugBlock(const std::function<QString()>& block)
{
    if (!block || !filter()->shouldWriteLine(QString(), ZRLogLevel::Debug))
        return;
    logDebugString(block());
}
