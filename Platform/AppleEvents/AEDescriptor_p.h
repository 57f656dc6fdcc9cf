#pragma once

// What the descriptor's source files share: the item storage.

#include "Platform/AppleEvents/AEDescriptor.h"

#include <QtCore/QString>

#include <cstring>
#include <optional>
#include <vector>

namespace platform {

struct AEKeyedItem {
    FourCharCode key;  // 0 for list items
    AEDescriptor value;
};

// The items of a list or record, or an event's parameters (entries) and
// attributes.
struct AEDescriptor::Items {
    std::vector<AEKeyedItem> entries;
    std::vector<AEKeyedItem> attributes;
};

// The bytes of a number in host order.
template <class T>
QByteArray aeBytesOf(T value)
{
    return QByteArray(reinterpret_cast<const char*>(&value), sizeof value);
}

// A number from bytes of exactly its size.
template <class T>
std::optional<T> aeScalarOf(QByteArrayView data)
{
    if (std::size_t(data.size()) != sizeof(T))
        return std::nullopt;
    T value;
    std::memcpy(&value, data.data(), sizeof(T));
    return value;
}

// 'utxt' bytes as text: UTF-16 units in host order, an odd last byte ignored.
inline QString aeUnicodeText(QByteArrayView data)
{
    QString text(data.size() / 2, Qt::Uninitialized);
    if (!text.isEmpty())
        std::memcpy(text.data(), data.data(), std::size_t(text.size()) * 2);
    return text;
}

} // namespace platform
