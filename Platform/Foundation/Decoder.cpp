#include "Platform/Foundation/Decoder.h"

#include "Platform/Foundation/Class.h"
#include "Platform/Foundation/Color.h"
#include "Platform/Foundation/Exception.h"

namespace platform {

Decoder::Decoder()
{
    setClass(QStringLiteral("NSColor"), Color::staticClass());
}

Decoder::~Decoder() = default;

bool Decoder::containsValue(const QString&) const
{
    return false;
}

Value Decoder::decodeObject(const QString& key)
{
    failWithReason(QStringLiteral("a typed stream has no value for key %1").arg(key));
    return Value();
}

bool Decoder::decodeBool(const QString& key)
{
    return decodeObject(key).toBool();
}

std::int32_t Decoder::decodeInt32(const QString& key)
{
    return static_cast<std::int32_t>(decodeInt64(key));
}

std::int64_t Decoder::decodeInt64(const QString& key)
{
    return decodeObject(key).toInt64();
}

double Decoder::decodeDouble(const QString& key)
{
    return decodeObject(key).toDouble();
}

QByteArray Decoder::decodeBytes(const QString& key)
{
    return decodeObject(key).toData();
}

void Decoder::setClass(const QString& archivedName, const Class& cls)
{
    m_substitutions.insert(archivedName, &cls);
}

void Decoder::setClassName(const QString& archivedName, const QString& name)
{
    m_substitutions.insert(archivedName, name);
}

void Decoder::setAllowedClasses(const QList<const Class*>& classes)
{
    m_strict = true;
    m_allowed = QSet<const Class*>(classes.begin(), classes.end());
}

void Decoder::setContext(const QString& key, const Value& value)
{
    m_context.insert(key, value);
}

Value Decoder::context(const QString& key) const
{
    return m_context.value(key);
}

void Decoder::failWithReason(const QString& reason)
{
    if (m_failureReason.isNull())
        m_failureReason = reason.isNull() ? QStringLiteral("") : reason;
}

ErrorPtr Decoder::error() const
{
    if (!hasFailed())
        return nullptr;
    ValueDictionary info;
    info[LocalizedDescriptionKey] =
        QStringLiteral("The data couldn\u2019t be read because it isn\u2019t in the correct format (%1).")
            .arg(m_failureReason);
    info[LocalizedFailureReasonErrorKey] = m_failureReason;
    return Error::create(CocoaErrorDomain, CoderError::ReadCorrupt, std::move(info));
}

Decoder::ResolvedClass Decoder::resolveClass(const QString& archivedName)
{
    QString name = archivedName;
    const auto substitution = m_substitutions.constFind(archivedName);
    const Class* cls = nullptr;
    if (substitution != m_substitutions.constEnd()) {
        if (const auto* substitute = std::get_if<const Class*>(&substitution.value()))
            cls = *substitute;
        else
            name = std::get<QString>(substitution.value());
    }
    if (!cls) {
        static const QHash<QString, BuiltInKind> builtIns = {
            {QStringLiteral("NSString"), BuiltInKind::String},
            {QStringLiteral("NSMutableString"), BuiltInKind::String},
            {QStringLiteral("NSNumber"), BuiltInKind::Number},
            {QStringLiteral("NSValue"), BuiltInKind::Number},
            {QStringLiteral("NSData"), BuiltInKind::Data},
            {QStringLiteral("NSMutableData"), BuiltInKind::Data},
            {QStringLiteral("NSDate"), BuiltInKind::Date},
            {QStringLiteral("NSArray"), BuiltInKind::Array},
            {QStringLiteral("NSMutableArray"), BuiltInKind::Array},
            {QStringLiteral("NSDictionary"), BuiltInKind::Dictionary},
            {QStringLiteral("NSMutableDictionary"), BuiltInKind::Dictionary},
            {QStringLiteral("NSSet"), BuiltInKind::Set},
            {QStringLiteral("NSMutableSet"), BuiltInKind::Set},
            {QStringLiteral("NSNull"), BuiltInKind::Null},
        };
        const auto builtIn = builtIns.constFind(name);
        if (builtIn != builtIns.constEnd())
            return builtIn.value();
        cls = Class::named(name);
    }
    if (!cls || !cls->supportsCoding()) {
        failWithReason(QStringLiteral("cannot decode object of class (%1)").arg(archivedName));
        return std::monostate{};
    }
    if (m_strict && !m_allowed.contains(cls)) {
        failWithReason(QStringLiteral("value of class (%1) is not among the allowed classes").arg(archivedName));
        return std::monostate{};
    }
    return cls;
}

Value Decoder::makeObject(const Class& cls)
{
    try {
        Value object = cls.makeWithCoder(*this);
        return hasFailed() ? Value() : object;
    } catch (const Exception& exception) {
        failWithReason(exception.reason());
        return Value();
    }
}

Value Decoder::topLevelResult(const Value& object, ErrorPtr* error) const
{
    if (!hasFailed())
        return object;
    setError(error, this->error());
    return Value();
}

bool Decoder::countElements(std::size_t count)
{
    if (count > m_limits.maximumElements - m_elements) {
        failWithReason(QStringLiteral("more than %1 elements").arg(m_limits.maximumElements));
        return false;
    }
    m_elements += count;
    return true;
}

} // namespace platform
