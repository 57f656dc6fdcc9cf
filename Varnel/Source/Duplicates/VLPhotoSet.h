#pragma once

// A set of photos (pointers into their snapshots) kept in the order in which
// each photo was first inserted: the sets of the duplicate index, the
// candidates of a search and the photos with and without actions iterate
// the same way on every run, so groups, group names and log lines repeat.
// Small sets are searched linearly; from kIndexThreshold photos on, through
// an open-addressed table of the pointers, which a copy takes in one piece
// (the indexers copy the sets of keys that hold hundreds of photos).

#include <cstddef>
#include <cstdint>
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

    // The slot where the photo is, or the empty slot where it would go.
    std::size_t slotOf(const VLPhoto* photo) const;
    // Makes the table hold every photo with at most half its slots used.
    void rebuildIndex(std::size_t slotCount);

    std::vector<VLPhoto*> m_photos;
    // Empty while small; otherwise a power of two of slots, null when free.
    std::vector<const VLPhoto*> m_index;
};
