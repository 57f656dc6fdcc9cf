#pragma once

// Makes the picture of one photo for a VLThumbnailCache, on its queue: the
// first of the photo's files that gives one (a movie's poster frame, else the
// photo's thumbnail or, in full-size mode, its whole image), else the
// "exclamation" picture; then stores it into the cache's entry for the photo
// (a fresh entry when the cache was cleared meanwhile) as resultImage.
//
// It holds file paths only and never touches the snapshot. It does not look
// at its own cancellation: the queue skips it when cancelled before it
// starts, and once started it runs to the end and stores its picture.
//
// Completion handlers of every request for the photo made while it waits or
// runs are kept here; the cache's completion step takes them once, and
// cancelPendingCaching() detaches them.

#include "Platform/Foundation/Operation.h"
#include "Platform/ObjectStore/ManagedObjectID.h"

#include <QtCore/QStringList>
#include <QtGui/QImage>

#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class VLCachedImage;
class VLThumbnailCache;

class VLThumbnailCacheOperation : public platform::Operation
{
public:
    using CompletionHandler = std::function<void(const QImage& image)>;

    VLThumbnailCacheOperation(std::shared_ptr<VLThumbnailCache> thumbnailCache, platform::ManagedObjectID photoObjectID,
                              QStringList photoPaths);
    ~VLThumbnailCacheOperation() override;

    // A movie's poster frame; null when no decoder opens it.
    virtual QImage createImageForMovieAtPath(const QString& path);
    // The photo's thumbnail (at most maxPixelSize() pixels, upright) or, with
    // `fullSize`, its whole image; null when the file gives none.
    virtual QImage createImageForPhotoAtPath(const QString& path, bool fullSize);
    void main() override;

    const std::shared_ptr<VLThumbnailCache>& thumbnailCache() const { return m_thumbnailCache; }
    const platform::ManagedObjectID& photoObjectID() const { return m_photoObjectID; }
    const QStringList& photoPaths() const { return m_photoPaths; }
    bool cacheFullSizeImages() const { return m_cacheFullSizeImages; }
    void setCacheFullSizeImages(bool fullSize) { m_cacheFullSizeImages = fullSize; }
    // The longer side of a thumbnail or poster frame, in device pixels.
    int maxPixelSize() const { return m_maxPixelSize; }
    void setMaxPixelSize(int pixels) { m_maxPixelSize = std::max(1, pixels); }
    // Set when it finishes.
    std::shared_ptr<VLCachedImage> resultImage() const;
    // The picture it made (the entry may give its picture up before a
    // handler reads it).
    QImage madeImage() const;

    // Adds a handler for the picture; false once the handlers were taken or
    // detached (the caller then asks again).
    bool addCompletionHandler(CompletionHandler handler);
    // The handlers, once; later calls and added handlers get nothing.
    std::vector<CompletionHandler> takeCompletionHandlers();
    void detachCompletionHandlers();

private:
    std::shared_ptr<VLThumbnailCache> m_thumbnailCache;
    platform::ManagedObjectID m_photoObjectID;
    QStringList m_photoPaths;
    bool m_cacheFullSizeImages = false;
    int m_maxPixelSize = 256;

    mutable std::mutex m_mutex;
    std::shared_ptr<VLCachedImage> m_resultImage;
    QImage m_madeImage;
    std::vector<CompletionHandler> m_handlers;
    bool m_handlersClosed = false;
};
