#pragma once

// What the descriptor's source files share: the item storage.

#include "Platform/AppleEvents/AEDescriptor.h"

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

} // namespace platform
