#pragma once

// A row-id list of the newer photo application's archived queries (archived
// class "HgRidList"): a face condition names its person by one. Only the row
// id that the bytes encode is read (rowId()).
//
// Keyed coding: one entry, "data", holding the bytes. Immutable once decoded:
// copying gives the same object. Any thread.

#include "Platform/Foundation/CodedClass.h"
#include "ZRFoundation/ZRObject.h"

#include <QtCore/QByteArray>

#include <cstdint>
#include <memory>

class VLRidList : public ZRObject
{
    PLATFORM_OBJECT_WITH_CLASS(VLRidList, ZRObject, platform::CodedClass<VLRidList>)

public:
    VLRidList() = default;
    explicit VLRidList(QByteArray ridData) : m_ridData(std::move(ridData)) {}

    static std::shared_ptr<VLRidList> makeWithCoder(platform::Decoder& decoder);
    void encodeWithCoder(platform::Encoder& encoder) const;

    // Readies a keyed decoder of the newer libraries' archives: "HgRidList"
    // reads as VLRidList, and in strict mode no other class is made (the
    // property-list kinds always are).
    static void prepareDecoder(platform::Decoder& decoder);

    // The list itself: it never changes.
    std::shared_ptr<const VLRidList> copy() const;

    const QByteArray& ridData() const { return m_ridData; }
    void setRidData(const QByteArray& ridData) { m_ridData = ridData; }

    // The row id the bytes encode; bytes beyond the data read as 0, so short
    // data gives the id of zero bytes.
    std::uint64_t rowId() const;

    platform::ValueDictionary debugDictionary() const override;

private:
    QByteArray m_ridData;
};
