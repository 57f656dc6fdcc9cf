#include "ZRFoundation/ZRObjectInfoDictionaryAdditions.h"

#include "ZRFoundation/ZRDateFormatterInfoDictionaryAdditions.h"
#include "ZRFoundation/ZRInfoDictionaryCoding.h"

#include "ZRFoundation/ZRLogManager.h"
#include "ZRFoundation/ZRLogger.h"

#include "Platform/Foundation/Class.h"
#include "Platform/Foundation/DateFormatter.h"
#include "Platform/Foundation/Object.h"

#include <exception>
#include <mutex>

namespace zrobjectinfodictionary {

const QString ClassKey = QStringLiteral("class");
const QString PropertiesKey = QStringLiteral("properties");

template <class... Classes>
void logRefusedClass(const QString& format, const QString& name, const Classes&... classes)
{
    if (const auto log = ZRLogManager::defaultManager()->debugLogger())
        log->logInfo(format, name, classes.name()...);
}

ZRInfoDictionaryCoding* coding(platform::Object& object)
{
    return dynamic_cast<ZRInfoDictionaryCoding*>(&object);
}

const ZRInfoDictionaryCoding* coding(const platform::Object& object)
{
    return dynamic_cast<const ZRInfoDictionaryCoding*>(&object);
}

struct RegisteredReader
{
    const platform::Class* cls;
    InfoDictionaryReader reader;
};

std::mutex& readersMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::vector<RegisteredReader>& readers()
{
    static std::vector<RegisteredReader> registered;
    return registered;
}

// The reading of the nearest registered class of `object`; empty when none.
InfoDictionaryReader registeredReader(const platform::Object& object)
{
    const std::lock_guard<std::mutex> lock(readersMutex());
    const RegisteredReader* nearest = nullptr;
    for (const RegisteredReader& entry : readers()) {
        if (object.isKindOfClass(*entry.cls) && (!nearest || entry.cls->isSubclassOf(*nearest->cls)))
            nearest = &entry;
    }
    return nearest ? nearest->reader : InfoDictionaryReader();
}

} // namespace zrobjectinfodictionary

void registerInfoDictionaryReader(const platform::Class& cls, InfoDictionaryReader reader)
{
    using namespace zrobjectinfodictionary;
    const std::lock_guard<std::mutex> lock(readersMutex());
    for (RegisteredReader& entry : readers()) {
        if (entry.cls == &cls) {
            entry.reader = std::move(reader);
            return;
        }
    }
    readers().push_back({&cls, std::move(reader)});
}

const platform::Class& classForInfoDictionary(const platform::Class& defaultClass, const platform::Value& info,
                                              const platform::Class& allowedBase)
{
    using zrobjectinfodictionary::logRefusedClass;
    const platform::Value name = info.value(zrobjectinfodictionary::ClassKey);
    if (!name.isString())
        return defaultClass;
    const platform::Class* named = platform::Class::named(name.string());
    if (!named) {
        logRefusedClass(QStringLiteral("Info dictionary names unknown class %@; using %@"), name.string(),
                        defaultClass);
        return defaultClass;
    }
    if (!named->isSubclassOf(allowedBase)) {
        // A stored value must not make objects of a class the caller did not ask for.
        logRefusedClass(QStringLiteral("Info dictionary names class %@, which is not a kind of %@; using %@"),
                        name.string(), allowedBase, defaultClass);
        return defaultClass;
    }
    return *named;
}

std::shared_ptr<platform::Object> objectFromInfoDictionary(const platform::Class& defaultClass,
                                                           const platform::Value& info)
{
    if (!info.isDictionary())
        return nullptr;
    const platform::Class& cls = classForInfoDictionary(defaultClass, info, defaultClass);
    if (!cls.canCreateInstance())
        return nullptr;
    std::shared_ptr<platform::Object> object = cls.createInstance();
    if (!object || !initWithInfoDictionary(*object, info.dictionary()))
        return nullptr;
    return object;
}

std::vector<std::shared_ptr<platform::Object>> objectsFromInfoDictionaries(const platform::Class& defaultClass,
                                                                           const platform::Value& infos)
{
    std::vector<std::shared_ptr<platform::Object>> objects;
    for (const platform::Value& info : infos.array()) {
        if (auto object = objectFromInfoDictionary(defaultClass, info))
            objects.push_back(std::move(object));
    }
    return objects;
}

