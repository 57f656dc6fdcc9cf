#include "StandIns/Library/MasterReadAhead.h"

#include <algorithm>
#include <sched.h>

namespace standin {

namespace masterreadahead {

// Processors this process may run on (its affinity), at least one.
int usableProcessors()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) != 0)
        return 1;
    return std::max(1, CPU_COUNT(&set));
}

} // namespace masterreadahead

MasterReadAhead::MasterReadAhead(QStringList paths, MasterImages images, int threads, int ahead)
    : m_paths(std::move(paths)), m_images(images), m_ahead(std::max(1, ahead)), m_read(std::size_t(m_paths.size()))
{
    if (threads <= 0)
        threads = std::min(4, masterreadahead::usableProcessors());
    threads = std::min<qsizetype>(threads, m_paths.size());
    m_workers.reserve(std::size_t(std::max(threads, 0)));
    for (int i = 0; i < threads; ++i)
        m_workers.emplace_back([this] { work(); });
}

MasterReadAhead::~MasterReadAhead()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
    }
    m_changed.notify_all();
    for (std::thread& worker : m_workers)
        worker.join();
}

MasterReadAhead::Read MasterReadAhead::take(int index)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    if (index < 0 || index >= m_paths.size() || index < m_nextToTake)
        return {std::nullopt, QStringLiteral("not a file of this import")};
    m_nextToTake = index + 1;
    m_changed.notify_all();
    m_changed.wait(lock, [&] { return m_read[std::size_t(index)].has_value(); });
    Read read = std::move(*m_read[std::size_t(index)]);
    m_read[std::size_t(index)].reset();
    return read;
}

void MasterReadAhead::work()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [&] {
            return m_stopping || m_nextToRead >= m_paths.size() || m_nextToRead < m_nextToTake + m_ahead;
        });
        if (m_stopping || m_nextToRead >= m_paths.size())
            return;
        const int index = m_nextToRead++;
        lock.unlock();
        Read read;
        read.image = readMasterImage(m_paths[index], &read.reason, m_images);
        lock.lock();
        m_read[std::size_t(index)] = std::move(read);
        m_changed.notify_all();
    }
}

} // namespace standin
