#include "Varnel/Source/Model/VLRidList.h"

#include "Platform/Foundation/Decoder.h"
#include "Platform/Foundation/Encoder.h"

namespace vlridlist {
const QString DataKey = QStringLiteral("data");
} // namespace vlridlist

const platform::CodedClass<VLRidList>& VLRidList::staticClass()
{
    static const platform::CodedClass<VLRidList> cls(
        platform::ClassBuilder<VLRidList>(QStringLiteral("VLRidList")).factory());
    return cls;
}
PLATFORM_REGISTER_CLASS(VLRidList);

std::shared_ptr<VLRidList> VLRidList::makeWithCoder(platform::Decoder& decoder)
{
    // Inline bytes (as archived by the photo applications) or a data object.
    return std::make_shared<VLRidList>(decoder.decodeBytes(vlridlist::DataKey));
}

void VLRidList::encodeWithCoder(platform::Encoder& encoder) const
{
    encoder.encodeObject(platform::Value(m_ridData), vlridlist::DataKey);
}

void VLRidList::prepareDecoder(platform::Decoder& decoder)
{
    decoder.setClass(QStringLiteral("HgRidList"), staticClass());
    decoder.setAllowedClasses({&staticClass()});
}

std::shared_ptr<const VLRidList> VLRidList::copy() const
{
    return std::static_pointer_cast<const VLRidList>(shared_from_this());
}

std::uint64_t VLRidList::rowId() const
{
    const qsizetype n = m_ridData.size();
    const auto byteAt = [&](qsizetype offset) -> std::uint8_t {
        return offset < n ? static_cast<std::uint8_t>(m_ridData.at(offset)) : 0;
    };
    std::uint64_t r = 0;
    qsizetype p = 5;
    // The extended form counts units of 1024 and, with a high part, of 16384.
    if (byteAt(3) == 0x80) {
        r += static_cast<std::uint64_t>((byteAt(4) & 0x7F) >> 3) * 1024;
        p = 6;
        if (byteAt(4) & 0x80) {
            r += static_cast<std::uint64_t>(byteAt(5) & 0x7F) * 16384;
            p = 7;
        }
    }
    while (p < n && byteAt(p) == 0x01) {
        r += 32;
        ++p;
    }
    bool consumed = false;
    while (p < n && (byteAt(p) & 0x80)) {
        r += 7;
        ++p;
        consumed = true;
    }
    std::uint8_t b = byteAt(p);
    if (!consumed)
        b = static_cast<std::uint8_t>(b - 1);
    for (unsigned bit = 0; bit <= 6; ++bit) {
        if (b == (1u << bit)) {
            r += bit;
            break;
        }
    }
    return r;
}

platform::ValueDictionary VLRidList::debugDictionary() const
{
    platform::ValueDictionary dictionary = ZRObject::debugDictionary();
    dictionary[QStringLiteral("ridData")] = platform::Value(m_ridData);
    return dictionary;
}
