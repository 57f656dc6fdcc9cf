#pragma once

// The decoded pictures an image browser keeps, least recently used first out
// once their bytes pass the limit (the picture just stored always stays).
// Main thread only.

#include <QtCore/QHash>
#include <QtCore/QString>
#include <QtGui/QImage>

#include <cstddef>
#include <list>

namespace platform {

class ImageBrowserImageCache
{
public:
    static constexpr std::size_t DefaultLimit = std::size_t(192) * 1024 * 1024;

    // The picture, now the most recently used; null when absent.
    QImage image(const QString& key);
    bool contains(const QString& key) const { return m_entries.contains(key); }
    void insert(const QString& key, const QImage& image);
    void clear();

    std::size_t count() const { return std::size_t(m_entries.size()); }
    std::size_t totalCost() const { return m_totalCost; }
    std::size_t limit() const { return m_limit; }
    void setLimit(std::size_t bytes);

private:
    struct Entry {
        QImage image;
        std::size_t cost;
        std::list<QString>::iterator position;
    };
    void evict();

    QHash<QString, Entry> m_entries;
    std::list<QString> m_order;  // most recently used first
    std::size_t m_totalCost = 0;
    std::size_t m_limit = DefaultLimit;
};

} // namespace platform
