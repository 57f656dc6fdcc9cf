#pragma once

// What a support request offers as a library: the request lists such objects
// for the window, and a file type turns one into entries of its file list.
// The program's libraries (VLLibrary) adopt it; a subclass of the request
// knows the adopting class and asks it for paths.
//
// Objects that adopt it are platform::Objects, so the request's "libraries"
// key travels through key-value coding as object references
// (ValueConversion below). Header only: adopting it links nothing.

#include "Platform/Foundation/Object.h"
#include "Platform/Foundation/ValueConversion.h"

#include <QtCore/QString>

#include <memory>

class ZRSupportLibraryObject
{
public:
    virtual ~ZRSupportLibraryObject() = default;

    // The name shown to the user.
    virtual QString name() const = 0;
};

// A library reference as a key-value coding value: the adopting object.
template <>
struct platform::ValueConversion<std::shared_ptr<ZRSupportLibraryObject>> {
    static constexpr bool isScalar = false;
    static Value toValue(const std::shared_ptr<ZRSupportLibraryObject>& v)
    {
        if (!v)
            return Value();
        if (auto object = std::dynamic_pointer_cast<Object>(v))
            return Value(object);
        detail::throwConversionError(Value(), "library object that is a platform::Object");
    }
    static std::shared_ptr<ZRSupportLibraryObject> fromValue(const Value& v)
    {
        if (v.isNone() || v.isNull())
            return nullptr;
        if (v.isObject()) {
            if (auto library = std::dynamic_pointer_cast<ZRSupportLibraryObject>(v.object()))
                return library;
        }
        detail::throwConversionError(v, "object that adopts ZRSupportLibraryObject");
    }
};
