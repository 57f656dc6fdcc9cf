#include "Varnel/Source/Browser/VLCachedImage.h"

VLCachedImage::VLCachedImage() = default;

VLCachedImage::~VLCachedImage() = default;

bool VLCachedImage::beginContentAccess()
{
    std::lock_guard lock(m_mutex);
    ++m_accessCount;
    return !m_image.isNull();
}

void VLCachedImage::discardContentIfPossible()
{
    QImage dropped;   // freed after the lock
    std::lock_guard lock(m_mutex);
    if (m_accessCount == 0)
        dropped.swap(m_image);
}

void VLCachedImage::endContentAccess()
{
    std::lock_guard lock(m_mutex);
    if (m_accessCount > 0)
        --m_accessCount;
}

bool VLCachedImage::isContentDiscarded() const
{
    std::lock_guard lock(m_mutex);
    return m_image.isNull();
}

QImage VLCachedImage::image() const
{
    std::lock_guard lock(m_mutex);
    return m_image;
}

int VLCachedImage::pixelSize() const
{
    std::lock_guard lock(m_mutex);
    return m_pixelSize;
}

void VLCachedImage::setImage(const QImage& image, int pixelSize)
{
    QImage replaced = image;
    std::lock_guard lock(m_mutex);
    m_image.swap(replaced);
    m_pixelSize = pixelSize;
}

std::uint64_t VLCachedImage::accessCount() const
{
    std::lock_guard lock(m_mutex);
    return m_accessCount;
}

platform::ValueDictionary VLCachedImage::debugDictionary() const
{
    platform::ValueDictionary dictionary = ZRObject::debugDictionary();
    std::lock_guard lock(m_mutex);
    dictionary[QStringLiteral("accessCount")] = platform::Value(static_cast<unsigned long long>(m_accessCount));
    dictionary[QStringLiteral("image")] =
        platform::Value(m_image.isNull() ? QStringLiteral("(null)")
                                         : QStringLiteral("%1x%2").arg(m_image.width()).arg(m_image.height()));
    return dictionary;
}
