#pragma once

// platform::AEDescriptor: the raw typed value that Apple events carry. A
// descriptor is a four-character type code and one of four shapes:
//
//   Scalar      the type's data bytes ('long' 42 is four bytes in host order)
//   List        ('list') an ordered sequence of descriptors, items 1 to n
//   Record      items keyed by four-character codes, each key at most once;
//               'reco', and the record-shaped 'obj ', 'cmpd' and 'logi'
//   AppleEvent  ('aevt') keyed parameters (the items) and keyed attributes
//
// Descriptors are values: copies share their contents and a change copies
// first, so a copy never changes behind its owner's back. A descriptor is not
// synchronised; hand it between threads whole.
//
// Calls that can fail answer an AEStatus (AEStatus.h): -1701 for an absent key,
// -1705 for an index outside the items, -1703 for an operation that does not
// fit the shape, -1700 for a coercion that does not exist.
//
// Coercions (coerce()): any type to itself; between the number types 'shor',
// 'long', 'magn', 'comp', 'sing', 'doub' (integers must fit; reals round to
// the nearest integer); numbers, 'bool', 'TEXT', 'bund' to 'utxt' and 'TEXT'
// (Mac OS Roman; text that has no Mac OS Roman form does not coerce to
// 'TEXT'); text holding a number, or "true"/"false", back to numbers and
// 'bool'; 'bool', 'true', 'fals' and the integers 0 and 1 among themselves;
// 'enum' and 'type' either way, 'sign' to 'type'; 'kpid' to 'long'; a scalar
// to 'tdta' (its bytes); 'type' 'msng' to 'null'; the record-shaped types to
// and from 'reco'; 'null' to an empty 'list' or 'reco'; any single value to a
// one-item 'list', and a one-item list to whatever its item coerces to.
//
// The flattened form (flatten()/unflatten()) is what the event transport
// carries; it is described in AEFlattening.cpp. unflatten() takes bytes from
// another process: anything malformed gives -1702 and no descriptor.

#include "Platform/AppleEvents/AEStatus.h"
#include "Platform/AppleEvents/AETypes.h"
#include "Platform/Foundation/FourCharCode.h"

#include <QtCore/QByteArray>
#include <QtCore/QByteArrayView>
#include <QtCore/QString>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace platform {

class AEDescriptor
{
public:
    enum class Shape : std::uint8_t { Scalar = 0, List = 1, Record = 2, AppleEvent = 3 };

    // Nesting deeper than this does not unflatten.
    static constexpr int MaximumNestingDepth = 64;
    // Nor do more items than this in one message, at all depths together.
    static constexpr std::size_t MaximumItemsPerMessage = std::size_t(1) << 22;

    // The null descriptor: type 'null', no data.
    AEDescriptor() : m_type(aetype::Null) {}
    // Inline: copies and moves are the hot path of wrapping a large reply.
    ~AEDescriptor() = default;
    AEDescriptor(const AEDescriptor&) = default;
    AEDescriptor(AEDescriptor&&) noexcept = default;
    AEDescriptor& operator=(const AEDescriptor&) = default;
    AEDescriptor& operator=(AEDescriptor&&) noexcept = default;

    // A scalar of any type but 'list', 'reco' and 'aevt' (those give their
    // empty compound form). Data of 4 GiB or more throws an invalid-argument
    // platform::Exception: the flattened form cannot carry it.
    static AEDescriptor create(FourCharCode type, const void* bytes, std::size_t length);
    static AEDescriptor create(FourCharCode type, const QByteArray& bytes);
    static AEDescriptor createList();
    // An empty record of type 'reco' or another record-shaped type.
    static AEDescriptor createRecord(FourCharCode type = aetype::Record);
    // An event with the attributes 'evcl', 'evid' (type codes), 'addr' (the
    // target as given), 'rtid' ('shor') and 'tran' ('long'), and no parameters.
    static AEDescriptor createAppleEvent(FourCharCode eventClass, FourCharCode eventID, const AEDescriptor& target,
                                         std::int16_t returnID, std::int32_t transactionID);
    // An 'obj ' record: 'want' (a 'type'), 'from' (the container as given),
    // 'form' (an 'enum'), 'seld' (the key data as given).
    static AEDescriptor createObjectSpecifier(FourCharCode desiredClass, const AEDescriptor& container,
                                              FourCharCode keyForm, const AEDescriptor& keyData);
    // A 'cmpd' record: 'relo' (an 'enum'), 'obj1', 'obj2'.
    static AEDescriptor createComparison(FourCharCode comparisonOperator, const AEDescriptor& operand1,
                                         const AEDescriptor& operand2);
    // A 'logi' record: 'logc' (an 'enum') and 'term', which must be a list
    // (else -1703 and `result` unchanged).
    static AEStatus createLogical(FourCharCode logicalOperator, const AEDescriptor& terms, AEDescriptor& result);

