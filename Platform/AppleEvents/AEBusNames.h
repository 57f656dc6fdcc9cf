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

// The largest flattened event or reply that travels. The bus refuses a byte
// array of 64 MiB or more, and libdbus aborts the sending process rather than
// fail the call; a connection that holds about as much in received messages
// stops reading until they are freed, and Qt cannot resume it when they are
// freed on the main thread. Half of that leaves room for one such message on
// each connection. Both sides check first: the sender fails with -108, the
// server answers -108 in place of the reply. Should larger payloads ever be
// needed (the file URLs of a library of several hundred thousand photos come
// near), they would travel out of band: the flattened bytes written to a
// sealed memfd passed as a Unix file descriptor ('h'), the message carrying
// only its size.
inline constexpr qsizetype MaximumEventSize = qsizetype(32) << 20;

QString busNameForBundleIdentifier(const QString& bundleIdentifier);
QString busNameForProcessID(std::int32_t pid);
QString busNameForSignature(FourCharCode signature);

// Some connection owns the name on the session bus now; false without a bus.
bool isNameOwned(const QString& busName);

} // namespace platform::aebus
