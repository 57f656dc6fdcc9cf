#pragma once

// The application's line formatter: every line begins with the local time as
// "yyyy-MM-dd HH:mm:ss.SSS" and one blank, followed by the basic formatter's
// text ("2010-05-01 14:03:07.250 Copying IMG_0001.JPG").
//
// "Local" is the system time zone (platform::TimeZone::system()) when the
// formatter is made; digits are always ASCII, whatever the locale. The
// program shares one instance among all its loggers.
//
// Any thread: each thread formats with a date formatter of its own.

#include "ZRFoundation/ZRBasicLogFormatter.h"

#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/TimeZone.h"

#include <cstdint>

class VLLogFormatter : public ZRBasicLogFormatter
{
public:
    VLLogFormatter();
    ~VLLogFormatter() override;

    const platform::TimeZone& timeZone() const { return m_timeZone; }

    // The time stamp that begins a line written at the date.
    QString timeStampForDate(platform::Date date) const;

    std::optional<QString> formatLine(const QString& format, const std::vector<platform::FormatArgument>& arguments,
                                      ZRLogLevel level) const override;

private:
    const platform::TimeZone m_timeZone;
    // Tells this formatter's per-thread date formatters from those of an
    // earlier formatter that lived at the same address.
    const std::uint64_t m_serial;
};
