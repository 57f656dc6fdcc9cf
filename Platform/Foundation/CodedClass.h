#pragma once

// The class object of a class that archives itself: its makeWithCoder() and
// encodeWithCoder() call the class's own
//
//     static <anything a Value is made from> makeWithCoder(platform::Decoder&);
//     void encodeWithCoder(platform::Encoder&) const;
//
// so that the readers can make its objects by archived class name:
//
//     class VLKeyMgr : public platform::Object {
//         PLATFORM_OBJECT_WITH_CLASS(VLKeyMgr, platform::Object, platform::CodedClass<VLKeyMgr>)
//     public:
//         static std::shared_ptr<VLKeyMgr> makeWithCoder(platform::Decoder& decoder);
//         void encodeWithCoder(platform::Encoder& encoder) const;
//     };
//
//     const platform::CodedClass<VLKeyMgr>& VLKeyMgr::staticClass()
//     {
//         static const platform::CodedClass<VLKeyMgr> cls(platform::ClassBuilder<VLKeyMgr>("VLKeyMgr").factory());
//         return cls;
//     }
//     PLATFORM_REGISTER_CLASS(VLKeyMgr);
//
// A class whose class object must be another subclass of Class (an entity's
// EntityClass) gives that as the second argument, through an alias to keep the
// comma out of the macro: `using VLFilterClass = platform::CodedClass<VLFilter, platform::EntityClass>;`.

#include "Platform/Foundation/Class.h"
#include "Platform/Foundation/Decoder.h"
#include "Platform/Foundation/Encoder.h"

namespace platform {

template <class T, class Base = Class>
class CodedClass : public Base
{
public:
    using Base::Base;

    bool supportsCoding() const override { return true; }
    Value makeWithCoder(Decoder& decoder) const override { return Value(T::makeWithCoder(decoder)); }
    void encodeWithCoder(const Object& object, Encoder& encoder) const override
    {
        static_cast<const T&>(object).encodeWithCoder(encoder);
    }
};

} // namespace platform
