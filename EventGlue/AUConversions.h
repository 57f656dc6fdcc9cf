#pragma once

// convertToDescriptor(): the descriptor of a platform value.
//
//   string                      AUString ('utxt')
//   boolean                     AUBoolean
//   other number                AUNumber (an unsigned 64-bit value above the
//                               signed range throws, see AUNumber.h)
//   date                        AUDate
//   data                        AUData
//   null                        the shared null descriptor
//   array, set                  AUList of the elements' descriptors in order
//   dictionary                  AURecord: keys that are a code's decimal number
//                               (AURecord::recordKey()) become item keys, the
//                               others user fields under 'usrf' (name, value)
//   object                      its own descriptor when it is
//                               AUDescriptorConvertible (AUType,
//                               CUMissingValueMarker), else the null descriptor
//   none                        null (nothing to convert)

#include "EventGlue/AUDescriptor.h"

AUDescriptorPtr convertToDescriptor(const platform::Value& value);

// The dictionary key back to a code: decimal digits of a number up to
// 0xFFFFFFFF; nothing for any other key.
std::optional<platform::FourCharCode> AURecordCodeForKey(const QString& key);