    FourCharCode type() const { return m_type; }
    Shape shape() const { return m_shape; }
    bool isList() const { return m_shape == Shape::List; }
    bool isRecord() const { return m_shape == Shape::Record; }
    bool isAppleEvent() const { return m_shape == Shape::AppleEvent; }
    bool isCompound() const { return m_shape != Shape::Scalar; }

    // A scalar's bytes; for compound descriptors the flattened form of their
    // contents (what equality of raw data compares).
    std::size_t dataSize() const;
    QByteArray data() const;
    // A scalar's bytes without a copy, valid while the descriptor lives;
    // empty for compound descriptors.
    QByteArrayView dataView() const;
    // Copies up to `maximum` bytes of data(); answers how many were copied.
    std::size_t getData(void* buffer, std::size_t maximum) const;

    // ---- Items of lists and records, and the parameters of an event

    AEStatus count(std::int32_t& count) const;
    // Item `index` (1-based) coerced to `desiredType` ('****': as it is); the
    // item's key goes to `key` when given (0 for list items).
    AEStatus nthItem(std::int32_t index, FourCharCode desiredType, AEDescriptor& item, FourCharCode* key = nullptr) const;
    // Item `index` itself, without a copy; null where nthItem() fails. Valid
    // until the descriptor changes.
    const AEDescriptor* itemAt(std::int32_t index, FourCharCode* key = nullptr) const;
    // Lists: replaces item `index`, or appends at count + 1 (or 0).
    AEStatus putItem(std::int32_t index, const AEDescriptor& item);
    // Lists: inserts before item `index` (1 to count + 1); later items move up.
    AEStatus insertItem(std::int32_t index, const AEDescriptor& item);
    // Lists, records and events: removes item `index`.
    AEStatus deleteItem(std::int32_t index);

    // Records and event parameters by key.
    AEStatus keyedItem(FourCharCode key, FourCharCode desiredType, AEDescriptor& item) const;
    // The item itself, without a copy; null where keyedItem() fails.
    const AEDescriptor* itemForKey(FourCharCode key) const;
    // Replaces the item of that key in place, or appends it.
    AEStatus putKeyedItem(FourCharCode key, const AEDescriptor& item);
    AEStatus deleteKeyedItem(FourCharCode key);

    // Event attributes by key.
    AEStatus attribute(FourCharCode key, FourCharCode desiredType, AEDescriptor& item) const;
    AEStatus putAttribute(FourCharCode key, const AEDescriptor& item);
    AEStatus countAttributes(std::int32_t& count) const;

    // ---- Coercion, printing, flattening

    AEStatus coerce(FourCharCode toType, AEDescriptor& result) const;

    // For logs: 42, 2.5, "text", 'type'("prop"), [1, 2], {'want':…}, the
    // event as 'core'\'getd'{…; &'rtid':1}; other scalars 'tdta'($0A0B$).
    QString print() const;

    QByteArray flatten() const;
    // Scalars read from `bytes` share its buffer instead of copying their
    // bytes out, so a small value taken from a large reply keeps the reply's
    // buffer alive while it lives.
    static AEStatus unflatten(const QByteArray& bytes, AEDescriptor& result);

    // Same type, shape and contents, items in the same order.
    bool operator==(const AEDescriptor& other) const;
    bool operator!=(const AEDescriptor& other) const { return !(*this == other); }

    struct Items;  // keyed or unkeyed items, shared between copies

private:
    friend class AEDescriptorFlattening;

    Items& mutableItems();

    void setScalarBytes(const QByteArray& bytes);
    // What m_storage holds, by shape.
    const QByteArray* buffer() const { return static_cast<const QByteArray*>(m_storage.get()); }
    Items* items() const { return static_cast<Items*>(m_storage.get()); }

    // 32 bytes in all: descriptors are wrapped by the ten thousand, and
    // wrappers small enough for the allocator's fast bins make reading a
    // large reply markedly cheaper (bench/DescriptorBench.cpp).
    FourCharCode m_type;
    Shape m_shape = Shape::Scalar;
    // A scalar's bytes are a run [m_offset, m_offset + m_length) of a shared
    // QByteArray (the bytes given to create(), or a whole unflattened
    // message); a compound descriptor's storage is its Items.
    std::uint32_t m_offset = 0;
    std::uint32_t m_length = 0;
    std::shared_ptr<void> m_storage;
};

} // namespace platform
