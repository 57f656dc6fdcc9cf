#pragma once

// Root of the program's reference-typed classes: what a platform::Value can
// refer to, and what describes itself in logs. Key-value coding, observing and
// run-time class objects build on this class.

#include <QtCore/QString>

#include <cstddef>
#include <memory>

class QLocale;

namespace platform {

class Object : public std::enable_shared_from_this<Object>
{
public:
    Object() = default;
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;
    virtual ~Object();

    // The class name as the program spells it ("ZRError", "VLPhoto"); the
    // platform's own classes drop their namespace ("Error").
    virtual QString className() const;

    // "<ClassName: 0x7f...>": class name and address.
    QString shortDescription() const;
    virtual QString description() const;
    // The description at nesting level `indent`, for classes that lay out
    // nested descriptions themselves (describesItselfWithIndent() true). Inside
    // a container, other objects appear as their quoted plain description.
    virtual QString descriptionWithLocale(const QLocale* locale, unsigned indent) const;
    virtual bool describesItselfWithIndent() const { return false; }

    // Identity unless a class defines value equality; hash agrees with isEqual.
    virtual bool isEqual(const Object& other) const;
    virtual std::size_t hash() const;
};

// The address in the platform's "%p" form: "0x" and lower-case hexadecimal.
QString addressString(const void* pointer);

// The demangled name of a dynamic type with any "platform::" prefix removed.
QString demangledClassName(const std::type_info& type);

} // namespace platform
