#pragma once

// The photo application's stored dates to dates and back, made from names of
// the kind "VLDate" (zr_valueTransformerWithDynamicName):
//
//     VLDate-days2000[-local]              days since 2000 (VLDateAdditions.h)
//     VLDate-seconds2001[-local]           whole seconds since 2001-01-01 GMT
//     VLDate-formatter-<format>[-<seconds>] text in a GMT date pattern
//
// "zeroToNull" may stand anywhere after the type; it makes a stored 0 of
// seconds2001 read as no date. "local" sets the offset to the system zone's
// offset from GMT when the transformer is made (and keeps it, even when
// daylight-saving time begins or ends later); a formatter's number is the
// offset in seconds. The offset is added to every date read and subtracted
// from every date written, so writing back a date that was read gives the
// stored value again, except where reading drops information: seconds2001
// drops fractions of a second, and the formatter reads the text only up to
// its first blank.
//
// Registered transformers are shared by every thread: set the properties only
// while making one.

#include "ZRFoundation/ZRValueTransformerAdditions.h"

#include "Platform/Foundation/TimeZone.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <cstdint>
#include <memory>
#include <optional>

class VLDateValueTransformer : public platform::ValueTransformer
{
    PLATFORM_OBJECT_WITH_CLASS(VLDateValueTransformer, platform::ValueTransformer, ZRValueTransformerClass)

public:
    enum DateTransformerType : std::int32_t {
        Days2000 = 0,
        Seconds2001 = 1,
        Formatter = 2,
    };

    VLDateValueTransformer() = default;
    explicit VLDateValueTransformer(std::int32_t dateTransformerType);

    // From the components after the kind; a first component other than
    // "days2000", "seconds2001" or "formatter" (or none) is an
    // internal-inconsistency exception.
    static std::shared_ptr<VLDateValueTransformer> zr_valueTransformerWithComponents(const QStringList& components);

    // "<VLDateValueTransformer: 0x…>: {type = 1, dateFormatString = (null), offset = 0.000000}".
    QString description() const override;

    // Types 0 and 1 take a number or no value, type 2 a string or no value;
    // another value is an internal-inconsistency exception. No date for text
    // that does not parse, and for 0 of seconds2001 with zeroToNull.
    platform::Value transformedValue(const platform::Value& value) const override;
    bool allowsReverseTransformation() const override { return true; }
    // A date to a double (types 0 and 1) or text (type 2); anything but a
    // date is an internal-inconsistency exception.
    platform::Value reverseTransformedValue(const platform::Value& value) const override;

    const QString& dateFormatString() const { return m_dateFormatString; }
    void setDateFormatString(const QString& format) { m_dateFormatString = format; }
    std::int32_t dateTransformerType() const { return m_dateTransformerType; }
    void setDateTransformerType(std::int32_t type) { m_dateTransformerType = type; }
    bool zeroToNull() const { return m_zeroToNull; }
    void setZeroToNull(bool zeroToNull) { m_zeroToNull = zeroToNull; }
    // Seconds.
    double dateOffset() const { return m_dateOffset; }
    void setDateOffset(double offset) { m_dateOffset = offset; }
    // days2000: the zone whose daylight-saving time the stored days count;
    // the system zone when none is set.
    const std::optional<platform::TimeZone>& timeZone() const { return m_timeZone; }
    void setTimeZone(std::optional<platform::TimeZone> zone) { m_timeZone = std::move(zone); }

private:
    [[noreturn]] void raiseUnknownType() const;

    QString m_dateFormatString;
    std::int32_t m_dateTransformerType = Days2000;
    bool m_zeroToNull = false;
    double m_dateOffset = 0.0;
    std::optional<platform::TimeZone> m_timeZone;
};
