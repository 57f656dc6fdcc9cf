#include "ZRAppKit/ZRTextBlockAdditions.h"

#include "Platform/Foundation/Object.h"

#include <QtGui/QBrush>
#include <QtGui/QColor>
#include <QtGui/QTextFrame>
#include <QtGui/QTextFrameFormat>
#include <QtGui/QTextLength>
#include <QtGui/QTextTable>
#include <QtGui/QTextTableCell>
#include <QtGui/QTextTableFormat>

#include <array>

namespace {

using platform::Value;
using platform::ValueDictionary;

// The platform's value types of block dimensions and widths.
constexpr int absoluteValueType = 0;
constexpr int percentageValueType = 1;

const std::array<QString, 4> textBlockEdgeNames = {QStringLiteral("minX"), QStringLiteral("minY"),
                                                   QStringLiteral("maxX"), QStringLiteral("maxY")};

Value textBlockMeasure(double value, int type)
{
    return Value(ValueDictionary{{QStringLiteral("value"), Value(static_cast<float>(value))},
                                 {QStringLiteral("type"), Value(type)}});
}

Value textBlockColor(const QBrush& brush)
{
    return Value(brush.color().name(QColor::HexArgb).toUpper());
}

QString textBlockWidthKey(const QString& layer, int edge)
{
    return QStringLiteral("{%1, %2}").arg(layer, textBlockEdgeNames[static_cast<std::size_t>(edge)]);
}

// Adds a length to the dimensions and, for the width, the content width.
void addTextBlockLength(ValueDictionary& dictionary, ValueDictionary& dimensions, const QString& name,
                        const QTextLength& length)
{
    if (length.type() == QTextLength::VariableLength)
        return;
    const int type = length.type() == QTextLength::PercentageLength ? percentageValueType : absoluteValueType;
    dimensions[name] = textBlockMeasure(length.rawValue(), type);
    if (name == QLatin1String("width")) {
        dictionary[QStringLiteral("contentWidth")] = Value(static_cast<float>(length.rawValue()));
        dictionary[QStringLiteral("contentWidthValueType")] = Value(type);
    }
}

// The convention of ZRObject's descriptions, for values that are not objects.
QString describeTextBlock(const QString& shortDescription, const ValueDictionary& dictionary, const QLocale* locale,
                          unsigned indent)
{
    if (indent > 2)
        return shortDescription;
    QString text = Value(dictionary).description(indent, locale);
    text.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
    return text;
}

} // namespace

QString zr_shortDescription(const QTextFrame& frame)
{
    return QStringLiteral("<%1: %2>")
        .arg(QString::fromLatin1(frame.metaObject()->className()), platform::addressString(&frame));
}

QString zr_shortDescription(const QTextTableCell& cell)
{
    const QTextTable* table = cell.isValid() ? cell.firstCursorPosition().currentTable() : nullptr;
    return QStringLiteral("<QTextTableCell: %1 (%2, %3)>")
        .arg(platform::addressString(table))
        .arg(cell.row())
        .arg(cell.column());
}

ValueDictionary zr_debugDictionary(const QTextFrame& frame)
{
    const QTextFrameFormat format = frame.frameFormat();
    ValueDictionary dictionary{{QStringLiteral("__self__"), Value(zr_shortDescription(frame))}};
    if (format.hasProperty(QTextFormat::BackgroundBrush))
        dictionary[QStringLiteral("backgroundColor")] = textBlockColor(format.background());

    ValueDictionary dimensions;
    if (format.hasProperty(QTextFormat::FrameWidth))
        addTextBlockLength(dictionary, dimensions, QStringLiteral("width"), format.width());
    if (format.hasProperty(QTextFormat::FrameHeight))
        addTextBlockLength(dictionary, dimensions, QStringLiteral("height"), format.height());
    dictionary[QStringLiteral("dimensions")] = Value(std::move(dimensions));

    ValueDictionary widths;
    const std::array<double, 4> margins = {format.leftMargin(), format.topMargin(), format.rightMargin(),
                                           format.bottomMargin()};
    for (int edge = 0; edge < 4; ++edge) {
        widths[textBlockWidthKey(QStringLiteral("padding"), edge)] = textBlockMeasure(format.padding(), absoluteValueType);
        widths[textBlockWidthKey(QStringLiteral("border"), edge)] = textBlockMeasure(format.border(), absoluteValueType);
        widths[textBlockWidthKey(QStringLiteral("margin"), edge)] =
            textBlockMeasure(margins[static_cast<std::size_t>(edge)], absoluteValueType);
    }
    dictionary[QStringLiteral("widths")] = Value(std::move(widths));

    ValueDictionary borderColors;
    if (format.hasProperty(QTextFormat::FrameBorderBrush))
        for (const QString& edge : textBlockEdgeNames)
            borderColors[edge] = textBlockColor(format.borderBrush());
    dictionary[QStringLiteral("borderColors")] = Value(std::move(borderColors));
    return dictionary;
}

