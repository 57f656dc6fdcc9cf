#include "ZRFoundation/ZRInfoDictionaryCoding.h"

#include "ZRFoundation/ZRObjectInfoDictionaryAdditions.h"

#include "Platform/Foundation/Class.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Object.h"

ZRInfoDictionaryCoding::~ZRInfoDictionaryCoding() = default;

bool ZRInfoDictionaryCoding::initWithInfoDictionary(const platform::ValueDictionary& info)
{
    configureWithInfoDictionary(info);
    return true;
}

void ZRInfoDictionaryCoding::configureWithInfoDictionary(const platform::ValueDictionary& info)
{
    applyInfoDictionaryProperties(codedObject(), info, propertyOrder());
}

QStringList ZRInfoDictionaryCoding::propertyOrder() const
{
    return {};
}

platform::ValueDictionary ZRInfoDictionaryCoding::infoDictionary() const
{
    return rootInfoDictionary(codedObject());
}

platform::Value ZRInfoDictionaryCoding::performInfoDictionary(platform::Object& receiver,
                                                              const std::vector<platform::Value>&)
{
    return platform::Value(::infoDictionary(receiver));
}

bool ZRInfoDictionaryCoding::isStorableClass(const platform::Class& cls)
{
    return cls.instancesRespondToSelector(storableSelector());
}

platform::Object& ZRInfoDictionaryCoding::codedObject()
{
    auto* object = dynamic_cast<platform::Object*>(this);
    PLATFORM_ASSERT(object != nullptr);
    return *object;
}

const platform::Object& ZRInfoDictionaryCoding::codedObject() const
{
    const auto* object = dynamic_cast<const platform::Object*>(this);
    PLATFORM_ASSERT(object != nullptr);
    return *object;
}
