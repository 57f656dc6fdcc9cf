#include "Varnel/Source/Model/VLDateValueTransformer.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Format.h"
#include "Platform/Foundation/TimeZone.h"
#include "Varnel/Source/Model/VLDateAdditions.h"
#include "Varnel/Source/Model/VLDateFormatterAdditions.h"

#include <cmath>

const ZRValueTransformerClass& VLDateValueTransformer::staticClass()
{
    static const ZRValueTransformerClassWithComponents<VLDateValueTransformer> cls(
        platform::ClassBuilder<VLDateValueTransformer>(QStringLiteral("VLDateValueTransformer")).factory());
    return cls;
}
PLATFORM_REGISTER_CLASS(VLDateValueTransformer);

VLDateValueTransformer::VLDateValueTransformer(std::int32_t dateTransformerType)
    : m_dateTransformerType(dateTransformerType)
{
}

std::shared_ptr<VLDateValueTransformer> VLDateValueTransformer::zr_valueTransformerWithComponents(
    const QStringList& components)
{
    const QString typeName = components.value(0);
    std::int32_t type = Days2000;
    if (typeName == QLatin1String("days2000")) {
        type = Days2000;
    } else if (typeName == QLatin1String("seconds2001")) {
        type = Seconds2001;
    } else if (typeName == QLatin1String("formatter")) {
        type = Formatter;
    } else {
        platform::Exception::raise(
            platform::Exception::InternalInconsistency,
            platform::format(QStringLiteral("Tried to create VLDateValueTransformer with unknown type name %@"),
                             components.isEmpty() ? platform::Value() : platform::Value(typeName)));
    }

    auto transformer = std::make_shared<VLDateValueTransformer>(type);
    QString extra;
    double pendingOffset = 0.0;
    for (qsizetype i = 1; i < components.size(); ++i) {
        const QString& component = components.at(i);
        if (component == QLatin1String("zeroToNull"))
            transformer->setZeroToNull(true);
        else if (extra.isNull())
            extra = component;
        else
            pendingOffset = component.toDouble();
    }
    const qsizetype count = components.size();
    if (type == Formatter) {
        if (count > 1)
            transformer->setDateFormatString(extra);
        if (count > 2)
            transformer->setDateOffset(pendingOffset);
    } else if (count > 1 && extra == QLatin1String("local")) {
        transformer->setDateOffset(platform::TimeZone::system().secondsFromGMT(platform::Date::now()));
    }
    return transformer;
}

QString VLDateValueTransformer::description() const
{
    return platform::format(QStringLiteral("%@: {type = %d, dateFormatString = %@, offset = %f}"), shortDescription(),
                            m_dateTransformerType,
                            m_dateFormatString.isNull() ? platform::Value() : platform::Value(m_dateFormatString),
                            m_dateOffset);
}

void VLDateValueTransformer::raiseUnknownType() const
{
    platform::Exception::raise(
        platform::Exception::InternalInconsistency,
        platform::format(QStringLiteral("Date value transformer created with unknown type %d"), m_dateTransformerType));
}

platform::Value VLDateValueTransformer::transformedValue(const platform::Value& value) const
{
    const bool none = value.isNone() || value.isNull();
    switch (m_dateTransformerType) {
    case Days2000: {
        PLATFORM_ASSERT(none || value.isNumber());
        // No value is no date, not the first day of the epoch.
        if (none)
            return platform::Value();
        const double days = value.toDouble();
        const platform::Date date =
            m_timeZone ? dateWithIPhotoDateValue(days, *m_timeZone) : dateWithIPhotoDateValue(days);
        return platform::Value(date.addingTimeInterval(m_dateOffset));
    }
    case Seconds2001: {
        PLATFORM_ASSERT(none || value.isNumber());
        if (none)
            return platform::Value();
        const double seconds = value.toDouble();
        if (seconds == 0.0 && m_zeroToNull)
            return platform::Value();
        return platform::Value(platform::Date(std::floor(seconds)).addingTimeInterval(m_dateOffset));
    }
    case Formatter: {
        PLATFORM_ASSERT(none || value.isString());
        if (none)
            return platform::Value();
        const QString& text = value.string();
        const qsizetype blank = text.indexOf(QLatin1Char(' '));
        const auto date = vl_dateFromString(blank < 0 ? text : text.left(blank), m_dateFormatString);
        if (!date)
            return platform::Value();
        return platform::Value(date->addingTimeInterval(m_dateOffset));
    }
    default:
        raiseUnknownType();
    }
}

platform::Value VLDateValueTransformer::reverseTransformedValue(const platform::Value& value) const
{
    PLATFORM_ASSERT(value.isDate());
    // The offset that reading added comes off again, so a date read and
    // written back keeps its stored value.
    const platform::Date date = value.toDate().addingTimeInterval(-m_dateOffset);
    switch (m_dateTransformerType) {
    case Days2000:
        return platform::Value(m_timeZone ? iPhotoDateValue(date, *m_timeZone) : iPhotoDateValue(date));
    case Seconds2001:
        return platform::Value(date.timeIntervalSinceReferenceDate());
    case Formatter:
        return platform::Value(vl_stringFromDate(date, m_dateFormatString));
    default:
        raiseUnknownType();
    }
}
