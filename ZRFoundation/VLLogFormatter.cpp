#include "ZRFoundation/VLLogFormatter.h"

#include "Platform/Foundation/DateFormatter.h"

#include <atomic>
#include <memory>

namespace {

const QString TimeStampPattern = QStringLiteral("yyyy-MM-dd HH:mm:ss.SSS");

std::atomic<std::uint64_t> nextSerial{1};

// One date formatter per thread, for the last VLLogFormatter that thread used:
// the program has one, so the slot is almost never rebuilt.
struct ThreadDateFormatter {
    std::uint64_t serial = 0;
    std::unique_ptr<platform::DateFormatter> formatter;
};
thread_local ThreadDateFormatter threadDateFormatter;

} // namespace

VLLogFormatter::VLLogFormatter()
    : m_timeZone(platform::TimeZone::system())
    , m_serial(nextSerial.fetch_add(1, std::memory_order_relaxed))
{
}

VLLogFormatter::~VLLogFormatter() = default;

QString VLLogFormatter::timeStampForDate(platform::Date date) const
{
    ThreadDateFormatter& slot = threadDateFormatter;
    if (slot.serial != m_serial || !slot.formatter) {
        slot.formatter = std::make_unique<platform::DateFormatter>(TimeStampPattern, QStringLiteral("en_US_POSIX"),
                                                                   m_timeZone);
        slot.serial = m_serial;
    }
    return slot.formatter->stringFromDate(date);
}

std::optional<QString> VLLogFormatter::formatLine(const QString& format,
                                                  const std::vector<platform::FormatArgument>& arguments,
                                                  ZRLogLevel level) const
{
    // The time is taken first, so that it is when the message was logged.
    const platform::Date now = platform::Date::now();
    std::optional<QString> text = ZRBasicLogFormatter::formatLine(format, arguments, level);
    if (!text)
        return std::nullopt;
    return timeStampForDate(now) + u' ' + *text;
}
