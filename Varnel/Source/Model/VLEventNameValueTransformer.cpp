#include "Varnel/Source/Model/VLEventNameValueTransformer.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Format.h"
#include "Varnel/Source/Model/VLEventDateFormatter.h"

#include <QtCore/QRegularExpression>

const ZRValueTransformerClass& VLEventNameValueTransformer::staticClass()
{
    static const ZRValueTransformerClassWithComponents<VLEventNameValueTransformer> cls(
        platform::ClassBuilder<VLEventNameValueTransformer>(QStringLiteral("VLEventNameValueTransformer")).factory());
    return cls;
}
PLATFORM_REGISTER_CLASS(VLEventNameValueTransformer);

std::shared_ptr<VLEventNameValueTransformer> VLEventNameValueTransformer::zr_valueTransformerWithComponents(
    const QStringList& components)
{
    if (components.size() != 1) {
        platform::Exception::raise(
            platform::Exception::InternalInconsistency,
            platform::format(QStringLiteral("Tried to create event name transformer with %ld components"),
                             static_cast<long>(components.size())));
    }
    auto transformer = std::make_shared<VLEventNameValueTransformer>();
    transformer->setDateTransformer(VLDateValueTransformer::zr_valueTransformerWithComponents(components));
    return transformer;
}

platform::Value VLEventNameValueTransformer::transformedValue(const platform::Value& value) const
{
    static const QRegularExpression rollName(QStringLiteral("^Roll [0-9]+$"));
    if (!value.isString())
        return platform::Value();
    // Exactly three tab-separated parts: type, name, date.
    const QString& text = value.string();
    const qsizetype firstTab = text.indexOf(u'\t');
    const qsizetype secondTab = firstTab < 0 ? -1 : text.indexOf(u'\t', firstTab + 1);
    if (secondTab < 0 || text.indexOf(u'\t', secondTab + 1) >= 0)
        return platform::Value();
    const QStringView whole(text);
    const int type = whole.first(firstTab).trimmed().toInt();
    const QStringView name = whole.sliced(firstTab + 1, secondTab - firstTab - 1);
    if (!name.isEmpty() && !((type == 7 || type == 8) && rollName.match(name).hasMatch()))
        return platform::Value(name.toString());
    if (!m_dateTransformer)
        return platform::Value();
    // Formatted dates stay text; the other types read the date as a number.
    const QStringView dateText = whole.sliced(secondTab + 1);
    const platform::Value stored = m_dateTransformer->dateTransformerType() == VLDateValueTransformer::Formatter
                                       ? platform::Value(dateText.toString())
                                       : platform::Value(dateText.trimmed().toDouble());
    const platform::Value date = m_dateTransformer->transformedValue(stored);
    if (!date.isDate())
        return platform::Value();
    return platform::Value(vl_eventDateFormatter()->stringFromDate(date.toDate()));
}
