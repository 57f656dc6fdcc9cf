#include "Varnel/Source/Browser/VLThumbnailCache.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Cache.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/OperationQueue.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/ObjectStore/ManagedObjectID.h"
#include "Varnel/Source/Browser/VLBrowserLogging.h"
#include "Varnel/Source/Browser/VLCachedImage.h"
#include "Varnel/Source/Browser/VLThumbnailCacheOperation.h"
#include "Varnel/Source/VLManagedObject/VLImageFile.h"
#include "Varnel/Source/VLManagedObject/VLPhoto.h"

#include <QtGui/QImageReader>

#include <algorithm>

namespace vlthumbnailcache {

QString keyFor(const platform::ManagedObjectID& objectID)
{
    return objectID.URIRepresentation().toString();
}

QImage loadApplicationImage(const QString& name)
{
    QString path;
    if (const auto bundle = platform::Bundle::main())
        path = bundle->pathForResource(name, QStringLiteral("png"));
    QImage image;
    if (!path.isEmpty())
        image = QImageReader(path).read();
    if (image.isNull()) {
        qCWarning(lcVLThumbnails, "The application image \"%s\" is missing", qPrintable(name));
        image = QImage(16, 16, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
    }
    return image;
}

} // namespace vlthumbnailcache

std::shared_ptr<VLThumbnailCache> VLThumbnailCache::create()
{
    auto cache = std::make_shared<VLThumbnailCache>();
    const std::int64_t mebibytes =
        platform::UserDefaults::standardUserDefaults()->integerForKey(QStringLiteral("thumbnailCacheMemoryLimit"));
    if (mebibytes > 0)
        cache->setMemoryLimit(std::size_t(mebibytes) * 1024 * 1024);
    return cache;
}

VLThumbnailCache::VLThumbnailCache()
    : m_thumbnailCache(std::make_unique<platform::Cache>()),
      m_cacheQueue(platform::OperationQueue::create(QStringLiteral("com.quillfen.VLThumbnailCache"))),
      m_placeholderImage(applicationImage(QStringLiteral("dotted_rectangle")))
{
    m_cacheQueue->setMaxConcurrentOperationCount(10);
    m_thumbnailCache->setKeepsObjectsInUse(true);
    m_thumbnailCache->setTotalCostLimit(DefaultMemoryLimit);
    // The handler must not keep the cache alive; it has nothing to do anyway.
    m_thumbnailCache->setEvictionHandler([](const std::shared_ptr<platform::Object>&) {});
}

VLThumbnailCache::~VLThumbnailCache() = default;

std::shared_ptr<VLCachedImage> VLThumbnailCache::cachedImageForObjectID(const platform::ManagedObjectID& objectID)
{
    const QString key = vlthumbnailcache::keyFor(objectID);
    std::lock_guard lock(m_lookupMutex);
    // The platform cache answers null for an entry without a picture; a
    // fresh empty entry then takes its place, as good as the old one.
    if (auto found = std::dynamic_pointer_cast<VLCachedImage>(m_thumbnailCache->objectForKey(key)))
        return found;
    auto entry = std::make_shared<VLCachedImage>();
    m_thumbnailCache->setObject(entry, key, 0);
    entry->endContentAccess();   // discardable like every entry nobody uses
    return entry;
}

std::shared_ptr<VLCachedImage> VLThumbnailCache::storeImage(const platform::ManagedObjectID& objectID,
                                                            const QImage& image, int pixelSize)
{
    const QString key = vlthumbnailcache::keyFor(objectID);
    std::lock_guard lock(m_lookupMutex);
    auto entry = std::dynamic_pointer_cast<VLCachedImage>(m_thumbnailCache->objectForKey(key));
    if (!entry) {
        entry = std::make_shared<VLCachedImage>();
        entry->endContentAccess();
    }
    {
        VLCachedImageAccess access(*entry);
        // A picture made for a larger cell stays when one made for a smaller
        // cell finishes after it.
        if (pixelSize > 0 && entry->pixelSize() > pixelSize && !entry->image().isNull())
            return entry;
        entry->setImage(image, pixelSize);
    }
    // Stored again at its picture's cost, which may evict others.
    m_thumbnailCache->setObject(entry, key, std::size_t(image.sizeInBytes()));
    return entry;
}

void VLThumbnailCache::clearCache()
{
    std::lock_guard lock(m_lookupMutex);
    m_thumbnailCache->removeAllObjects();
}

void VLThumbnailCache::cancelPendingCaching()
{
    {
        std::lock_guard lock(m_mutex);
        m_pending.clear();
    }
    const auto operations = m_cacheQueue->operations();
    for (const auto& operation : operations) {
        if (auto ours = std::dynamic_pointer_cast<VLThumbnailCacheOperation>(operation))
            ours->detachCompletionHandlers();
    }
    for (const auto& operation : operations)
        operation->cancel();
}

bool VLThumbnailCache::isImageCachedForPhoto(const VLPhoto* photo)
{
    const auto entry = cachedImageForObjectID(photo->objectID());
    VLCachedImageAccess access(*entry);
    return !entry->image().isNull();
}

QImage VLThumbnailCache::imageForPhoto(const VLPhoto* photo, bool cacheIfNecessary, CompletionHandler handler,
                                       int maxPixelSize)
{
    const platform::ManagedObjectID objectID = photo->objectID();
    const auto entry = cachedImageForObjectID(objectID);
    maxPixelSize = std::max(1, maxPixelSize);
    const bool fullSize = cacheFullSizeImages();
    QImage image;
    int madeAt = 0;
    {
        VLCachedImageAccess access(*entry);
        image = entry->image();
        madeAt = entry->pixelSize();
    }
    // A thumbnail made for a smaller cell would look soft scaled up.
    const bool tooSmall = !image.isNull() && !fullSize && madeAt > 0 && madeAt < maxPixelSize;
    if ((image.isNull() || tooSmall) && cacheIfNecessary) {
        const QString key = vlthumbnailcache::keyFor(objectID);
        std::shared_ptr<VLThumbnailCacheOperation> running;
        {
            std::lock_guard lock(m_mutex);
            running = m_pending.value(key).lock();
        }
        // Already being made in this mode, large enough: one more handler for it.
        if (!running || running->cacheFullSizeImages() != fullSize
            || (!fullSize && running->maxPixelSize() < maxPixelSize) || !running->addCompletionHandler(handler)) {
            QStringList paths;
            if (!fullSize) {
                if (const VLImageFile* thumbnail = photo->thumbnailImage(); thumbnail && !thumbnail->path().isEmpty())
                    paths.append(thumbnail->path());
            }
            if (const VLImageFile* current = photo->image(); current && !current->path().isEmpty())
                paths.append(current->path());
            auto operation = makeOperation(objectID, paths);
            operation->setCacheFullSizeImages(fullSize);
            operation->setMaxPixelSize(maxPixelSize);
            operation->addCompletionHandler(std::move(handler));
            operation->setCompletionBlock([weakOperation = std::weak_ptr<VLThumbnailCacheOperation>(operation),
                                           weakCache = std::weak_ptr<VLThumbnailCache>(sharedThumbnailCache())] {
                const auto finished = weakOperation.lock();
                if (!finished)
                    return;
                if (const auto cache = weakCache.lock())
                    cache->operationDidFinish(finished);
                const auto handlers = finished->takeCompletionHandlers();
                if (finished->isCancelled() || handlers.empty())
                    return;
                QImage picture;
                if (const auto result = finished->resultImage()) {
                    VLCachedImageAccess access(*result);
                    picture = result->image();
                }
                if (picture.isNull())
                    picture = finished->madeImage();
                for (const auto& each : handlers)
                    platform::invokeCatchingExceptions([&] { each(picture); },
                                                       QStringLiteral("thumbnail cache completion handler"));
            });
            {
                std::lock_guard lock(m_mutex);
                m_pending.insert(key, operation);
            }
            m_cacheQueue->addOperation(operation);
        }
    }
    return image.isNull() ? placeholderImage() : image;
}

void VLThumbnailCache::operationDidFinish(const std::shared_ptr<VLThumbnailCacheOperation>& operation)
{
    const QString key = vlthumbnailcache::keyFor(operation->photoObjectID());
    std::lock_guard lock(m_mutex);
    const auto found = m_pending.constFind(key);
    if (found != m_pending.cend() && found.value().lock() == operation)
        m_pending.erase(found);
}

void VLThumbnailCache::cache(platform::Cache&, const std::shared_ptr<platform::Object>&)
{
}

std::shared_ptr<VLThumbnailCacheOperation> VLThumbnailCache::makeOperation(const platform::ManagedObjectID& objectID,
                                                                           const QStringList& paths)
{
    return std::make_shared<VLThumbnailCacheOperation>(sharedThumbnailCache(), objectID, paths);
}

std::shared_ptr<VLThumbnailCache> VLThumbnailCache::sharedThumbnailCache()
{
    return std::static_pointer_cast<VLThumbnailCache>(shared_from_this());
}

QImage VLThumbnailCache::placeholderImage() const
{
    std::lock_guard lock(m_mutex);
    return m_placeholderImage;
}

void VLThumbnailCache::setPlaceholderImage(const QImage& image)
{
    std::lock_guard lock(m_mutex);
    m_placeholderImage = image;
}

bool VLThumbnailCache::cacheFullSizeImages() const
{
    std::lock_guard lock(m_mutex);
    return m_cacheFullSizeImages;
}

void VLThumbnailCache::setCacheFullSizeImages(bool fullSize)
{
    std::lock_guard lock(m_mutex);
    m_cacheFullSizeImages = fullSize;
}

std::size_t VLThumbnailCache::memoryLimit() const
{
    return m_thumbnailCache->totalCostLimit();
}

void VLThumbnailCache::setMemoryLimit(std::size_t bytes)
{
    m_thumbnailCache->setTotalCostLimit(bytes);
}

QImage VLThumbnailCache::applicationImage(const QString& name)
{
    // Never destroyed: a thumbnail worker may still ask for a picture while
    // the process ends and its statics go.
    struct Images
    {
        std::mutex mutex;
        QHash<QString, QImage> byName;
    };
    static Images* const images = new Images;
    std::lock_guard lock(images->mutex);
    auto found = images->byName.find(name);
    if (found == images->byName.end())
        found = images->byName.insert(name, vlthumbnailcache::loadApplicationImage(name));
    return found.value();
}

QImage VLThumbnailCache::failureImage()
{
    return applicationImage(QStringLiteral("exclamation"));
}

QImage VLThumbnailCache::missingImage()
{
    return applicationImage(QStringLiteral("missing"));
}
