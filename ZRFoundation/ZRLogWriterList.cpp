#include "ZRFoundation/ZRLogWriterList.h"

#include <utility>

ZRLogWriterList::ZRLogWriterList(std::vector<std::shared_ptr<ZRLogWriter>> writers)
    : m_writers(std::move(writers))
{
}

void ZRLogWriterList::writeLine(const QString& line, ZRLogLevel level)
{
    std::lock_guard lock(m_mutex);
    for (const auto& writer : m_writers) {
        if (writer)
            writer->writeLine(line, level);
    }
}
