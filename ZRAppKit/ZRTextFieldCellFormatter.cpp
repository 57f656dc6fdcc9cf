#include "ZRAppKit/ZRTextFieldCellFormatter.h"

#include "Platform/Foundation/Class.h"

const platform::Class& ZRTextFieldCellFormatter::staticClass()
{
    static const platform::Class cls(
        platform::ClassBuilder<ZRTextFieldCellFormatter>(QStringLiteral("ZRTextFieldCellFormatter")).factory());
    return cls;
}
PLATFORM_REGISTER_CLASS(ZRTextFieldCellFormatter);

ZRTextFieldCellFormatter::ZRTextFieldCellFormatter() = default;
ZRTextFieldCellFormatter::~ZRTextFieldCellFormatter() = default;

std::shared_ptr<ZRTextFieldCellFormatter> ZRTextFieldCellFormatter::copy() const
{
    auto copy = std::make_shared<ZRTextFieldCellFormatter>();
    copy->m_formatter = m_formatter;
    copy->m_lineBreakMode = m_lineBreakMode;
    return copy;
}

void ZRTextFieldCellFormatter::setFormatter(std::shared_ptr<platform::Formatter> formatter)
{
    // A wrapper never wraps itself: that would recurse without end.
    if (formatter.get() == this)
        return;
    m_formatter = std::move(formatter);
}

QString ZRTextFieldCellFormatter::stringForObjectValue(const platform::Value& value) const
{
    if (m_formatter)
        return m_formatter->stringForObjectValue(value);
    if (value.isString())
        return value.string();
    // Nothing shows as empty text rather than "(null)".
    return value.isNull() || value.isNone() ? QString() : value.description();
}

QString ZRTextFieldCellFormatter::editingStringForObjectValue(const platform::Value& value) const
{
    return m_formatter ? m_formatter->editingStringForObjectValue(value) : stringForObjectValue(value);
}

bool ZRTextFieldCellFormatter::getObjectValue(platform::Value* object, const QString& string,
                                              QString* errorDescription) const
{
    if (m_formatter)
        return m_formatter->getObjectValue(object, string, errorDescription);
    if (object)
        *object = platform::Value(string);
    return true;
}

std::optional<ZRAttributedText> ZRTextFieldCellFormatter::attributedStringForObjectValue(
    const platform::Value& value, const ZRTextAttributes& attributes) const
{
    if (const auto* attributed = dynamic_cast<const ZRAttributedStringFormatting*>(m_formatter.get())) {
        if (std::optional<ZRAttributedText> inner = attributed->attributedStringForObjectValue(value, attributes)) {
            ZRParagraphStyle style = inner->attributes.paragraphStyle.value_or(ZRParagraphStyle());
            style.lineBreakMode = m_lineBreakMode;
            inner->attributes.paragraphStyle = style;
            return inner;
        }
    }
    ZRAttributedText result{stringForObjectValue(value), attributes};
    ZRParagraphStyle style = attributes.paragraphStyle.value_or(ZRParagraphStyle());
    style.lineBreakMode = m_lineBreakMode;
    result.attributes.paragraphStyle = style;
    return result;
}
