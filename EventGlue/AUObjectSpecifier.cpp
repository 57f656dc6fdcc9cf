#include "EventGlue/AUObjectSpecifier.h"

#include "EventGlue/AUAddress.h"
#include "EventGlue/AUAppleEvent.h"
#include "EventGlue/AUConversions.h"
#include "EventGlue/AUType.h"

#include "Platform/Foundation/Format.h"

#include <cstring>

namespace {

AUDescriptorPtr auObjectSpecifierAbsolute(platform::FourCharCode ordinal)
{
    const std::uint32_t value = ordinal;
    return AUDescriptor::descriptorWithType(platform::aetype::AbsoluteOrdinal, &value, sizeof value);
}

platform::AEDescriptor auObjectSpecifierMake(platform::FourCharCode objectClass, const platform::AEDescriptor& container,
                                             platform::FourCharCode keyForm, const AUDescriptorPtr& keyData)
{
    return platform::AEDescriptor::createObjectSpecifier(objectClass, container, keyForm,
                                                         keyData ? keyData->descriptor() : platform::AEDescriptor());
}

platform::FourCharCode auObjectSpecifierCode(const AUDescriptorPtr& descriptor)
{
    const AUDescriptorPtr type = descriptor ? descriptor->coerceToType() : nullptr;
    std::uint32_t code = 0;
    if (type && type->dataSize() == sizeof code)
        type->getBytes(&code, sizeof code);
    return platform::FourCharCode(code);
}

bool auObjectSpecifierSameOrEqual(const AUDescriptorPtr& a, const AUDescriptorPtr& b)
{
    if (a == b)
        return true;
    return a && b && a->isEqual(*b);
}

} // namespace

const AUDescriptorClass& AUObjectSpecifier::staticClass()
{
    static const AUDescriptorClassFor<AUObjectSpecifier> cls(
        platform::ClassBuilder<AUObjectSpecifier>(QStringLiteral("AUObjectSpecifier")));
    return cls;
}

AUObjectSpecifierPtr AUObjectSpecifier::propertySpecifierWithContainer(const AUObjectSpecifierPtr& container,
                                                                       platform::FourCharCode property)
{
    return std::make_shared<AUObjectSpecifier>(platform::fourCC("prop"), container, platform::fourCC("prop"),
                                               AUType::typeWithType(property));
}

AUObjectSpecifierPtr AUObjectSpecifier::ordinalSpecifierWithContainer(const AUObjectSpecifierPtr& container,
                                                                      platform::FourCharCode objectClass,
                                                                      platform::FourCharCode ordinal)
{
    return std::make_shared<AUObjectSpecifier>(objectClass, container, platform::fourCC("indx"),
                                               auObjectSpecifierAbsolute(ordinal));
}

AUObjectSpecifierPtr AUObjectSpecifier::nameSpecifierWithContainer(const AUObjectSpecifierPtr& container,
                                                                   platform::FourCharCode objectClass,
                                                                   const platform::Value& name)
{
    return std::make_shared<AUObjectSpecifier>(objectClass, container, platform::fourCC("name"),
                                               convertToDescriptor(name));
}

AUObjectSpecifierPtr AUObjectSpecifier::uniqueIDSpecifierWithContainer(const AUObjectSpecifierPtr& container,
                                                                       platform::FourCharCode objectClass,
                                                                       const platform::Value& identifier)
{
    return std::make_shared<AUObjectSpecifier>(objectClass, container, platform::fourCC("ID  "),
                                               convertToDescriptor(identifier));
}

AUObjectSpecifierPtr AUObjectSpecifier::testSpecifierWithContainer(const AUObjectSpecifierPtr& container,
                                                                   platform::FourCharCode objectClass,
                                                                   const AUDescriptorPtr& testDescriptor)
{
    return std::make_shared<AUObjectSpecifier>(objectClass, container, platform::fourCC("test"), testDescriptor);
}

AUObjectSpecifierPtr AUObjectSpecifier::makeWithObjectClassContainerDescriptorKeyFormKeyData(
    platform::FourCharCode objectClass, const AUDescriptorPtr& containerDescriptor, platform::FourCharCode keyForm,
    const AUDescriptorPtr& keyData)
{
    return std::make_shared<AUObjectSpecifier>(auObjectSpecifierMake(
        objectClass, containerDescriptor ? containerDescriptor->descriptor() : platform::AEDescriptor(), keyForm,
        keyData));
}

