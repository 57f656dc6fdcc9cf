#include "Platform/UI/ImageBrowserThumbnailLoader.h"

#include "Platform/Imaging/Thumbnailer.h"

#include "Platform/Foundation/Exception.h"

#include <QtCore/QFileInfo>

#include <exception>

namespace platform {

ImageBrowserThumbnailLoader::ImageBrowserThumbnailLoader(Delivery delivery, int threadCount)
    : m_delivery(std::move(delivery)), m_decoder(&ImageBrowserThumbnailLoader::defaultDecode)
{
    for (int i = 0; i < std::max(1, threadCount); ++i)
        m_threads.emplace_back([this] { run(); });
}

ImageBrowserThumbnailLoader::~ImageBrowserThumbnailLoader()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        m_queue.clear();
    }
    m_wake.notify_all();
    for (std::thread& thread : m_threads)
        thread.join();
}

QImage ImageBrowserThumbnailLoader::defaultDecode(const Request& request)
{
    switch (request.type) {
    case ImageBrowserItem::RepresentationType::Path:
        // Turned small: a rotated 24-megapixel photo costs what any other does.
        return Thumbnailer::rotated(Thumbnailer::thumbnail(request.path, request.maxPixelSize), request.rotation);
    case ImageBrowserItem::RepresentationType::MoviePath:
        return Thumbnailer::moviePoster(request.path, request.maxPixelSize);
    case ImageBrowserItem::RepresentationType::Image:
        if (request.image.isNull())
            return {};
        if (std::max(request.image.width(), request.image.height()) <= request.maxPixelSize)
            return request.image;
        return request.image.scaled(request.maxPixelSize, request.maxPixelSize, Qt::KeepAspectRatio,
                                    Qt::SmoothTransformation);
    }
    return {};
}

void ImageBrowserThumbnailLoader::setDecoder(Decoder decoder)
{
    std::lock_guard lock(m_mutex);
    m_decoder = decoder ? std::move(decoder) : Decoder(&ImageBrowserThumbnailLoader::defaultDecode);
}

void ImageBrowserThumbnailLoader::setQueue(std::vector<Request> requests)
{
    {
        std::lock_guard lock(m_mutex);
        for (const Request& waiting : m_queue)
            m_known.remove(waiting.key);
        m_queue.clear();
        for (Request& request : requests) {
            if (m_known.contains(request.key))
                continue;  // decoding, or decoded and on its way
            m_known.insert(request.key);
            m_queue.push_back(std::move(request));
        }
    }
    m_wake.notify_all();
}

bool ImageBrowserThumbnailLoader::isLoading(const QString& key) const
{
    std::lock_guard lock(m_mutex);
    return m_known.contains(key);
}

void ImageBrowserThumbnailLoader::finished(const QString& key)
{
    std::lock_guard lock(m_mutex);
    m_known.remove(key);
}

std::size_t ImageBrowserThumbnailLoader::queuedCount() const
{
    std::lock_guard lock(m_mutex);
    return m_queue.size();
}

std::size_t ImageBrowserThumbnailLoader::pendingCount() const
{
    std::lock_guard lock(m_mutex);
    return std::size_t(m_known.size());
}

void ImageBrowserThumbnailLoader::run()
{
    for (;;) {
        Request request;
        Decoder decoder;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
            if (m_stopping)
                return;
            request = std::move(m_queue.front());
            m_queue.pop_front();
            decoder = m_decoder;
        }
        QImage image;
        try {
            image = decoder(request);
        } catch (const std::exception& e) {
            // A decoder that throws gives no picture; the item shows the failure image.
            reportCaughtException(e, QStringLiteral("image browser thumbnail decoder"));
        } catch (...) {
            reportCaughtUnknownException(QStringLiteral("image browser thumbnail decoder"));
        }
        // Converted here, off the main thread, to a format drawn without a
        // conversion at every frame.
        if (!image.isNull() && image.format() != QImage::Format_RGB32 &&
            image.format() != QImage::Format_ARGB32_Premultiplied)
            image = image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                                  : QImage::Format_RGB32);
        // Asked on the worker: a slow disk never holds the main thread.
        const bool missing = image.isNull() && request.type != ImageBrowserItem::RepresentationType::Image &&
                             (request.path.isEmpty() || !QFileInfo::exists(request.path));
        m_delivery(request.key, image, missing);
    }
}

} // namespace platform
