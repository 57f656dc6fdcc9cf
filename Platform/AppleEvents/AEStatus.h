#pragma once

// Status codes of the descriptor and event services. 0 is success; the others
// keep the numbers other applications send in an event's error parameter.

#include <cstdint>

namespace platform {

using AEStatus = std::int32_t;

namespace aestatus {

inline constexpr AEStatus NoError = 0;
inline constexpr AEStatus MemoryFull = -108;          // too large: an event or reply over the bus's limit
inline constexpr AEStatus UserCanceled = -128;        // the user cancelled
inline constexpr AEStatus ProcessNotFound = -600;     // no such process, or it left
inline constexpr AEStatus ConnectionInvalid = -609;   // the connection broke mid-request
inline constexpr AEStatus CoercionFailed = -1700;     // no coercion to the wanted type
inline constexpr AEStatus DescriptorNotFound = -1701; // no item, parameter or attribute of that key
inline constexpr AEStatus CorruptData = -1702;        // malformed flattened data
inline constexpr AEStatus WrongDataType = -1703;      // the operation does not fit the descriptor's kind
inline constexpr AEStatus BadListItem = -1705;        // no item at that index
inline constexpr AEStatus EventNotHandled = -1708;    // the receiver has no handler for the event
inline constexpr AEStatus TimedOut = -1712;           // no reply in time
inline constexpr AEStatus UnknownAddressType = -1716; // the target address is of no known kind
inline constexpr AEStatus NoSuchObject = -1728;       // an object specifier names nothing
inline constexpr AEStatus EventFailed = -10000;       // the handler failed without a status of its own

} // namespace aestatus
} // namespace platform
