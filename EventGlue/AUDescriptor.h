#pragma once

// AUDescriptor: an object that owns one raw descriptor (platform::AEDescriptor)
// and gives its type, its bytes, coercions, equality, a printed form and its
// value as a platform::Value (objectValue()). Subclasses understand particular
// types: AUNumber 'long', AUString 'utxt', AUList 'list', ...
//
// The registry maps a descriptor type to the class that understands it, so a
// raw descriptor from outside (a reply, a list element, a coerced value) is
// wrapped in the right class: descriptorWithAEDesc(). It is filled once, on
// first use, from the resource "AUClasses.plist" of the main bundle: class
// names mapped to {"DescriptorTypes": ("long", "shor", ...)}. Names that are no
// registered class are skipped; a type named twice goes to the class read last.
// Without the resource every raw descriptor wraps in the class asked.
//
// Descriptors are made and used by one thread at a time and handed over whole
// (lists and records keep a cache of wrapped elements). The registry and the
// shared instances may be used from any thread.
//
// Failing calls of the descriptor services that have no error to give back
// throw platform::Exception (internal inconsistency) naming the call and its
// status: "AECoerceDesc failed with status -1703".

#include "Platform/AppleEvents/AEDescriptor.h"
#include "Platform/Foundation/Class.h"
#include "Platform/Foundation/Object.h"
#include "Platform/Foundation/Value.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <cstdint>
#include <memory>

class AUDescriptor;
using AUDescriptorPtr = std::shared_ptr<AUDescriptor>;

// The class object of every descriptor class: wraps a raw descriptor in an
// instance of its class (the class-side side of descriptorWithAEDesc:).
class AUDescriptorClass : public platform::Class
{
public:
    using Class::Class;

    // An instance of the class registered for the raw descriptor's type, or of
    // this class when none is.
    AUDescriptorPtr descriptorWithAEDesc(const platform::AEDescriptor& descriptor) const;
    // An instance of exactly this class around (a copy of) the raw descriptor.
    virtual AUDescriptorPtr makeWithAEDesc(const platform::AEDescriptor& descriptor) const;
};

// The class object of T, which has a constructor taking the raw descriptor.
template <class T>
class AUDescriptorClassFor : public AUDescriptorClass
{
public:
    using AUDescriptorClass::AUDescriptorClass;
    AUDescriptorPtr makeWithAEDesc(const platform::AEDescriptor& descriptor) const override
    {
        return std::make_shared<T>(descriptor);
    }
};

// Objects that turn themselves into descriptors (convertToDescriptor()).
class AUDescriptorConvertible
{
public:
    virtual ~AUDescriptorConvertible() = default;
    virtual AUDescriptorPtr convertToDescriptor() const = 0;
};

class AUDescriptor : public platform::Object
{
    PLATFORM_OBJECT_WITH_CLASS(AUDescriptor, platform::Object, AUDescriptorClass)
public:
    // ---- Registry

    // Registers (or replaces) the class for the type.
    static void registerClass(const AUDescriptorClass& cls, platform::FourCharCode type);
    // Null when no class is registered for the type.
    static const AUDescriptorClass* classForDescriptorType(platform::FourCharCode type);
    // Wraps through the registry; the base class when nothing is registered.
    static AUDescriptorPtr descriptorWithAEDesc(const platform::AEDescriptor& descriptor);

    // ---- Makers

    // The shared 'null' descriptor without data.
    static AUDescriptorPtr nullDescriptor();
    static AUDescriptorPtr descriptorWithType(platform::FourCharCode type, const void* bytes, std::size_t length);
    // The code as a 32-bit integer in host order (4 bytes).
    static AUDescriptorPtr descriptorWithType(platform::FourCharCode type, platform::FourCharCode code);

    AUDescriptor(platform::FourCharCode type, const QByteArray& data);
    AUDescriptor(platform::FourCharCode type, const void* bytes, std::size_t length);
    // initWithAEDesc: (subclasses take the raw descriptor by value and move it here).
    explicit AUDescriptor(platform::AEDescriptor&& descriptor);
    explicit AUDescriptor(const platform::AEDescriptor& descriptor);
    ~AUDescriptor() override;

    // ---- The raw descriptor and its bytes

    // Borrowed: the object keeps owning it.
    const platform::AEDescriptor& descriptor() const { return m_descriptor; }
    platform::FourCharCode descriptorType() const { return m_descriptor.type(); }
    // The type as a four-character string.
    QString typeString() const;
    // Null when there are no bytes.
    QByteArray data() const;
    std::int32_t dataSize() const;
    void getBytes(void* buffer) const;
    void getBytes(void* buffer, std::size_t length) const;

    // ---- Coercion: null when no coercion exists

    virtual AUDescriptorPtr coerceToDescriptorType(platform::FourCharCode type) const;
    virtual AUDescriptorPtr coerceToAppleEvent() const;
    virtual AUDescriptorPtr coerceToAlias() const;
    virtual AUDescriptorPtr coerceToBoolean() const;
    virtual AUDescriptorPtr coerceToBookmark() const;
    virtual AUDescriptorPtr coerceToData() const;
    virtual AUDescriptorPtr coerceToDate() const;
    virtual AUDescriptorPtr coerceToList() const;
    virtual AUDescriptorPtr coerceToObjectSpecifier() const;
    virtual AUDescriptorPtr coerceToRecord() const;
    virtual AUDescriptorPtr coerceToString() const;
    virtual AUDescriptorPtr coerceToType() const;
    virtual AUDescriptorPtr coerceToShort() const;
    virtual AUDescriptorPtr coerceToLong() const;
    virtual AUDescriptorPtr coerceToUnsignedLong() const;
    virtual AUDescriptorPtr coerceToLongLong() const;
    virtual AUDescriptorPtr coerceToFloat() const;
    virtual AUDescriptorPtr coerceToDouble() const;

    // ---- Values and descriptions

    // The descriptor's value: its data in the base class.
    virtual platform::Value objectValue() const;
    virtual platform::Value propertyListValue() const;

    // Same type, same data size and equal data; subclasses refine it.
    bool isEqual(const platform::Object& other) const override;
    std::size_t hash() const override;

    QString description() const override;
    // The raw descriptor's printed form.
    QString defaultDescription() const;
    // "%d bytes of data".
    virtual QString dataDescription() const;

protected:
    // Shares this object (descriptors are always held by std::shared_ptr).
    AUDescriptorPtr self() const;
    // Same type, same data size and equal data.
    bool isEqualDescriptor(const AUDescriptor& other) const;

    platform::AEDescriptor m_descriptor;
};

// Throws the internal-inconsistency exception of a failing descriptor call.
[[noreturn]] void AURaiseStatusFailure(const char* call, platform::AEStatus status);
