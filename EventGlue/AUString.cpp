#include "EventGlue/AUString.h"

#include "Platform/AppleEvents/MacRoman.h"

#include <cstring>

const AUDescriptorClass& AUString::staticClass()
{
    static const AUDescriptorClassFor<AUString> cls(platform::ClassBuilder<AUString>(QStringLiteral("AUString")));
    return cls;
}

std::shared_ptr<AUString> AUString::stringDescWithString(const QString& string)
{
    return std::make_shared<AUString>(string);
}

AUString::AUString(const QString& string)
    : AUDescriptor(platform::aetype::UnicodeText, string.constData(), std::size_t(string.size()) * 2),
      m_string(string)
{
}

AUString::AUString(const char* cString) : AUString(cString, cString ? std::strlen(cString) : 0) {}

AUString::AUString(const char* cString, std::size_t length)
    : AUString(platform::decodeMacRoman(QByteArrayView(cString, qsizetype(cString ? length : 0))))
{
}

AUString::AUString(platform::AEDescriptor descriptor) : AUDescriptor(std::move(descriptor)) {}

const QString& AUString::stringValue() const
{
    if (!m_string) {
        const QByteArrayView bytes = m_descriptor.dataView();
        if (descriptorType() == platform::aetype::UnicodeText) {
            QString text(bytes.size() / 2, Qt::Uninitialized);
            if (!text.isEmpty())
                std::memcpy(text.data(), bytes.data(), std::size_t(text.size()) * 2);
            m_string = text;
        } else if (descriptorType() == platform::aetype::Text) {
            m_string = platform::decodeMacRoman(bytes);
        } else {
            m_string = QString();
        }
    }
    return *m_string;
}

platform::Value AUString::objectValue() const
{
    const QString& string = stringValue();
    return string.isNull() ? platform::Value() : platform::Value(string);
}

AUDescriptorPtr AUString::coerceToString() const
{
    return self();
}

bool AUString::isEqual(const platform::Object& other) const
{
    if (const auto* string = dynamic_cast<const AUString*>(&other))
        return stringValue() == string->stringValue();
    return AUDescriptor::isEqual(other);
}

std::size_t AUString::hash() const
{
    return qHash(stringValue());
}

QString AUString::description() const
{
    return stringValue();
}

QString AUString::dataDescription() const
{
    return QLatin1Char('"') + stringValue() + QLatin1Char('"');
}