bool initWithInfoDictionary(platform::Object& object, const platform::ValueDictionary& info)
{
    if (auto* coding = zrobjectinfodictionary::coding(object))
        return coding->initWithInfoDictionary(info);
    // Platform classes with a reading of their own.
    if (auto* formatter = dynamic_cast<platform::DateFormatter*>(&object))
        return zr_initDateFormatterWithInfoDictionary(*formatter, info);
    if (const InfoDictionaryReader reader = zrobjectinfodictionary::registeredReader(object))
        return reader(object, info);
    applyInfoDictionaryProperties(object, info, {});
    return true;
}

void configureWithInfoDictionary(platform::Object& object, const platform::ValueDictionary& info)
{
    if (auto* coding = zrobjectinfodictionary::coding(object))
        coding->configureWithInfoDictionary(info);
    else
        applyInfoDictionaryProperties(object, info, {});
}

QStringList propertyOrder(const platform::Object& object)
{
    if (const auto* coding = zrobjectinfodictionary::coding(object))
        return coding->propertyOrder();
    if (dynamic_cast<const platform::DateFormatter*>(&object))
        return {QStringLiteral("formatterBehavior")};
    return {};
}

platform::ValueDictionary infoDictionary(const platform::Object& object)
{
    if (const auto* coding = zrobjectinfodictionary::coding(object))
        return coding->infoDictionary();
    return rootInfoDictionary(object);
}

void applyInfoDictionaryProperties(platform::Object& object, const platform::ValueDictionary& info,
                                   const QStringList& order)
{
    const auto found = info.find(zrobjectinfodictionary::PropertiesKey);
    if (found == info.end() || !found->second.isDictionary())
        return;
    const platform::ValueDictionary& properties = found->second.dictionary();
    QStringList names = order;
    for (const auto& entry : properties) {
        if (!order.contains(entry.first))
            names.push_back(entry.first);
    }
    for (const QString& name : names) {
        const auto value = properties.find(name);
        if (value == properties.end() || value->second.isNone())
            continue;
        try {
            object.setValue(value->second, name);
        } catch (const std::exception&) {
            // A property the object does not have or refuses: the others still apply.
        }
    }
}

platform::ValueDictionary rootInfoDictionary(const platform::Object& object)
{
    return {{zrobjectinfodictionary::ClassKey, platform::Value(object.className())},
            {zrobjectinfodictionary::PropertiesKey, platform::Value(platform::ValueDictionary())}};
}

platform::Value convertToInfoDictionary(const platform::Value& value)
{
    switch (value.kind()) {
    case platform::Value::Kind::None:
    case platform::Value::Kind::Null:
        return platform::Value();
    case platform::Value::Kind::Array: {
        platform::ValueArray converted;
        converted.reserve(value.array().size());
        for (const platform::Value& element : value.array()) {
            platform::Value item = convertToInfoDictionary(element);
            if (item.hasValue())
                converted.push_back(std::move(item));
        }
        return platform::Value(std::move(converted));
    }
    case platform::Value::Kind::Dictionary: {
        platform::ValueDictionary converted;
        for (const auto& entry : value.dictionary()) {
            platform::Value item = convertToInfoDictionary(entry.second);
            if (item.hasValue())
                converted.emplace(entry.first, std::move(item));
        }
        return platform::Value(std::move(converted));
    }
    case platform::Value::Kind::Set:
        return platform::Value(platform::ValueDictionary{
            {zrobjectinfodictionary::ClassKey, platform::Value(QStringLiteral("Set"))},
            {zrobjectinfodictionary::PropertiesKey, platform::Value(platform::ValueDictionary())}});
    case platform::Value::Kind::Object: {
        const std::shared_ptr<platform::Object> object = value.object();
        return object ? platform::Value(infoDictionary(*object)) : platform::Value();
    }
    default:
        return value;
    }
}

platform::Value convertFromInfoDictionary(const platform::Value& value)
{
    if (value.isArray()) {
        platform::ValueArray converted;
        converted.reserve(value.array().size());
        for (const platform::Value& element : value.array()) {
            platform::Value item = convertFromInfoDictionary(element);
            if (item.hasValue())
                converted.push_back(std::move(item));
        }
        return platform::Value(std::move(converted));
    }
    if (!value.isDictionary())
        return value;
    const platform::Value name = value.value(zrobjectinfodictionary::ClassKey);
    if (name.isString()) {
        const platform::Class* cls = platform::Class::named(name.string());
        if (cls && ZRInfoDictionaryCoding::isStorableClass(*cls))
            return platform::Value(objectFromInfoDictionary(*cls, value));
    }
    platform::ValueDictionary converted;
    for (const auto& entry : value.dictionary()) {
        platform::Value item = convertFromInfoDictionary(entry.second);
        if (item.hasValue())
            converted.emplace(entry.first, std::move(item));
    }
    return platform::Value(std::move(converted));
}
