#pragma once

// The formatter a ZRTextFieldCell always holds: it wraps the formatter the
// cell's users set (or none) and puts the cell's line-break mode into every
// attributed string it makes, so that truncation works whatever the inner
// formatter is. Without an inner formatter a string value is shown as it
// is, any other value as its description, and text is read back as itself.
// Main thread, like the cell.

#include "Platform/Foundation/Formatter.h"

#include <QtGui/QColor>
#include <QtGui/QFont>

#include <memory>
#include <optional>

// How the lines of a paragraph are laid out: the cell's alignment values
// and line-break modes (platform::Cell's enumerations).
struct ZRParagraphStyle
{
    int alignment = 0;
    int lineBreakMode = 0;
    bool operator==(const ZRParagraphStyle&) const = default;
};

// The attributes of a text; an unset one means the drawing's default.
struct ZRTextAttributes
{
    std::optional<QFont> font;
    std::optional<QColor> color;
    std::optional<ZRParagraphStyle> paragraphStyle;
};

// A text with one set of attributes over its whole length.
struct ZRAttributedText
{
    QString text;
    ZRTextAttributes attributes;
};

// A formatter that makes attributed strings as well; a wrapper asks its
// inner formatter for one through this interface.
class ZRAttributedStringFormatting
{
public:
    virtual ~ZRAttributedStringFormatting() = default;
    // Null when this formatter has no attributed string for the value.
    virtual std::optional<ZRAttributedText> attributedStringForObjectValue(const platform::Value& value,
                                                                           const ZRTextAttributes& attributes) const = 0;
};

class ZRTextFieldCellFormatter : public platform::Formatter, public ZRAttributedStringFormatting
{
    PLATFORM_OBJECT(ZRTextFieldCellFormatter, platform::Formatter)

public:
    ZRTextFieldCellFormatter();
    ~ZRTextFieldCellFormatter() override;

    // A new wrapper with the same mode around the same inner formatter
    // (formatters here cannot be copied; a cell never changes its inner
    // formatter's settings, it replaces the formatter).
    std::shared_ptr<ZRTextFieldCellFormatter> copy() const;

    const std::shared_ptr<platform::Formatter>& formatter() const { return m_formatter; }
    void setFormatter(std::shared_ptr<platform::Formatter> formatter);
    int lineBreakMode() const { return m_lineBreakMode; }
    void setLineBreakMode(int mode) { m_lineBreakMode = mode; }

    QString stringForObjectValue(const platform::Value& value) const override;
    QString editingStringForObjectValue(const platform::Value& value) const override;
    bool getObjectValue(platform::Value* object, const QString& string, QString* errorDescription) const override;
    // Never null: the inner formatter's attributed string, or the string
    // for the value in `attributes`, with the wrapper's mode in its style.
    std::optional<ZRAttributedText> attributedStringForObjectValue(const platform::Value& value,
                                                                   const ZRTextAttributes& attributes) const override;

private:
    std::shared_ptr<platform::Formatter> m_formatter;
    int m_lineBreakMode = 0;
};
