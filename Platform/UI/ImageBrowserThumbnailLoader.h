#pragma once

// Decodes an image browser's pictures on worker threads of its own.
//
// The browser hands over, at each repaint, the pictures it lacks for the
// items on screen, in drawing order (setQueue()): that list replaces what
// was waiting, so the visible items go first and requests for items
// scrolled away are dropped before they start. A request stays known
// (isLoading()) from its queuing until the browser has taken its picture
// (finished()), so that a repaint in between never queues it twice.
//
// Threads: setQueue(), isLoading() and finished() on the main thread; the
// decoder and the delivery run on a worker, the delivery hopping to the main
// thread itself. A request whose picture cannot be made is told apart as
// missing (its file does not exist, asked on the worker) or unreadable.
// The destructor stops the workers after their current decode.

#include "Platform/UI/ImageBrowserItem.h"

#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtGui/QImage>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace platform {

class ImageBrowserThumbnailLoader
{
public:
    struct Request {
        QString key;
        ImageBrowserItem::RepresentationType type = ImageBrowserItem::RepresentationType::Path;
        QString path;
        QImage image;
        int maxPixelSize = 256;
        int rotation = 0;  // Path: degrees clockwise, turned after the reduced decode
    };
    // Null for a picture that cannot be made.
    using Decoder = std::function<QImage(const Request& request)>;
    // `missing`: no picture because the request's file does not exist (a
    // null picture of a file that is there is an unreadable one).
    using Delivery = std::function<void(const QString& key, const QImage& image, bool missing)>;

    ImageBrowserThumbnailLoader(Delivery delivery, int threadCount);
    ~ImageBrowserThumbnailLoader();
    ImageBrowserThumbnailLoader(const ImageBrowserThumbnailLoader&) = delete;
    ImageBrowserThumbnailLoader& operator=(const ImageBrowserThumbnailLoader&) = delete;

    // The thumbnailer's picture of the request, at most maxPixelSize on its
    // longer side (before a rotation that is not a quarter turn).
    static QImage defaultDecode(const Request& request);
    void setDecoder(Decoder decoder);

    void setQueue(std::vector<Request> requests);
    bool isLoading(const QString& key) const;
    void finished(const QString& key);
    // Requests waiting to start.
    std::size_t queuedCount() const;
    // Requests queued, decoding, or decoded and not yet taken.
    std::size_t pendingCount() const;

private:
    void run();

    Delivery m_delivery;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Request> m_queue;
    QSet<QString> m_known;  // queued, decoding, or delivered and not yet taken
    Decoder m_decoder;
    bool m_stopping = false;
    std::vector<std::thread> m_threads;
};

} // namespace platform
