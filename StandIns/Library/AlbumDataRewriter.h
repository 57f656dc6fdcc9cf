#pragma once

// Rewrites a library's AlbumData files after changes, as the photo
// application did: on a thread of its own, so that the thread answering
// peers never waits for it; coalesced, at most about once a second while
// changes keep coming; and always once more before the library closes.
//
//     AlbumDataRewriter rewriter([=](const AlbumDataRewriter::Abandoned& abandoned, platform::ErrorPtr* error) {
//         return writeIPhoto8AlbumData(path, version, abandoned, error);
//     });
//     rewriter.changed();   // after each committed change
//
// A change that arrives while a rewrite runs abandons it (the write function
// sees `abandoned` turn true, removes its temporary file and answers false);
// a new rewrite follows. The write function writes each file through a
// temporary sibling renamed into place, and leaves a file whose contents
// would not change alone, so its modification date moves only with the
// library. A failed rewrite is logged; the next change tries again.
//
// Threads: changed() and flush() from any one thread; the write function
// runs on the rewriter's thread, or on flush()'s caller's.

#include "Platform/Foundation/Error.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace standin {

class AlbumDataRewriter
{
public:
    using Abandoned = std::atomic<bool>;
    using WriteFunction = std::function<bool(const Abandoned& abandoned, platform::ErrorPtr* error)>;

    explicit AlbumDataRewriter(WriteFunction write,
                               std::chrono::milliseconds interval = std::chrono::milliseconds(1000));
    // Flushes, then stops the thread.
    ~AlbumDataRewriter();
    AlbumDataRewriter(const AlbumDataRewriter&) = delete;
    AlbumDataRewriter& operator=(const AlbumDataRewriter&) = delete;

    // The library is about to change: a rewrite that runs is abandoned.
    void changing();
    // The library changed: a rewrite follows.
    void changed();
    // Returns once no change waits for a rewrite: at once when none does,
    // else after the rewrite (made now, without waiting for the interval).
    bool flush(platform::ErrorPtr* error = nullptr);

    // Rewrites started and those abandoned, for tests and benchmarks.
    int rewrites() const { return m_rewrites.load(); }
    int abandonedRewrites() const { return m_abandonedCount.load(); }

private:
    void run();

    WriteFunction m_write;
    std::chrono::milliseconds m_interval;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    bool m_pending = false;
    bool m_writing = false;
    bool m_urgent = false;
    bool m_stopping = false;
    platform::ErrorPtr m_lastError;
    std::chrono::steady_clock::time_point m_lastStart{};
    Abandoned m_abandoned{false};
    std::atomic<int> m_rewrites{0};
    std::atomic<int> m_abandonedCount{0};
    std::thread m_thread;
};

} // namespace standin
