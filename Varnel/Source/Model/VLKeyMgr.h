#pragma once

// A key list of the photo application's archived smart-album conditions
// (archived class "KeyMgr"): the keys of the named faces, albums or keywords a
// condition selects.
//
// The bytes: a count, then that many keys, every number unsigned 32-bit
// big-endian. Coded form: one dictionary, {"KeyList" = <bytes>}.
//
// A value object: equal key lists are equal. Immutable once decoded; any thread.

#include "Platform/Foundation/CodedClass.h"
#include "ZRFoundation/ZRObject.h"

#include <QtCore/QByteArray>

#include <cstdint>
#include <memory>
#include <vector>

class VLKeyMgr : public ZRObject
{
    PLATFORM_OBJECT_WITH_CLASS(VLKeyMgr, ZRObject, platform::CodedClass<VLKeyMgr>)

public:
    VLKeyMgr() = default;
    explicit VLKeyMgr(QByteArray keyList) : m_keyList(std::move(keyList)) {}

    static std::shared_ptr<VLKeyMgr> makeWithCoder(platform::Decoder& decoder);
    void encodeWithCoder(platform::Encoder& encoder) const;

    // {"__self__" = "<VLKeyMgr: 0x…>"; keyList = <…>}.
    platform::ValueDictionary debugDictionary() const override;

    const QByteArray& keyList() const { return m_keyList; }
    void setKeyList(const QByteArray& keyList) { m_keyList = keyList; }

    // The keys as unsigned numbers: as many as the count says and the bytes
    // hold whole; bytes after the last key are ignored, fewer than four give none.
    platform::ValueArray keyListNumbers() const;

    bool isEqual(const platform::Object& other) const override;
    std::size_t hash() const override;

private:
    QByteArray m_keyList;
};
