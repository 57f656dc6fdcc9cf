#include "StandIns/Library/AlbumDataRewriter.h"

#include "StandIns/Library/StandInLibraryLogging.h"

namespace standin {

AlbumDataRewriter::AlbumDataRewriter(WriteFunction write, std::chrono::milliseconds interval)
    : m_write(std::move(write)), m_interval(interval)
{
    m_lastStart = std::chrono::steady_clock::now() - m_interval;
    m_thread = std::thread([this] { run(); });
}

AlbumDataRewriter::~AlbumDataRewriter()
{
    flush();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

void AlbumDataRewriter::changing()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_writing)
        m_abandoned = true;
}

void AlbumDataRewriter::changed()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_pending = true;
    if (m_writing)
        m_abandoned = true;
    m_wake.notify_all();
}

bool AlbumDataRewriter::flush(platform::ErrorPtr* error)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    if (!m_pending && !m_writing)
        return true;
    m_urgent = true;
    m_lastError.reset();
    m_wake.notify_all();
    m_idle.wait(lock, [this] { return !m_pending && !m_writing; });
    m_urgent = false;
    if (m_lastError) {
        platform::setError(error, m_lastError);
        return false;
    }
    return true;
}

void AlbumDataRewriter::run()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_pending || m_stopping; });
        if (!m_pending) {
            if (m_stopping)
                return;
            continue;
        }
        // Changes that come close together make one rewrite.
        if (!m_urgent) {
            const auto due = std::max(m_lastStart + m_interval, std::chrono::steady_clock::now() + m_interval / 10);
            m_wake.wait_until(lock, due, [this] { return m_urgent || m_stopping; });
        }
        m_pending = false;
        m_writing = true;
        m_abandoned = false;
        m_lastStart = std::chrono::steady_clock::now();
        lock.unlock();
        ++m_rewrites;
        platform::ErrorPtr error;
        const bool written = m_write(m_abandoned, &error);
        lock.lock();
        m_writing = false;
        if (!written) {
            if (m_abandoned) {
                ++m_abandonedCount;
                m_pending = true;  // the change that abandoned it set it already; kept for clarity of the loop
            } else {
                qCWarning(lcAlbumData) << "The album data could not be written:"
                                       << (error ? error->localizedDescription() : QStringLiteral("unknown error"));
                m_lastError = error;
            }
        }
        if (!m_pending)
            m_idle.notify_all();
    }
}

} // namespace standin
