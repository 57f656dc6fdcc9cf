#pragma once

// AUString: text. Made as 'utxt' (UTF-16 code units in host order, no
// byte-order mark); reads 'utxt' (an odd last byte ignored) and 'TEXT' (Mac
// OS Roman); any other type reads as a null string. The string is read on
// first use and kept.

#include "EventGlue/AUDescriptor.h"

#include <optional>

class AUString : public AUDescriptor
{
    PLATFORM_OBJECT_WITH_CLASS(AUString, AUDescriptor, AUDescriptorClass)
public:
    static std::shared_ptr<AUString> stringDescWithString(const QString& string);

    explicit AUString(const QString& string);
    // A zero-terminated Mac OS Roman string.
    explicit AUString(const char* cString);
    // `length` Mac OS Roman bytes.
    AUString(const char* cString, std::size_t length);
    explicit AUString(platform::AEDescriptor descriptor);

    const QString& stringValue() const;
    QString POSIXPathValue() const { return stringValue(); }

    platform::Value objectValue() const override;
    AUDescriptorPtr coerceToString() const override;
    // Equal to another AUString with an equal string.
    bool isEqual(const platform::Object& other) const override;
    std::size_t hash() const override;
    QString description() const override;
    QString dataDescription() const override;

private:
    mutable std::optional<QString> m_string;
};
