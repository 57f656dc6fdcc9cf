#pragma once

// Reads the masters of an import on worker threads, ahead of the loop that
// copies them into the library: each file is decoded, its capture date read
// and its thumbnail (and preview) made while earlier files are copied.
//
// take(i) answers file i's image, or the reason it has none, waiting for it
// when no worker has finished it yet; files are taken in order, each once.
// The workers keep at most `ahead` files read beyond the last one taken, so
// that a long import holds only a few files' images at a time. The
// destructor lets the workers finish the files they are reading and joins
// them, whether or not every file was taken (an abandoned import).
//
// Threads: one thread takes; the workers are this object's own.
//
//     MasterReadAhead reader(paths, MasterImages::ThumbnailOnly);
//     for (int i = 0; i < paths.size(); ++i) {
//         MasterReadAhead::Read read = reader.take(i);
//         ...
//     }

#include "StandIns/Library/LibraryImages.h"

#include <QtCore/QStringList>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace standin {

class MasterReadAhead
{
public:
    struct Read
    {
        std::optional<MasterImage> image;
        QString reason;  // why there is no image
    };

    // `threads` 0: one per processor this process may run on, at most four.
    explicit MasterReadAhead(QStringList paths, MasterImages images = MasterImages::PreviewAndThumbnail,
                             int threads = 0, int ahead = 32);
    ~MasterReadAhead();
    MasterReadAhead(const MasterReadAhead&) = delete;
    MasterReadAhead& operator=(const MasterReadAhead&) = delete;

    // File `index` of the paths read; indices in increasing order.
    Read take(int index);

    // How many workers read (tests).
    int threadCount() const { return static_cast<int>(m_workers.size()); }

private:
    void work();

    const QStringList m_paths;
    const MasterImages m_images;
    const int m_ahead;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::optional<Read>> m_read;
    int m_nextToRead = 0;
    int m_nextToTake = 0;
    bool m_stopping = false;
    std::vector<std::thread> m_workers;
};

} // namespace standin
