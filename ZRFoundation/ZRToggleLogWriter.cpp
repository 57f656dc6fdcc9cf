#include "ZRFoundation/ZRToggleLogWriter.h"

#include "Platform/Foundation/Object.h"

#include <utility>

namespace {

const QString WritingEnabledKey = QStringLiteral("writingEnabled");

} // namespace

const platform::Class& ZRToggleLogWriter::staticClass()
{
    static const platform::Class cls(
        platform::ClassBuilder<ZRToggleLogWriter>(QStringLiteral("ZRToggleLogWriter"))
            .attribute<&ZRToggleLogWriter::writingEnabled, &ZRToggleLogWriter::setWritingEnabled>(WritingEnabledKey)
            .manualNotification(WritingEnabledKey));
    return cls;
}

ZRToggleLogWriter::ZRToggleLogWriter(std::shared_ptr<ZRLogWriter> subWriter)
    : m_subWriter(std::move(subWriter))
{
}

ZRToggleLogWriter::~ZRToggleLogWriter() = default;

std::shared_ptr<ZRLogWriter> ZRToggleLogWriter::subWriter() const
{
    std::lock_guard lock(m_mutex);
    return m_subWriter;
}

void ZRToggleLogWriter::setSubWriter(std::shared_ptr<ZRLogWriter> subWriter)
{
    std::lock_guard lock(m_mutex);
    m_subWriter.swap(subWriter);
    // The old writer (and its open file) goes after the lock.
}

void ZRToggleLogWriter::setWritingEnabled(bool enabled)
{
    platform::KeyValueChangeScope change(*this, WritingEnabledKey);
    m_writingEnabled.store(enabled, std::memory_order_release);
}

void ZRToggleLogWriter::writeLine(const QString& line, ZRLogLevel level)
{
    if (!writingEnabled())
        return;
    if (const auto writer = subWriter())
        writer->writeLine(line, level);
}

platform::ValueDictionary ZRToggleLogWriter::debugDictionary() const
{
    platform::ValueDictionary dictionary = ZRObject::debugDictionary();
    dictionary[QStringLiteral("subWriter")] = debugValueForWriter(subWriter());
    dictionary[WritingEnabledKey] = platform::Value(writingEnabled());
    return dictionary;
}
