#pragma once

// Turns one value into another for display or storage (bindings, transformable
// attributes). Subclasses say whether they can turn a value back.
//
// Transformers are also registered by name: the object store looks up the
// transformer a transformable attribute names, on whatever thread saves or
// loads. The registry is locked, so registering and looking up are safe from
// any thread; a registered transformer must itself be usable from any thread
// (keep it free of mutable state).

#include "Platform/Foundation/Class.h"
#include "Platform/Foundation/Object.h"
#include "Platform/Foundation/Value.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <memory>

namespace platform {

class ValueTransformer : public Object
{
    PLATFORM_OBJECT(ValueTransformer, Object)

public:
    virtual Value transformedValue(const Value& value) const = 0;

    virtual bool allowsReverseTransformation() const { return false; }
    // Only for transformers that allow it; others throw an internal-inconsistency exception.
    virtual Value reverseTransformedValue(const Value& value) const;

    // Registers `transformer` under `name`, replacing an earlier one; a null
    // transformer removes the name.
    static void setValueTransformer(std::shared_ptr<const ValueTransformer> transformer, const QString& name);
    // The transformer registered under `name`; null when there is none.
    static std::shared_ptr<const ValueTransformer> valueTransformerForName(const QString& name);
    static QStringList valueTransformerNames();
};

} // namespace platform
