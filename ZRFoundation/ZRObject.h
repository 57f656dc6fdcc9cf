#pragma once

// Base of the library's plain model and utility classes. It describes itself
// through a debugging dictionary: every subclass overrides debugDictionary(),
// starts from its base's dictionary and adds its own entries, and description()
// shows them all. ZROperation, whose base is the operation class, describes
// itself the same way.
//
// Nested objects that describe themselves with an indent (ZRObject included)
// are put into the dictionary as platform::Value(shared_ptr) or
// Value::fromObject(); each nesting level adds one indent, and from indent 3 on
// only the short form "<Class: 0x...>" is shown, so that describing any object
// graph, a cyclic one included, stays finite.

#include "Platform/Foundation/Object.h"
#include "Platform/Foundation/Value.h"

// How ZRObject and ZROperation describe themselves: above indent 2 the short
// description, otherwise the dictionary's description at that indent with every
// backslash-"n" pair turned into a real line break.
QString describeDebugDictionary(const platform::Object& object, const platform::ValueDictionary& dictionary,
                                const QLocale* locale, unsigned indent);
// A new dictionary holding the object's short description under "__self__".
platform::ValueDictionary baseDebugDictionary(const platform::Object& object);

class ZRObject : public platform::Object
{
public:
    ZRObject() = default;
    ~ZRObject() override;

    // A new dictionary holding shortDescription() under "__self__".
    virtual platform::ValueDictionary debugDictionary() const;

    // Above indent 2 the short description; otherwise the debugging
    // dictionary's description at that indent, with every backslash-"n" pair
    // (how the dictionary writes line breaks inside quoted texts) turned into a
    // real line break.
    QString descriptionWithLocale(const QLocale* locale, unsigned indent) const override;
    QString description() const override;
    bool describesItselfWithIndent() const override { return true; }
};