ValueDictionary zr_debugDictionary(const QTextTableCell& cell)
{
    const QTextTableCellFormat format = cell.format().toTableCellFormat();
    ValueDictionary dictionary{{QStringLiteral("__self__"), Value(zr_shortDescription(cell))}};
    if (format.hasProperty(QTextFormat::BackgroundBrush))
        dictionary[QStringLiteral("backgroundColor")] = textBlockColor(format.background());

    int alignment = 0;
    switch (format.verticalAlignment()) {
    case QTextCharFormat::AlignMiddle: alignment = 1; break;
    case QTextCharFormat::AlignBottom: alignment = 2; break;
    case QTextCharFormat::AlignBaseline: alignment = 3; break;
    default: alignment = 0; break;
    }
    dictionary[QStringLiteral("verticalAlignment")] = Value(alignment);

    // A cell's width is its column's constraint in the table.
    ValueDictionary dimensions;
    const QTextTable* table = cell.isValid() ? cell.firstCursorPosition().currentTable() : nullptr;
    if (table) {
        const QList<QTextLength> constraints = table->format().columnWidthConstraints();
        if (cell.column() >= 0 && cell.column() < constraints.size())
            addTextBlockLength(dictionary, dimensions, QStringLiteral("width"), constraints[cell.column()]);
    }
    dictionary[QStringLiteral("dimensions")] = Value(std::move(dimensions));

    ValueDictionary widths;
    const std::array<double, 4> paddings = {format.leftPadding(), format.topPadding(), format.rightPadding(),
                                            format.bottomPadding()};
    const std::array<double, 4> borders = {format.leftBorder(), format.topBorder(), format.rightBorder(),
                                           format.bottomBorder()};
    for (int edge = 0; edge < 4; ++edge) {
        widths[textBlockWidthKey(QStringLiteral("padding"), edge)] =
            textBlockMeasure(paddings[static_cast<std::size_t>(edge)], absoluteValueType);
        widths[textBlockWidthKey(QStringLiteral("border"), edge)] =
            textBlockMeasure(borders[static_cast<std::size_t>(edge)], absoluteValueType);
    }
    dictionary[QStringLiteral("widths")] = Value(std::move(widths));

    ValueDictionary borderColors;
    const std::array<std::pair<QTextFormat::Property, QBrush>, 4> brushes = {{
        {QTextFormat::TableCellLeftBorderBrush, format.leftBorderBrush()},
        {QTextFormat::TableCellTopBorderBrush, format.topBorderBrush()},
        {QTextFormat::TableCellRightBorderBrush, format.rightBorderBrush()},
        {QTextFormat::TableCellBottomBorderBrush, format.bottomBorderBrush()},
    }};
    for (int edge = 0; edge < 4; ++edge)
        if (format.hasProperty(brushes[static_cast<std::size_t>(edge)].first))
            borderColors[textBlockEdgeNames[static_cast<std::size_t>(edge)]] =
                textBlockColor(brushes[static_cast<std::size_t>(edge)].second);
    dictionary[QStringLiteral("borderColors")] = Value(std::move(borderColors));

    dictionary[QStringLiteral("startingRow")] = Value(cell.row());
    dictionary[QStringLiteral("rowSpan")] = Value(cell.rowSpan());
    dictionary[QStringLiteral("startingColumn")] = Value(cell.column());
    dictionary[QStringLiteral("columnSpan")] = Value(cell.columnSpan());
    return dictionary;
}

QString zr_descriptionWithLocale(const QTextFrame& frame, const QLocale* locale, unsigned indent)
{
    if (indent > 2)
        return zr_shortDescription(frame);
    return describeTextBlock(zr_shortDescription(frame), zr_debugDictionary(frame), locale, indent);
}

QString zr_descriptionWithLocale(const QTextTableCell& cell, const QLocale* locale, unsigned indent)
{
    if (indent > 2)
        return zr_shortDescription(cell);
    return describeTextBlock(zr_shortDescription(cell), zr_debugDictionary(cell), locale, indent);
}
