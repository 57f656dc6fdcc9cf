#pragma once

// A point in time: seconds since 2001-01-01 00:00:00 GMT (the reference date),
// fractions kept. QDateTime conversions are for display and file times only.

#include <QtCore/QString>

#include <cstddef>

class QDateTime;

namespace platform {

class Date
{
public:
    // Seconds between 1970-01-01 and 2001-01-01 (GMT).
    static constexpr double TimeIntervalSince1970 = 978307200.0;

    constexpr Date() = default;
    constexpr explicit Date(double secondsSinceReferenceDate) : m_seconds(secondsSinceReferenceDate) {}

    static Date now();
    static Date fromTimeIntervalSince1970(double seconds) { return Date(seconds - TimeIntervalSince1970); }
    static Date fromQDateTime(const QDateTime& dateTime);
    static constexpr Date distantPast() { return Date(-63114076800.0); }   // 0001-01-01
    static constexpr Date distantFuture() { return Date(63113904000.0); }  // 4001-01-01

    constexpr double timeIntervalSinceReferenceDate() const { return m_seconds; }
    constexpr double timeIntervalSince1970() const { return m_seconds + TimeIntervalSince1970; }
    constexpr double timeIntervalSinceDate(Date other) const { return m_seconds - other.m_seconds; }
    constexpr Date addingTimeInterval(double seconds) const { return Date(m_seconds + seconds); }

    // In UTC, with milliseconds (QDateTime keeps no finer fractions).
    QDateTime toQDateTime() const;

    // "2001-01-01 00:00:00 +0000", as the platform describes dates.
    QString description() const;

    constexpr auto operator<=>(const Date&) const = default;

private:
    double m_seconds = 0.0;
};

std::size_t qHash(Date date, std::size_t seed = 0);

} // namespace platform