AUObjectSpecifier::AUObjectSpecifier(platform::FourCharCode objectClass, const AUObjectSpecifierPtr& container,
                                     platform::FourCharCode keyForm, const AUDescriptorPtr& keyData)
    : AUDescriptor(auObjectSpecifierMake(objectClass, container ? container->descriptor() : platform::AEDescriptor(),
                                         keyForm, keyData))
{
}

AUObjectSpecifier::AUObjectSpecifier(platform::FourCharCode objectClass, platform::FourCharCode keyForm,
                                     const AUDescriptorPtr& keyData)
    : AUDescriptor(auObjectSpecifierMake(
          objectClass, platform::AEDescriptor::create(platform::aetype::ObjectBeingExamined, nullptr, 0), keyForm,
          keyData))
{
}

AUObjectSpecifier::AUObjectSpecifier(platform::AEDescriptor descriptor) : AUDescriptor(std::move(descriptor)) {}

AUDescriptorPtr AUObjectSpecifier::part(platform::FourCharCode key) const
{
    const platform::AEDescriptor* item = m_descriptor.itemForKey(key);
    return item ? descriptorWithAEDesc(*item) : nullptr;
}

platform::FourCharCode AUObjectSpecifier::objectClassCode() const
{
    return auObjectSpecifierCode(part(platform::aetype::KeyDesiredClass));
}

platform::FourCharCode AUObjectSpecifier::keyForm() const
{
    return auObjectSpecifierCode(part(platform::aetype::KeyForm));
}

AUDescriptorPtr AUObjectSpecifier::keyData() const
{
    return part(platform::aetype::KeyData);
}

AUObjectSpecifierPtr AUObjectSpecifier::container() const
{
    std::lock_guard lock(m_containerMutex);
    if (!m_containerRead) {
        m_containerRead = true;
        const platform::AEDescriptor* from = m_descriptor.itemForKey(platform::aetype::KeyContainer);
        if (from && from->type() == platform::aetype::ObjectSpecifier)
            m_container = std::make_shared<AUObjectSpecifier>(*from);
    }
    return m_container;
}

AUObjectSpecifierPtr AUObjectSpecifier::specifierForProperty(const AUDescriptorPtr& property) const
{
    return std::make_shared<AUObjectSpecifier>(platform::fourCC("prop"),
                                               std::static_pointer_cast<AUObjectSpecifier>(self()),
                                               platform::fourCC("prop"), property);
}

AUObjectSpecifierPtr AUObjectSpecifier::specifierForElementType(platform::FourCharCode, platform::FourCharCode,
                                                                const AUDescriptorPtr&) const
{
    return nullptr;
}

AUDescriptorPtr AUObjectSpecifier::retrieveDataFromApp(const std::shared_ptr<AUAddress>& address,
                                                       const AUDescriptorPtr& desiredType) const
{
    auto reply = AUAppleEvent::getDataEventToApp(address, self(), desiredType)->send();
    return reply ? reply->reply() : nullptr;
}

platform::Value AUObjectSpecifier::propertyListValue() const
{
    const AUDescriptorPtr record = coerceToRecord();
    return record ? record->propertyListValue() : platform::Value();
}

bool AUObjectSpecifier::isEqual(const platform::Object& other) const
{
    const auto* specifier = dynamic_cast<const AUObjectSpecifier*>(&other);
    if (!specifier)
        return AUDescriptor::isEqual(other);
    if (specifier == this)
        return true;
    if (objectClassCode() != specifier->objectClassCode() || keyForm() != specifier->keyForm())
        return false;
    const AUObjectSpecifierPtr mine = container(), theirs = specifier->container();
    if (!(mine == theirs || (mine && theirs && mine->isEqual(*theirs))))
        return false;
    return auObjectSpecifierSameOrEqual(keyData(), specifier->keyData());
}

std::size_t AUObjectSpecifier::hash() const
{
    return std::hash<std::uint32_t>()(objectClassCode()) ^ (std::hash<std::uint32_t>()(keyForm()) << 1);
}

QString AUObjectSpecifier::description() const
{
    const AUObjectSpecifierPtr containing = container();
    return QStringLiteral("object specifier: ")
           + platform::format("{objectClass = %@; keyForm = %@; keyData = %@; container = %@}",
                              AUType::typeWithType(objectClassCode()), AUType::typeWithType(keyForm()), keyData(),
                              containing);
}

AUDescriptorPtr AUObjectSpecifier::coerceToObjectSpecifier() const
{
    return self();
}
