#pragma once

// Formats a value with a fixed format string ("%@ photos"), for interface
// bindings. One way only.

#include "ZRFoundation/ZRValueTransformerAdditions.h"

#include <QtCore/QStringList>

#include <memory>

class ZRStringFormatValueTransformer : public platform::ValueTransformer
{
    PLATFORM_OBJECT_WITH_CLASS(ZRStringFormatValueTransformer, platform::ValueTransformer, ZRValueTransformerClass)

public:
    // The transformer for the name components of a "ZRStringFormat" transformer
    // name: the first component is the format, further ones are ignored. No
    // component at all is a programming error.
    static std::shared_ptr<ZRStringFormatValueTransformer> zr_valueTransformerWithComponents(
        const QStringList& components);

    const QString& formatString() const { return m_formatString; }
    void setFormatString(const QString& formatString) { m_formatString = formatString; }

    // The format with the value as its only argument.
    platform::Value transformedValue(const platform::Value& value) const override;

private:
    QString m_formatString;
};
