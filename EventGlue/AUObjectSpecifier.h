#pragma once

// AUObjectSpecifier: names an object inside another application, the way a
// script does: an object class ('want'), a container ('from': another
// specifier, the null descriptor for the application, or 'exmn' for the object
// under test in a whose-clause), a key form ('form') and key data ('seld').
//
//   'prop'  a property; key data an AUType of the property code, class 'prop'
//   'indx'  an 'abso' ordinal ('firs', 'last', 'all ', ...) or a 1-based index
//   'name'  the name, converted with convertToDescriptor()
//   'ID  '  the unique ID, converted with convertToDescriptor()
//   'test'  a comparison or logical descriptor over the 'exmn' object
//
// The parts are read back from the raw record on every call, so specifiers
// that arrive in replies read the same as those made here. Makers that fail
// throw platform::Exception naming the call ("CreateObjSpecifier").

#include "EventGlue/AUDescriptor.h"

class AUAddress;
class AUObjectSpecifier;
using AUObjectSpecifierPtr = std::shared_ptr<AUObjectSpecifier>;

class AUObjectSpecifier : public AUDescriptor
{
    PLATFORM_OBJECT_WITH_CLASS(AUObjectSpecifier, AUDescriptor, AUDescriptorClass)
public:
    // A null container means the application.
    static AUObjectSpecifierPtr propertySpecifierWithContainer(const AUObjectSpecifierPtr& container,
                                                               platform::FourCharCode property);
    static AUObjectSpecifierPtr ordinalSpecifierWithContainer(const AUObjectSpecifierPtr& container,
                                                              platform::FourCharCode objectClass,
                                                              platform::FourCharCode ordinal);
    static AUObjectSpecifierPtr nameSpecifierWithContainer(const AUObjectSpecifierPtr& container,
                                                           platform::FourCharCode objectClass,
                                                           const platform::Value& name);
    static AUObjectSpecifierPtr uniqueIDSpecifierWithContainer(const AUObjectSpecifierPtr& container,
                                                               platform::FourCharCode objectClass,
                                                               const platform::Value& identifier);
    static AUObjectSpecifierPtr testSpecifierWithContainer(const AUObjectSpecifierPtr& container,
                                                           platform::FourCharCode objectClass,
                                                           const AUDescriptorPtr& testDescriptor);
    // initWithObjectClass:containerDescriptor:keyForm:keyData: (any container
    // descriptor; null for the application).
    static AUObjectSpecifierPtr makeWithObjectClassContainerDescriptorKeyFormKeyData(
        platform::FourCharCode objectClass, const AUDescriptorPtr& containerDescriptor, platform::FourCharCode keyForm,
        const AUDescriptorPtr& keyData);

    AUObjectSpecifier(platform::FourCharCode objectClass, const AUObjectSpecifierPtr& container,
                      platform::FourCharCode keyForm, const AUDescriptorPtr& keyData);
    // initExaminationSpecifierWithObjectClass:keyForm:keyData: the container is
    // the object under test.
    AUObjectSpecifier(platform::FourCharCode objectClass, platform::FourCharCode keyForm,
                      const AUDescriptorPtr& keyData);
    explicit AUObjectSpecifier(platform::AEDescriptor descriptor);

    // objectClass (the name platform::Object gives its class object).
    platform::FourCharCode objectClassCode() const;
    platform::FourCharCode keyForm() const;
    AUDescriptorPtr keyData() const;
    // Null for the application and for the object under test.
    AUObjectSpecifierPtr container() const;

    AUObjectSpecifierPtr specifierForProperty(const AUDescriptorPtr& property) const;
    // Always null.
    AUObjectSpecifierPtr specifierForElementType(platform::FourCharCode elementClass, platform::FourCharCode keyForm,
                                                 const AUDescriptorPtr& keyData) const;

    // Sends 'core'/'getd' with this specifier and returns the reply's '----'
    // (null when absent), also when the reply carries an error number;
    // transport failures throw as AUAppleEvent::send() does.
    AUDescriptorPtr retrieveDataFromApp(const std::shared_ptr<AUAddress>& address,
                                        const AUDescriptorPtr& desiredType = nullptr) const;

    platform::Value propertyListValue() const override;
    bool isEqual(const platform::Object& other) const override;
    std::size_t hash() const override;
    QString description() const override;
    AUDescriptorPtr coerceToObjectSpecifier() const override;

private:
    AUDescriptorPtr part(platform::FourCharCode key) const;

    mutable std::mutex m_containerMutex;
    mutable bool m_containerRead = false;
    mutable AUObjectSpecifierPtr m_container;
};
