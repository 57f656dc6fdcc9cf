#include "ZRFoundation/ZRQueuedLogWriter.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/OperationQueue.h"

#include <exception>
#include <mutex>
#include <utility>

struct ZRQueuedLogWriter::Target {
    mutable std::mutex mutex;
    std::shared_ptr<ZRLogWriter> subWriter;

    std::shared_ptr<ZRLogWriter> get() const
    {
        std::lock_guard lock(mutex);
        return subWriter;
    }
};

ZRQueuedLogWriter::ZRQueuedLogWriter(std::shared_ptr<ZRLogWriter> subWriter)
    : m_target(std::make_shared<Target>())
    , m_queue(platform::OperationQueue::create(QStringLiteral("ZRQueuedLogWriter")))
{
    m_target->subWriter = std::move(subWriter);
    m_queue->setMaxConcurrentOperationCount(1);
}

ZRQueuedLogWriter::~ZRQueuedLogWriter()
{
    if (platform::OperationQueue::currentQueue() == m_queue)
        return;
    try {
        m_queue->waitUntilAllOperationsAreFinished();
    } catch (const std::exception& e) {
        platform::reportCaughtException(e, QStringLiteral("ZRQueuedLogWriter destructor"));
    }
}

std::shared_ptr<ZRLogWriter> ZRQueuedLogWriter::subWriter() const
{
    return m_target->get();
}

void ZRQueuedLogWriter::setSubWriter(std::shared_ptr<ZRLogWriter> subWriter)
{
    std::lock_guard lock(m_target->mutex);
    m_target->subWriter.swap(subWriter);
}

void ZRQueuedLogWriter::writeLine(const QString& line, ZRLogLevel level)
{
    if (!writingEnabled())
        return;
    m_queue->addOperationWithBlock([target = m_target, line, level] {
        if (const auto writer = target->get())
            writer->writeLine(line, level);
    });
}

platform::ValueDictionary ZRQueuedLogWriter::debugDictionary() const
{
    platform::ValueDictionary dictionary = ZRObject::debugDictionary();
    dictionary[QStringLiteral("subWriter")] = debugValueForWriter(subWriter());
    dictionary[QStringLiteral("writingEnabled")] = platform::Value(writingEnabled());
    return dictionary;
}
