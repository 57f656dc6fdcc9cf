#pragma once

// A set of photos (pointers into their snapshots) kept in the order in which
// each photo was first inserted: the sets of the duplicate index, the
// candidates of a search and the photos with and without actions iterate
// the same way on every run, so groups, group names and log lines repeat.
// Small sets are searched linearly; from kIndexThreshold photos on, through
// a hash index.

#include <cstddef>
#include <unordered_set>
#include <vector>

class VLPhoto;

class VLPhotoSet
{
public:
    VLPhotoSet() = default;
    // The photos in their order, each once.
    explicit VLPhotoSet(const std::vector<VLPhoto*>& photos);

    // True when the photo was not there yet. A null photo is not inserted.
    bool insert(VLPhoto* photo);
    bool contains(VLPhoto* photo) const;
    // Every photo of `other` is here.
    bool containsAll(const VLPhotoSet& other) const;

    std::size_t size() const { return m_photos.size(); }
    bool empty() const { return m_photos.empty(); }
    void clear();

    const std::vector<VLPhoto*>& photos() const { return m_photos; }
    std::vector<VLPhoto*>::const_iterator begin() const { return m_photos.begin(); }
    std::vector<VLPhoto*>::const_iterator end() const { return m_photos.end(); }

    // Equal as sets: the same photos, in any order.
    bool operator==(const VLPhotoSet& other) const;

private:
    static constexpr std::size_t kIndexThreshold = 16;

    std::vector<VLPhoto*> m_photos;
    std::unordered_set<const VLPhoto*> m_index;  // empty while small
};
