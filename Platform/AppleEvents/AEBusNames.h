#pragma once

// Where events travel on the session bus. Every application serving events
// owns its bundle identifier as a bus name, a name for its process id, and one
// for its signature (the first process of a signature keeps it), and serves
// events at one object path.
//
// Bundle identifiers that are no valid bus name are escaped by one rule, the
// same on both sides: in each dot-separated element, every character outside
// [A-Za-z0-9-] ('_' included, and a leading digit) becomes "_XX" per UTF-8
// byte (upper-case hex); an empty element becomes "_"; an identifier of one
// element gets the element "__" appended. Valid identifiers such as
// "com.apple.iPhoto" map to themselves, and the rule is injective.

#include "Platform/Foundation/FourCharCode.h"

#include <QtCore/QString>

#include <cstdint>

namespace platform::aebus {

inline constexpr char ObjectPath[] = "/org/varnel/AppleEvents";
inline constexpr char Interface[] = "org.varnel.AppleEvents";
inline constexpr char SendMethod[] = "Send";

QString busNameForBundleIdentifier(const QString& bundleIdentifier);
QString busNameForProcessID(std::int32_t pid);
QString busNameForSignature(FourCharCode signature);

} // namespace platform::aebus
