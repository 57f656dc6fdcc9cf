#pragma once

// One entry of a VLThumbnailCache: the picture of one photo, which the
// platform cache may ask it to give up while nobody uses it.
//
// Every beginContentAccess() adds one to the access count, also when there
// is no picture (it then answers false), and is paired with one
// endContentAccess(), whatever it answered: the cache's request, its check
// and its operations bracket each read and write of the picture this way.
// (platform::ContentAccess, which ends only granted accesses, does not fit.)
//
// Any thread: the picture and the count are guarded by the entry's own lock.

#include "Platform/Foundation/DiscardableContent.h"
#include "ZRFoundation/ZRObject.h"

#include <QtGui/QImage>

#include <cstdint>
#include <mutex>

class VLCachedImage : public ZRObject, public platform::DiscardableContent
{
public:
    // No picture, access count 1: the creator holds the first access.
    VLCachedImage();
    ~VLCachedImage() override;

    bool beginContentAccess() override;
    void discardContentIfPossible() override;
    void endContentAccess() override;
    bool isContentDiscarded() const override;

    QImage image() const;
    // The longer side the picture was asked at (0: whole, or not known).
    int pixelSize() const;
    void setImage(const QImage& image, int pixelSize = 0);
    std::uint64_t accessCount() const;

    platform::ValueDictionary debugDictionary() const override;

private:
    mutable std::mutex m_mutex;
    QImage m_image;
    int m_pixelSize = 0;
    std::uint64_t m_accessCount = 1;
};

// Begins an access for a scope and always ends it (see above).
class VLCachedImageAccess
{
public:
    explicit VLCachedImageAccess(VLCachedImage& entry) : m_entry(entry) { m_entry.beginContentAccess(); }
    ~VLCachedImageAccess() { m_entry.endContentAccess(); }
    VLCachedImageAccess(const VLCachedImageAccess&) = delete;
    VLCachedImageAccess& operator=(const VLCachedImageAccess&) = delete;

private:
    VLCachedImage& m_entry;
};
