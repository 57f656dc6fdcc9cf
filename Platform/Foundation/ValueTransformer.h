#pragma once

// Turns one value into another for display or storage (bindings, transformable
// attributes). Subclasses say whether they can turn a value back.

#include "Platform/Foundation/Object.h"
#include "Platform/Foundation/Value.h"

namespace platform {

class ValueTransformer : public Object
{
public:
    virtual Value transformedValue(const Value& value) const = 0;

    virtual bool allowsReverseTransformation() const { return false; }
    // Only for transformers that allow it; others throw an internal-inconsistency exception.
    virtual Value reverseTransformedValue(const Value& value) const;
};

} // namespace platform
