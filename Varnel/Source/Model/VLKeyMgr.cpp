#include "Varnel/Source/Model/VLKeyMgr.h"

#include "Platform/Foundation/Decoder.h"
#include "Platform/Foundation/Encoder.h"

#include <QtCore/QHashFunctions>
#include <QtCore/QtEndian>

namespace vlkeymgr {
const QString KeyListKey = QStringLiteral("KeyList");
} // namespace vlkeymgr

const platform::CodedClass<VLKeyMgr>& VLKeyMgr::staticClass()
{
    static const platform::CodedClass<VLKeyMgr> cls(
        platform::ClassBuilder<VLKeyMgr>(QStringLiteral("VLKeyMgr")).factory());
    return cls;
}
PLATFORM_REGISTER_CLASS(VLKeyMgr);

std::shared_ptr<VLKeyMgr> VLKeyMgr::makeWithCoder(platform::Decoder& decoder)
{
    const platform::Value dictionary = decoder.decodeObject();
    return std::make_shared<VLKeyMgr>(dictionary.value(vlkeymgr::KeyListKey).toData());
}

void VLKeyMgr::encodeWithCoder(platform::Encoder& encoder) const
{
    platform::ValueDictionary dictionary;
    dictionary[vlkeymgr::KeyListKey] = platform::Value(m_keyList);
    encoder.encodeObject(platform::Value(std::move(dictionary)));
}

platform::ValueDictionary VLKeyMgr::debugDictionary() const
{
    platform::ValueDictionary dictionary = ZRObject::debugDictionary();
    dictionary[QStringLiteral("keyList")] = platform::Value(m_keyList);
    return dictionary;
}

platform::ValueArray VLKeyMgr::keyListNumbers() const
{
    platform::ValueArray numbers;
    const qsizetype size = m_keyList.size();
    if (size < 4)
        return numbers;
    const auto* bytes = reinterpret_cast<const uchar*>(m_keyList.constData());
    const std::uint32_t count = qFromBigEndian<std::uint32_t>(bytes);
    for (qsizetype offset = 4; numbers.size() < count && offset + 4 <= size; offset += 4)
        numbers.push_back(platform::Value(qFromBigEndian<std::uint32_t>(bytes + offset)));
    return numbers;
}

bool VLKeyMgr::isEqual(const platform::Object& other) const
{
    const auto* list = dynamic_cast<const VLKeyMgr*>(&other);
    return list && list->m_keyList == m_keyList;
}

std::size_t VLKeyMgr::hash() const
{
    return qHash(m_keyList);
}
