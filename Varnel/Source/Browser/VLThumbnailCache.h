#pragma once

// Pictures of photos for panes that draw many of them, without blocking the
// interface. A request answers at once from memory with the photo's picture
// or the placeholder ("dotted_rectangle"); when asked, the picture is made on
// the cache's queue ("com.quillfen.VLThumbnailCache", 10 at once) and the
// caller's handler gets it. Pictures live in memory only, keyed by the
// photo's object identifier.
//
// Memory: entries (VLCachedImage) sit in a platform::Cache at the cost of
// their picture's bytes, within a byte budget (the user default
// "thumbnailCacheMemoryLimit" in MiB, 256 by default); past it the least
// recently used entry that nobody holds goes, and memory pressure takes every
// picture not under access.
//
// A request for a photo whose picture is already being made (in the same
// mode) adds its handler to that operation instead of queuing a second
// decode: views ask again for every visible row at each repaint.
//
// Files that give no picture (unreadable, undecodable, a movie no decoder
// opens) end in the "exclamation" picture, and a photo none of whose files
// exists in the "missing" picture, each kept like any other.
//
// Threads: the requests, clearCache() and cancelPendingCaching() are called
// on the main thread (they read snapshot objects); operations run on the
// queue and use paths only. Handlers run on the worker that finished the
// operation; a handler touching the interface hops to the main queue itself.
// Lookups take the cache's own lock, entries their own.

#include "ZRFoundation/ZRObject.h"

#include <QtCore/QHash>
#include <QtCore/QStringList>
#include <QtGui/QImage>

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>

namespace platform {
class Cache;
class ManagedObjectID;
class Object;
class OperationQueue;
} // namespace platform

class VLCachedImage;
class VLPhoto;
class VLThumbnailCacheOperation;

class VLThumbnailCache : public ZRObject
{
public:
    using CompletionHandler = std::function<void(const QImage& image)>;

    static constexpr std::size_t DefaultMemoryLimit = std::size_t(256) * 1024 * 1024;
    // The longer side of a thumbnail when the pane asks for none.
    static constexpr int DefaultPixelSize = 256;

    // The budget is read from the user defaults.
    static std::shared_ptr<VLThumbnailCache> create();
    VLThumbnailCache();
    ~VLThumbnailCache() override;

    // The entry for the key, made empty (and discardable) when missing.
    std::shared_ptr<VLCachedImage> cachedImageForObjectID(const platform::ManagedObjectID& objectID);
    // Removes every entry; operations still running store into new ones.
    void clearCache();
    // No handler of an earlier request is called after this; operations that
    // have not started never run.
    void cancelPendingCaching();
    // Whether the photo's entry holds a picture now; makes an empty entry
    // when there is none.
    bool isImageCachedForPhoto(const VLPhoto* photo);
    // The photo's picture, or the placeholder; never null. With
    // `cacheIfNecessary` and no picture, queues its making; `handler` (may be
    // empty) then gets the picture on a worker thread. Thumbnails are made
    // at most `maxPixelSize` device pixels on their longer side (a pane asks
    // for its cell's size times the screen's pixel ratio); a picture made
    // for a smaller size is answered meanwhile and made again at this one.
    QImage imageForPhoto(const VLPhoto* photo, bool cacheIfNecessary, CompletionHandler handler,
                         int maxPixelSize = DefaultPixelSize);
    // The platform cache's eviction notice; nothing to do.
    void cache(platform::Cache& cache, const std::shared_ptr<platform::Object>& object);

    QImage placeholderImage() const;
    void setPlaceholderImage(const QImage& image);
    bool cacheFullSizeImages() const;
    // Affects requests made afterwards.
    void setCacheFullSizeImages(bool fullSize);

    // The byte budget of the pictures held.
    std::size_t memoryLimit() const;
    void setMemoryLimit(std::size_t bytes);

    platform::Cache& thumbnailCache() const { return *m_thumbnailCache; }
    const std::shared_ptr<platform::OperationQueue>& cacheQueue() const { return m_cacheQueue; }

    // The application images: "dotted_rectangle", "exclamation" for a file
    // that gives no picture and "missing" for one that does not exist (an
    // empty picture of the badge size when the resource is missing, never
    // null).
    static QImage applicationImage(const QString& name);
    static QImage failureImage();
    static QImage missingImage();

    // ---- for the operations

    // Stores `image` into the entry for the key (made when missing) and
    // answers that entry.
    // `pixelSize`: the longer side it was made at (0: whole).
    std::shared_ptr<VLCachedImage> storeImage(const platform::ManagedObjectID& objectID, const QImage& image,
                                              int pixelSize = 0);

protected:
    std::shared_ptr<VLThumbnailCache> sharedThumbnailCache();
    // Makes the operation for a request; tests give operations of their own.
    virtual std::shared_ptr<VLThumbnailCacheOperation> makeOperation(const platform::ManagedObjectID& objectID,
                                                                     const QStringList& paths);

private:
    void operationDidFinish(const std::shared_ptr<VLThumbnailCacheOperation>& operation);

    std::unique_ptr<platform::Cache> m_thumbnailCache;
    std::mutex m_lookupMutex;   // lookup-or-create and clearing, so one key never gets two entries
    std::shared_ptr<platform::OperationQueue> m_cacheQueue;

    mutable std::mutex m_mutex;
    QImage m_placeholderImage;
    bool m_cacheFullSizeImages = false;
    // Operations queued or running, by key, to add later requests' handlers to.
    QHash<QString, std::weak_ptr<VLThumbnailCacheOperation>> m_pending;
};
