#include "Platform/Foundation/Encoder.h"

#include "Platform/Foundation/Class.h"
#include "Platform/Foundation/Color.h"
#include "Platform/Foundation/Decoder.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Object.h"

namespace platform {

Encoder::Encoder()
{
    setClassName(QStringLiteral("NSColor"), Color::staticClass());
}

Encoder::~Encoder() = default;

void Encoder::encodeObject(const Value&, const QString& key)
{
    failWithReason(QStringLiteral("a typed stream cannot hold a value for key %1").arg(key));
}

void Encoder::encodeBool(bool value, const QString& key)
{
    encodeObject(Value(value), key);
}

void Encoder::encodeInt32(std::int32_t value, const QString& key)
{
    encodeObject(Value(value), key);
}

void Encoder::encodeInt64(std::int64_t value, const QString& key)
{
    encodeObject(Value::integer(value), key);
}

void Encoder::encodeDouble(double value, const QString& key)
{
    encodeObject(Value(value), key);
}

void Encoder::encodeBytes(const QByteArray& bytes, const QString& key)
{
    encodeObject(Value(bytes), key);
}

void Encoder::setClassName(const QString& archivedName, const Class& cls)
{
    m_names.insert(&cls, archivedName);
}

QStringList Encoder::archivedClassNames(const Class& cls) const
{
    QStringList names;
    for (const Class* c = &cls; c; c = c->superclass()) {
        if (!c->superclass()) {
            names += QStringLiteral("NSObject");
            break;
        }
        names += m_names.value(c, c->name());
    }
    return names;
}

void Encoder::failWithReason(const QString& reason)
{
    if (m_failureReason.isNull())
        m_failureReason = reason.isNull() ? QStringLiteral("") : reason;
}

ErrorPtr Encoder::error() const
{
    if (!hasFailed())
        return nullptr;
    ValueDictionary info;
    info[LocalizedDescriptionKey] =
        QStringLiteral("The data couldn\u2019t be written because it isn\u2019t in the correct format (%1).")
            .arg(m_failureReason);
    info[LocalizedFailureReasonErrorKey] = m_failureReason;
    return Error::create(CocoaErrorDomain, CoderError::InvalidValue, std::move(info));
}

void Encoder::encodeContents(const Object& object)
{
    const Class& cls = object.objectClass();
    if (!cls.supportsCoding()) {
        failWithReason(QStringLiteral("objects of class %1 cannot be encoded").arg(object.className()));
        return;
    }
    try {
        cls.encodeWithCoder(object, *this);
    } catch (const Exception& exception) {
        failWithReason(exception.reason());
    }
}

} // namespace platform
