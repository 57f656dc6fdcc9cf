#pragma once

// Base of the objects that turn values into text and back (date and number
// formatters, and the program's own, such as storage sizes), so that a cell or
// a column can hold any of them.
//
// Formatters are not thread-safe: where one is shared, each thread keeps its
// own (a per-thread cache), as they are cheap to make.

#include "Platform/Foundation/Object.h"
#include "Platform/Foundation/Value.h"

namespace platform {

class Formatter : public Object
{
    PLATFORM_OBJECT(Formatter, Object)

public:
    // The text for a value; a null QString when this formatter cannot show it.
    virtual QString stringForObjectValue(const Value& value) const = 0;
    // The text to edit; the displayed text unless a formatter says otherwise.
    virtual QString editingStringForObjectValue(const Value& value) const;
    // Reads a value from a whole text: true with *object set, or false with
    // *errorDescription (when not null) saying why.
    virtual bool getObjectValue(Value* object, const QString& string, QString* errorDescription) const = 0;
};

} // namespace platform
