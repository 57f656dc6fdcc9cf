#pragma once

// The store's form of the album orderings (childAlbumsOrdering): an array of
// numbers to data of 4 bytes per element, each a signed 32-bit integer least
// significant byte first, no header; and back. The shared instance is
// registered under "VLOrdereringValueTransformer" (so spelled: the model
// names it so) by initialize(), which start-up runs through
// ValueTransformerInfo.plist before any store opens.
//
// The format is 32-bit while identifiers elsewhere are 64-bit: an element
// outside the 32-bit range (or not a whole number) is an
// internal-inconsistency exception, never cut down to another identifier.
// Any thread.

#include "Varnel/Source/Model/VLFixedNameValueTransformer.h"

class VLOrderingValueTransformer : public platform::ValueTransformer
{
    PLATFORM_OBJECT_WITH_CLASS(VLOrderingValueTransformer, platform::ValueTransformer, VLFixedNameTransformerClass<VLOrderingValueTransformer>)

public:
    static const QString& transformerName();
    // Registers the shared instance, once per process whichever thread comes first.
    static void initialize();

    // An array of numbers (or no value: empty data) to data; another value is
    // an internal-inconsistency exception.
    platform::Value transformedValue(const platform::Value& value) const override;
    bool allowsReverseTransformation() const override { return true; }
    // Data (or no value: an empty array) to an array of 32-bit numbers; 1 to 3
    // trailing bytes are ignored; another value is an internal-inconsistency
    // exception.
    platform::Value reverseTransformedValue(const platform::Value& value) const override;
};
