#include "Varnel/Source/Model/VLDateFormatterAdditions.h"

#include "Platform/Foundation/Format.h"

#include <QtCore/QHash>

namespace vldateformatteradditions {

// The thread's "VLDateFormatters" table; entries are never removed.
QHash<QString, std::shared_ptr<platform::DateFormatter>>& threadFormatters()
{
    thread_local QHash<QString, std::shared_ptr<platform::DateFormatter>> formatters;
    return formatters;
}

} // namespace vldateformatteradditions

std::shared_ptr<platform::DateFormatter> vl_dateFormatterForKey(const QString& key,
                                                                const VLDateFormatterCreationBlock& creationBlock)
{
    auto& formatters = vldateformatteradditions::threadFormatters();
    const auto found = formatters.constFind(key);
    if (found != formatters.constEnd())
        return found.value();
    auto formatter = creationBlock ? creationBlock() : nullptr;
    if (formatter)
        formatters.insert(key, formatter);
    return formatter;
}

std::shared_ptr<platform::DateFormatter> vl_dateFormatterForFormatString(const QString& format)
{
    return vl_dateFormatterForKey(format, [&format] {
        return std::make_shared<platform::DateFormatter>(format, QStringLiteral("en_US_POSIX"),
                                                         platform::TimeZone::gmt());
    });
}

std::shared_ptr<platform::DateFormatter> vl_dateFormatterForDateStyle(platform::DateFormatter::Style dateStyle,
                                                                      platform::DateFormatter::Style timeStyle,
                                                                      const QString& timeZoneName)
{
    const QString key = platform::format(QStringLiteral("%ld|%ld|%@"), static_cast<long>(dateStyle),
                                         static_cast<long>(timeStyle), timeZoneName);
    return vl_dateFormatterForKey(key, [&] {
        auto formatter = std::make_shared<platform::DateFormatter>();
        formatter->setDateStyle(dateStyle);
        formatter->setTimeStyle(timeStyle);
        const auto zone = timeZoneName.isNull() ? std::nullopt : platform::TimeZone::named(timeZoneName);
        formatter->setTimeZone(zone.value_or(platform::TimeZone::system()));
        return formatter;
    });
}

QString vl_stringFromDate(platform::Date date, const QString& format)
{
    return vl_dateFormatterForFormatString(format)->stringFromDate(date);
}

std::optional<platform::Date> vl_dateFromString(const QString& string, const QString& format)
{
    return vl_dateFormatterForFormatString(format)->dateFromString(string);
}
