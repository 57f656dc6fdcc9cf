#include "Varnel/Source/Duplicates/VLPhotoSet.h"

#include <algorithm>

VLPhotoSet::VLPhotoSet(const std::vector<VLPhoto*>& photos)
{
    m_photos.reserve(photos.size());
    for (VLPhoto* photo : photos)
        insert(photo);
}

std::size_t VLPhotoSet::slotOf(const VLPhoto* photo) const
{
    // Fibonacci hashing of the address: objects lie at least 16 bytes apart,
    // and the multiplication spreads their differences into the high bits.
    const std::size_t mask = m_index.size() - 1;
    std::size_t slot = static_cast<std::size_t>((reinterpret_cast<std::uintptr_t>(photo) >> 4)
                                                * std::uint64_t(0x9E3779B97F4A7C15ULL) >> 32)
                       & mask;
    while (m_index[slot] && m_index[slot] != photo)
        slot = (slot + 1) & mask;
    return slot;
}

void VLPhotoSet::rebuildIndex(std::size_t slotCount)
{
    m_index.assign(slotCount, nullptr);
    for (const VLPhoto* photo : m_photos)
        m_index[slotOf(photo)] = photo;
}

bool VLPhotoSet::insert(VLPhoto* photo)
{
    if (!photo)
        return false;
    if (m_index.empty()) {
        if (std::find(m_photos.begin(), m_photos.end(), photo) != m_photos.end())
            return false;
        m_photos.push_back(photo);
        if (m_photos.size() >= kIndexThreshold)
            rebuildIndex(kIndexThreshold * 4);
        return true;
    }
    const std::size_t slot = slotOf(photo);
    if (m_index[slot])
        return false;
    m_photos.push_back(photo);
    m_index[slot] = photo;
    if (m_photos.size() * 2 > m_index.size())
        rebuildIndex(m_index.size() * 2);
    return true;
}

bool VLPhotoSet::contains(VLPhoto* photo) const
{
    if (!m_index.empty())
        return photo && m_index[slotOf(photo)] == photo;
    return std::find(m_photos.begin(), m_photos.end(), photo) != m_photos.end();
}

bool VLPhotoSet::containsAll(const VLPhotoSet& other) const
{
    if (other.size() > size())
        return false;
    return std::all_of(other.begin(), other.end(), [this](VLPhoto* photo) { return contains(photo); });
}

void VLPhotoSet::clear()
{
    m_photos.clear();
    m_index.clear();
}

bool VLPhotoSet::operator==(const VLPhotoSet& other) const
{
    return size() == other.size() && containsAll(other);
}
