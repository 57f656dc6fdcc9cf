#pragma once

// An ordered, growable list of signed 64-bit photo identifiers: the value of a
// container's photoIDList and visiblePhotoIDList. Duplicates are allowed; the
// order is the order of adding. Appending doubles the storage when it is full
// (16 identifiers first), so large albums append in amortised constant time.
//
// Stored lists are shared: the object store hands the same VLIDList to the
// snapshot it keeps for the store and to every context that reads the
// attribute. Never change a list in place once it has been stored: copy()
// it, change the copy and store the copy.
//
//     auto ids = container->photoIDList()->copy();
//     ids->addId(photoID);
//     container->setPhotoIDList(ids);
//
// The store's transformer marks every list it writes or reads back as stored
// (isStored()), and a stored list refuses changes with an
// internal-inconsistency exception, so a change in place fails loudly instead
// of changing what other contexts see. Copies start unstored.
//
// Keyed coding: one entry "IDs" holding the identifiers as count × 8 bytes,
// each least significant byte first, with no header (the count is the byte
// length divided by 8). The store keeps lists through the transformer
// "VLIDListValueTransformer" (VLIDListValueTransformer.h) in that coding.
//
// Equality is identity. An unstored list is used by one thread at a time; a
// stored list, which nobody changes, may be read from any thread.

#include "Platform/Foundation/CodedClass.h"
#include "Platform/Foundation/Enumerator.h"
#include "Platform/Foundation/Object.h"
#include "Platform/Foundation/Range.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class VLIDListEnumerator;

class VLIDList : public platform::Object
{
    PLATFORM_OBJECT_WITH_CLASS(VLIDList, platform::Object, platform::CodedClass<VLIDList>)

public:
    // The callback of the enumerations: index, identifier, and a stop flag
    // that starts false; setting it ends the enumeration after this call.
    using IDBlock = std::function<void(std::uint64_t index, std::int64_t id, bool* stop)>;

    // Empty, with room for 16 identifiers.
    VLIDList();
    // Empty, with room for `capacity` identifiers.
    explicit VLIDList(std::uint64_t capacity);
    // The numbers' 64-bit integer values in order; capacity equals the count.
    explicit VLIDList(const platform::ValueArray& ids);
    // A copy of `count` identifiers; capacity equals the count.
    VLIDList(const std::int64_t* ids, std::uint64_t count);

    // A new, independent list with the same identifiers (capacity equals the count).
    std::shared_ptr<VLIDList> copy() const;

    static std::shared_ptr<VLIDList> makeWithCoder(platform::Decoder& decoder);
    void encodeWithCoder(platform::Encoder& encoder) const;

    // "<VLIDList: 0x…>: 2 IDs [5, 7]".
    QString description() const override;

    std::uint64_t count() const { return m_ids.size(); }
    std::uint64_t capacity() const { return m_capacity; }

    // An index at or beyond the count is an internal-inconsistency exception.
    std::int64_t idAtIndex(std::uint64_t index) const;
    // A stored list refuses both with an internal-inconsistency exception.
    void addId(std::int64_t id);
    // Doubles the room for identifiers (16 when there is none).
    void increaseCapacity();

    void enumerateIDsWithBlock(const IDBlock& block) const;
    // A range at the not-found location, or one that ends beyond the count, is
    // an internal-inconsistency exception.
    void enumerateIDsInRange(platform::Range range, const IDBlock& block) const;

    // An enumerator over this list, which it keeps alive; the list must be
    // held by a shared_ptr.
    VLIDListEnumerator objectEnumerator() const;
    platform::ValueArray allIDs() const;
    // A linear scan.
    bool containsID(std::int64_t id) const;

    // The identifiers themselves, in order.
    const std::vector<std::int64_t>& ids() const { return m_ids; }

    // Whether the store has written or read the list; it is shared from then on.
    bool isStored() const { return m_stored.load(std::memory_order_acquire); }
    void markStored() const { m_stored.store(true, std::memory_order_release); }

    // A number no other list state of this process has: given to every new
    // list and renewed by every change in place, so that whoever kept the
    // stamp of a list it read can tell that the list it finds now differs.
    std::uint64_t stamp() const { return m_stamp; }
    // The stamp given out last, by any list; unchanged means no list was made
    // or changed since. Any thread.
    static std::uint64_t latestStamp();

private:
    void checkNotStored() const;

    // m_ids.size() is the count; m_ids's storage is reserved to m_capacity.
    std::vector<std::int64_t> m_ids;
    std::uint64_t m_capacity = 0;
    mutable std::atomic<bool> m_stored{false};
    std::uint64_t m_stamp;
};

// Walks a list from `currentIndex()` on, giving each identifier as a 64-bit
// integer value.
class VLIDListEnumerator
{
public:
    explicit VLIDListEnumerator(std::shared_ptr<const VLIDList> idList);

    // The next identifier, or nothing at the end (and again after it).
    std::optional<platform::Value> nextObject();
    // The same walk as a platform enumerator (sharing nothing with this one).
    platform::Enumerator toEnumerator() const;

    const std::shared_ptr<const VLIDList>& idList() const { return m_idList; }
    void setIdList(std::shared_ptr<const VLIDList> idList) { m_idList = std::move(idList); }
    std::uint64_t currentIndex() const { return m_currentIndex; }
    void setCurrentIndex(std::uint64_t index) { m_currentIndex = index; }

private:
    std::shared_ptr<const VLIDList> m_idList;
    std::uint64_t m_currentIndex = 0;
};
