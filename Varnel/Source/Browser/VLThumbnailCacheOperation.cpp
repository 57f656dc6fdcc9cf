#include "Varnel/Source/Browser/VLThumbnailCacheOperation.h"

#include "Platform/Files/TypeIdentifier.h"
#include "Platform/Imaging/Thumbnailer.h"
#include "Varnel/Source/Browser/VLBrowserLogging.h"
#include "Varnel/Source/Browser/VLCachedImage.h"
#include "Varnel/Source/Browser/VLThumbnailCache.h"

#include <QtCore/QFileInfo>

#include <algorithm>

VLThumbnailCacheOperation::VLThumbnailCacheOperation(std::shared_ptr<VLThumbnailCache> thumbnailCache,
                                                     platform::ManagedObjectID photoObjectID, QStringList photoPaths)
    : m_thumbnailCache(std::move(thumbnailCache)),
      m_photoObjectID(std::move(photoObjectID)),
      m_photoPaths(std::move(photoPaths))
{
}

VLThumbnailCacheOperation::~VLThumbnailCacheOperation() = default;

QImage VLThumbnailCacheOperation::createImageForMovieAtPath(const QString& path)
{
    return platform::Thumbnailer::moviePoster(
        path, m_cacheFullSizeImages ? 0 : m_maxPixelSize);
}

QImage VLThumbnailCacheOperation::createImageForPhotoAtPath(const QString& path, bool fullSize)
{
    if (path.isEmpty())
        return {};
    return fullSize ? platform::Thumbnailer::fullSizeImage(path) : platform::Thumbnailer::thumbnail(path, m_maxPixelSize);
}

void VLThumbnailCacheOperation::main()
{
    QImage picture;
    try {
        for (const QString& path : m_photoPaths) {
            const QString type = platform::TypeIdentifier::typeOfFile(path);
            if (!type.isNull() && platform::TypeIdentifier::conformsTo(type, QString::fromLatin1(platform::TypeIdentifier::Movie)))
                picture = createImageForMovieAtPath(path);
            else
                picture = createImageForPhotoAtPath(path, m_cacheFullSizeImages);
            if (!picture.isNull())
                break;
        }
    } catch (const std::exception& exception) {
        qCWarning(lcVLThumbnails, "Making a picture failed: %s", exception.what());
        picture = QImage();
    }
    // "missing" only when no file is there; one that is there and gives no
    // picture is unreadable.
    if (picture.isNull()) {
        const bool anyThere = std::any_of(m_photoPaths.cbegin(), m_photoPaths.cend(),
                                          [](const QString& path) { return !path.isEmpty() && QFileInfo::exists(path); });
        picture = anyThere ? VLThumbnailCache::failureImage() : VLThumbnailCache::missingImage();
    }

    const std::shared_ptr<VLCachedImage> entry =
        m_thumbnailCache->storeImage(m_photoObjectID, picture, m_cacheFullSizeImages ? 0 : m_maxPixelSize);
    std::lock_guard lock(m_mutex);
    m_resultImage = entry;
    m_madeImage = picture;
}

std::shared_ptr<VLCachedImage> VLThumbnailCacheOperation::resultImage() const
{
    std::lock_guard lock(m_mutex);
    return m_resultImage;
}

QImage VLThumbnailCacheOperation::madeImage() const
{
    std::lock_guard lock(m_mutex);
    return m_madeImage;
}

bool VLThumbnailCacheOperation::addCompletionHandler(CompletionHandler handler)
{
    std::lock_guard lock(m_mutex);
    if (m_handlersClosed)
        return false;
    if (handler)
        m_handlers.push_back(std::move(handler));
    return true;
}

std::vector<VLThumbnailCacheOperation::CompletionHandler> VLThumbnailCacheOperation::takeCompletionHandlers()
{
    std::lock_guard lock(m_mutex);
    m_handlersClosed = true;
    return std::exchange(m_handlers, {});
}

void VLThumbnailCacheOperation::detachCompletionHandlers()
{
    std::vector<CompletionHandler> dropped;   // destroyed after the lock
    std::lock_guard lock(m_mutex);
    m_handlersClosed = true;
    dropped.swap(m_handlers);
}
