#include "Platform/UI/ImageBrowserImageCache.h"

namespace platform {

QImage ImageBrowserImageCache::image(const QString& key)
{
    const auto it = m_entries.find(key);
    if (it == m_entries.end())
        return {};
    m_order.splice(m_order.begin(), m_order, it->position);
    return it->image;
}

void ImageBrowserImageCache::insert(const QString& key, const QImage& image)
{
    const auto it = m_entries.find(key);
    if (it != m_entries.end()) {
        m_totalCost -= it->cost;
        m_order.erase(it->position);
        m_entries.erase(it);
    }
    // A null picture still costs its entry, so that a failed decode is kept.
    const std::size_t cost = std::max<std::size_t>(std::size_t(image.sizeInBytes()), 64);
    m_order.push_front(key);
    m_entries.insert(key, Entry{image, cost, m_order.begin()});
    m_totalCost += cost;
    evict();
}

void ImageBrowserImageCache::clear()
{
    m_entries.clear();
    m_order.clear();
    m_totalCost = 0;
}

void ImageBrowserImageCache::setLimit(std::size_t bytes)
{
    m_limit = bytes;
    evict();
}

void ImageBrowserImageCache::evict()
{
    while (m_totalCost > m_limit && m_order.size() > 1) {
        const QString key = m_order.back();
        m_order.pop_back();
        const auto it = m_entries.find(key);
        m_totalCost -= it->cost;
        m_entries.erase(it);
    }
}

} // namespace platform
