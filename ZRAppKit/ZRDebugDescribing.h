#pragma once

// The library's debug-description convention for interface classes, whose
// bases are the platform's (view controllers, tab items): the same as
// ZRObject's, through the same helpers. A class derives from
// ZRDebugDescribing<Base> and extends debugDictionary() with its own keys:
//
//     class ZRViewController : public ZRDebugDescribing<platform::ViewController> { ... };
//     platform::ValueDictionary debugDictionary() const override
//     {
//         auto dictionary = ZRDebugDescribing::debugDictionary();
//         dictionary[QStringLiteral("representedObject")] = representedObject();
//         return dictionary;
//     }

#include "ZRFoundation/ZRObject.h"

template <class Base>
class ZRDebugDescribing : public Base
{
public:
    using Base::Base;

    // "__self__" -> the short description.
    virtual platform::ValueDictionary debugDictionary() const { return baseDebugDictionary(*this); }

    // Above indent 2 the short description, else the dictionary's.
    QString descriptionWithLocale(const QLocale* locale, unsigned indent) const override
    {
        if (indent > 2)
            return this->shortDescription();
        return describeDebugDictionary(*this, debugDictionary(), locale, indent);
    }
    QString description() const override { return descriptionWithLocale(nullptr, 0); }
    bool describesItselfWithIndent() const override { return true; }
};
