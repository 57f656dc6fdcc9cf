#pragma once

// Raw descriptors the descriptor tests build again and again.

#include "Platform/AppleEvents/AEDescriptor.h"

namespace aetest {

// A scalar holding the value's bytes in host order.
template <class T>
platform::AEDescriptor scalar(platform::FourCharCode type, T value)
{
    return platform::AEDescriptor::create(type, &value, sizeof value);
}

// 'utxt' text.
inline platform::AEDescriptor text(const QString& string)
{
    return platform::AEDescriptor::create(platform::aetype::UnicodeText, string.constData(),
                                          std::size_t(string.size()) * 2);
}

} // namespace aetest
