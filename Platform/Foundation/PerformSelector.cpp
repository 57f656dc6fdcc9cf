#include "Platform/Foundation/PerformSelector.h"

#include "Platform/Foundation/Class.h"
#include "Platform/Foundation/Comparator.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/KeyValueCoding.h"
#include "Platform/Foundation/Object.h"

#include <QtCore/QHash>

namespace platform {

namespace {

using Arguments = std::vector<Value>;

struct BuiltIn {
    bool (*accepts)(const Value& receiver);
    Value (*call)(const Value& receiver, const Arguments& arguments);
};

bool anyValue(const Value&)
{
    return true;
}

bool isString(const Value& v)
{
    return v.isString();
}

bool isNumber(const Value& v)
{
    return v.isNumber();
}

bool isNumberOrString(const Value& v)
{
    return v.isNumber() || v.isString();
}

bool isContainer(const Value& v)
{
    return v.isArray() || v.isSet() || v.isDictionary();
}

bool isArrayOrSet(const Value& v)
{
    return v.isArray() || v.isSet();
}

bool isDictionary(const Value& v)
{
    return v.isDictionary();
}

const QHash<QString, BuiltIn>& builtIns()
{
    static const QHash<QString, BuiltIn> table{
        // Root-class selectors (objects reach these when their table lacks them).
        {QStringLiteral("isEqual:"), {anyValue, [](const Value& r, const Arguments& a) { return Value(r == a[0]); }}},
        {QStringLiteral("description"), {anyValue, [](const Value& r, const Arguments&) { return Value(r.description()); }}},
        {QStringLiteral("self"), {anyValue, [](const Value& r, const Arguments&) { return r; }}},
        {QStringLiteral("hash"),
         {anyValue, [](const Value& r, const Arguments&) { return Value::unsignedInteger(r.hash()); }}},
        {QStringLiteral("valueForKey:"),
         {anyValue, [](const Value& r, const Arguments& a) { return valueForKey(r, a[0].toString()); }}},
        {QStringLiteral("valueForKeyPath:"),
         {anyValue, [](const Value& r, const Arguments& a) { return valueForKeyPath(r, a[0].toString()); }}},
        // Strings.
        {QStringLiteral("isEqualToString:"),
         {isString, [](const Value& r, const Arguments& a) { return Value(a[0].isString() && r.string() == a[0].string()); }}},
        {QStringLiteral("hasPrefix:"),
         {isString,
          [](const Value& r, const Arguments& a) {
              return Value(a[0].isString() && !a[0].string().isEmpty() && r.string().startsWith(a[0].string()));
          }}},
        {QStringLiteral("hasSuffix:"),
         {isString,
          [](const Value& r, const Arguments& a) {
              return Value(a[0].isString() && !a[0].string().isEmpty() && r.string().endsWith(a[0].string()));
          }}},
        {QStringLiteral("containsString:"),
         {isString, [](const Value& r, const Arguments& a) { return Value(r.string().contains(a[0].toString())); }}},
        {QStringLiteral("length"),
         {isString, [](const Value& r, const Arguments&) { return Value::unsignedInteger(static_cast<std::uint64_t>(r.string().size())); }}},
        {QStringLiteral("lowercaseString"), {isString, [](const Value& r, const Arguments&) { return Value(r.string().toLower()); }}},
        {QStringLiteral("uppercaseString"), {isString, [](const Value& r, const Arguments&) { return Value(r.string().toUpper()); }}},
        // Numbers.
        {QStringLiteral("isEqualToNumber:"),
         {isNumber, [](const Value& r, const Arguments& a) { return Value(a[0].isNumber() && r == a[0]); }}},
        {QStringLiteral("stringValue"), {isNumber, [](const Value& r, const Arguments&) { return Value(r.toString()); }}},
        {QStringLiteral("boolValue"), {isNumberOrString, [](const Value& r, const Arguments&) { return Value(r.toBool()); }}},
        {QStringLiteral("intValue"), {isNumberOrString, [](const Value& r, const Arguments&) { return Value(r.toInt()); }}},
        {QStringLiteral("integerValue"),
         {isNumberOrString, [](const Value& r, const Arguments&) { return Value::integer(r.toInt64()); }}},
        {QStringLiteral("longLongValue"),
         {isNumberOrString, [](const Value& r, const Arguments&) { return Value::integer(r.toInt64()); }}},
        {QStringLiteral("unsignedIntValue"),
         {isNumberOrString,
          [](const Value& r, const Arguments&) { return Value(static_cast<std::uint32_t>(r.toUInt64())); }}},
        {QStringLiteral("doubleValue"), {isNumberOrString, [](const Value& r, const Arguments&) { return Value(r.toDouble()); }}},
        {QStringLiteral("floatValue"),
         {isNumberOrString, [](const Value& r, const Arguments&) { return Value(static_cast<float>(r.toDouble())); }}},
        // Containers.
        {QStringLiteral("count"),
         {isContainer, [](const Value& r, const Arguments&) { return Value::unsignedInteger(r.count()); }}},
        {QStringLiteral("containsObject:"),
         {isArrayOrSet,
          [](const Value& r, const Arguments& a) {
              if (r.isSet())
                  return Value(r.set().contains(a[0]));
              for (const Value& element : r.array()) {
                  if (element == a[0])
                      return Value(true);
              }
              return Value(false);
          }}},
        {QStringLiteral("objectForKey:"),
         {isDictionary, [](const Value& r, const Arguments& a) { return r.value(a[0].toString()); }}},
    };
    return table;
}

const BuiltIn* builtInFor(const Value& receiver, const QString& selector)
{
    const auto& table = builtIns();
    const auto it = table.constFind(selector);
    if (it == table.constEnd() || !it->accepts(receiver))
        return nullptr;
    return &it.value();
}

Arguments fitted(const Arguments& arguments, std::size_t count)
{
    Arguments fitted(arguments.begin(), arguments.begin() + static_cast<std::ptrdiff_t>(std::min(count, arguments.size())));
    fitted.resize(count);
    return fitted;
}

[[noreturn]] void unrecognized(const Value& receiver, const QString& selector)
{
    QString kind = QString::fromLatin1(receiver.kindName());
    if (!kind.isEmpty())
        kind[0] = kind[0].toUpper();
    throw Exception(Exception::InvalidArgument,
                    QStringLiteral("-[%1 %2]: unrecognized selector sent to instance %3")
                        .arg(kind, selector, receiver.description()));
}

} // namespace

std::size_t selectorArgumentCount(const QString& selector)
{
    return static_cast<std::size_t>(selector.count(QLatin1Char(':')));
}

bool respondsToSelector(const Value& receiver, const QString& selector)
{
    if (receiver.isNone())
        return false;
    if (receiver.isObject() && receiver.object()->respondsToSelector(selector))
        return true;
    if (builtInFor(receiver, selector))
        return true;
    return !receiver.isObject() && selectorArgumentCount(selector) == 1 && comparatorForSelector(selector);
}

Value performSelector(const Value& receiver, const QString& selector, const std::vector<Value>& arguments)
{
    if (receiver.isNone())
        return Value();
    const std::size_t count = selectorArgumentCount(selector);
    if (receiver.isObject()) {
        const std::shared_ptr<Object> object = receiver.object();
        if (object->respondsToSelector(selector))
            return object->performSelector(selector, arguments.size() == count ? arguments : fitted(arguments, count));
    }
    if (const BuiltIn* builtIn = builtInFor(receiver, selector))
        return builtIn->call(receiver, fitted(arguments, count));
    if (!receiver.isObject() && count == 1) {
        if (const Comparator comparator = comparatorForSelector(selector))
            return Value(static_cast<int>(comparator(receiver, arguments.empty() ? Value() : arguments[0])));
    }
    unrecognized(receiver, selector);
}

} // namespace platform
