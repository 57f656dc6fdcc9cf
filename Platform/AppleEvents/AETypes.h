#pragma once

// Descriptor type codes and keywords the descriptor services know by name.

#include "Platform/Foundation/FourCharCode.h"

namespace platform::aetype {

// Any type: a read with this desired type takes the item as it is.
inline constexpr FourCharCode Wildcard = fourCC("****");

// Numbers, values in host byte order.
inline constexpr FourCharCode SInt16 = fourCC("shor");
inline constexpr FourCharCode SInt32 = fourCC("long");
inline constexpr FourCharCode UInt32 = fourCC("magn");
inline constexpr FourCharCode SInt64 = fourCC("comp");
inline constexpr FourCharCode Float32 = fourCC("sing");
inline constexpr FourCharCode Float64 = fourCC("doub");

inline constexpr FourCharCode Boolean = fourCC("bool");  // one byte, 0 or 1
inline constexpr FourCharCode True = fourCC("true");     // no data
inline constexpr FourCharCode False = fourCC("fals");    // no data
inline constexpr FourCharCode UnicodeText = fourCC("utxt");  // UTF-16, host order, no byte-order mark
inline constexpr FourCharCode Text = fourCC("TEXT");         // Mac OS Roman
inline constexpr FourCharCode LongDateTime = fourCC("ldt ");  // seconds since 1904, 8 bytes
inline constexpr FourCharCode Type = fourCC("type");
inline constexpr FourCharCode Enumerated = fourCC("enum");
inline constexpr FourCharCode Data = fourCC("tdta");
inline constexpr FourCharCode Null = fourCC("null");
inline constexpr FourCharCode MissingValue = fourCC("msng");  // held by a 'type' descriptor
inline constexpr FourCharCode Alias = fourCC("alis");
inline constexpr FourCharCode Bookmark = fourCC("bmrk");
inline constexpr FourCharCode AbsoluteOrdinal = fourCC("abso");

// Target addresses.
inline constexpr FourCharCode BundleID = fourCC("bund");  // UTF-8, no terminating zero
inline constexpr FourCharCode ProcessID = fourCC("kpid");  // 32-bit
inline constexpr FourCharCode Signature = fourCC("sign");  // a four-character code
inline constexpr FourCharCode ProcessSerialNumber = fourCC("psn ");  // two 32-bit words, high first

// Compound kinds.
inline constexpr FourCharCode List = fourCC("list");
inline constexpr FourCharCode Record = fourCC("reco");
inline constexpr FourCharCode AppleEvent = fourCC("aevt");
inline constexpr FourCharCode ObjectSpecifier = fourCC("obj ");
inline constexpr FourCharCode CompDescriptor = fourCC("cmpd");
inline constexpr FourCharCode LogicalDescriptor = fourCC("logi");
inline constexpr FourCharCode ObjectBeingExamined = fourCC("exmn");

// Keys of object-specifier, comparison and logical records.
inline constexpr FourCharCode KeyDesiredClass = fourCC("want");
inline constexpr FourCharCode KeyContainer = fourCC("from");
inline constexpr FourCharCode KeyForm = fourCC("form");
inline constexpr FourCharCode KeyData = fourCC("seld");
inline constexpr FourCharCode KeyCompareOperator = fourCC("relo");
inline constexpr FourCharCode KeyObject1 = fourCC("obj1");
inline constexpr FourCharCode KeyObject2 = fourCC("obj2");
inline constexpr FourCharCode KeyLogicalOperator = fourCC("logc");
inline constexpr FourCharCode KeyLogicalTerms = fourCC("term");
inline constexpr FourCharCode KeyUserFields = fourCC("usrf");

// Attributes of an Apple event.
inline constexpr FourCharCode KeyEventClass = fourCC("evcl");
inline constexpr FourCharCode KeyEventID = fourCC("evid");
inline constexpr FourCharCode KeyAddress = fourCC("addr");
inline constexpr FourCharCode KeyReturnID = fourCC("rtid");
inline constexpr FourCharCode KeyTransactionID = fourCC("tran");
inline constexpr FourCharCode KeyDirectObject = fourCC("----");

} // namespace platform::aetype
