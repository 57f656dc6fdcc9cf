#include "Varnel/Source/Duplicates/VLPhotoSet.h"

#include <algorithm>

VLPhotoSet::VLPhotoSet(const std::vector<VLPhoto*>& photos)
{
    m_photos.reserve(photos.size());
    for (VLPhoto* photo : photos)
        insert(photo);
}

bool VLPhotoSet::insert(VLPhoto* photo)
{
    if (!photo || contains(photo))
        return false;
    m_photos.push_back(photo);
    if (!m_index.empty()) {
        m_index.insert(photo);
    } else if (m_photos.size() >= kIndexThreshold) {
        m_index.reserve(m_photos.size() * 2);
        m_index.insert(m_photos.begin(), m_photos.end());
    }
    return true;
}

bool VLPhotoSet::contains(VLPhoto* photo) const
{
    if (!m_index.empty())
        return m_index.count(photo) != 0;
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
