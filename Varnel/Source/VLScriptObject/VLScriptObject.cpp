#include "Varnel/Source/VLScriptObject/VLScriptObject.h"

#include "EventGlue/AUAppleEvent.h"
#include "EventGlue/CUAppleEventOperation.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Format.h"
#include "Varnel/Source/Catalogue/VLUtilities.h"
#include "Varnel/Source/VLScriptObject/VLScriptApplication.h"

// ---- identifiers

platform::Value VLScriptObjectClass::scriptIdentifierForManagedIdentifier(const platform::Value& identifier) const
{
    return identifier;
}

std::int64_t VLScriptObjectClass::managedIdentifierForScriptIdentifier(std::uint64_t scriptIdentifier) const
{
    return std::int64_t(scriptIdentifier);
}

platform::Value VLIPhotoUniqueIDClass::scriptIdentifierForManagedIdentifier(const platform::Value& identifier) const
{
    if (!m_offsetsKeys)
        return identifier;
    if (!identifier.isNumber())
        platform::Exception::raise(
            platform::Exception::InternalInconsistency,
            platform::format("Tried to create script identifier from non-number object %@", identifier));
    const std::uint64_t key = identifier.toUInt64();
    return platform::Value(key < UniqueIDOffset ? key + UniqueIDOffset : key);
}

std::int64_t VLIPhotoUniqueIDClass::managedIdentifierForScriptIdentifier(std::uint64_t scriptIdentifier) const
{
    return std::int64_t(scriptIdentifier >= UniqueIDOffset ? scriptIdentifier - UniqueIDOffset : scriptIdentifier);
}

// ---- the proxy

const VLScriptObjectClass& VLScriptObject::staticClass()
{
    static const VLScriptObjectClass cls(
        platform::ClassBuilder<VLScriptObject>(QStringLiteral("VLScriptObject")).factory());
    return cls;
}
PLATFORM_REGISTER_CLASS(VLScriptObject);

std::shared_ptr<AUAddress> VLScriptObject::address() const
{
    return VLIPhotoAddress();
}

std::shared_ptr<VLScriptApplication> VLScriptObject::application() const
{
    return m_application.lock();
}

void VLScriptObject::setApplication(const std::shared_ptr<VLScriptApplication>& application)
{
    m_application = application;
}

void VLScriptObject::setApplication(const platform::Value& value)
{
    setApplication(value.objectAs<VLScriptApplication>());
}

std::shared_ptr<CUAppleEventOperation> VLScriptObject::operationToSelectInIPhoto() const
{
    auto event = std::make_shared<AUAppleEvent>(platform::fourCC("iPho"), platform::fourCC("isal"), address());
    event->setParameter(specifier(), platform::fourCC("----"));
    return CUAppleEventOperation::operationWithAppleEvent(event);
}

void VLScriptObject::takeIdentifierFromSpecifier()
{
    const AUObjectSpecifierPtr current = specifier();
    if (!current || current->keyForm() != platform::fourCC("ID  "))
        return;
    const AUDescriptorPtr keyData = current->keyData();
    const platform::Value uniqueID = keyData ? keyData->objectValue() : platform::Value();
    if (!uniqueID.isNumber() || uniqueID.kind() == platform::Value::Kind::Boolean || uniqueID.isReal())
        return;
    const auto* cls = dynamic_cast<const VLScriptObjectClass*>(&objectClass());
    const std::uint64_t scriptIdentifier = uniqueID.toUInt64();
    setIdValue(cls ? cls->managedIdentifierForScriptIdentifier(scriptIdentifier) : std::int64_t(scriptIdentifier));
}
