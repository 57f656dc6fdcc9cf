#include "ZRFoundation/ZRCollectionSupport_p.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/KeyValueCoding.h"
#include "Platform/Foundation/PerformSelector.h"

using platform::Value;

namespace zrcollections {

const QString IsEqualSelector = QStringLiteral("isEqual:");

bool matchesWithSelector(const Value& element, const Value& wanted, const QString& keyPath, const QString& selector)
{
    const Value value = platform::valueForKeyPath(element, keyPath);
    if (value.isNone())
        return false;
    // Values answer isEqual: by ==; objects may have a method of their own.
    if (selector == IsEqualSelector && !value.isObject())
        return value == wanted;
    return platform::performSelector(value, selector, {wanted}).toBool();
}

bool matchesWithSelectorSkippingUndefinedKeys(const Value& element, const Value& wanted, const QString& keyPath,
                                              const QString& selector)
{
    Value value;
    try {
        value = platform::valueForKeyPath(element, keyPath);
    } catch (const platform::Exception& exception) {
        if (exception.name() == platform::UnknownKeyException)
            return false;
        throw;
    }
    if (value.isNone())
        return false;
    if (selector == IsEqualSelector && !value.isObject())
        return value == wanted;
    return platform::performSelector(value, selector, {wanted}).toBool();
}

bool matchesWithEquality(const Value& element, const Value& wanted, const QString& keyPath)
{
    return platform::valueForKeyPath(element, keyPath) == wanted;
}

QString dictionaryKeyForValue(const Value& key, const char* operation)
{
    if (key.isString())
        return key.string();
    if (key.isNumber())
        return key.toString();
    throw platform::Exception(platform::Exception::InvalidArgument,
                              QStringLiteral("%1: a %2 value cannot be a dictionary key")
                                  .arg(QLatin1String(operation), QLatin1String(key.kindName())));
}

bool isTrue(const Value& answer)
{
    switch (answer.kind()) {
    case Value::Kind::None:
        return false;
    case Value::Kind::Boolean:
    case Value::Kind::Integer:
        return answer.toUInt64() != 0;
    case Value::Kind::Float:
    case Value::Kind::Double:
        return answer.toDouble() != 0.0;
    default:
        return true;
    }
}

platform::ValueArray valuesOf(const platform::ValueDictionary& dictionary)
{
    platform::ValueArray values;
    values.reserve(dictionary.size());
    for (const auto& [key, value] : dictionary)
        values.push_back(value);
    return values;
}

} // namespace zrcollections
