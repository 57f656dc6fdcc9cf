#pragma once

// A time zone of the tz database ("America/New_York", "Europe/Berlin", "GMT",
// "UTC"), backed by ICU: offsets from GMT, daylight-saving time and its
// transitions at any date.
//
// TimeZone::system() is the one source of "local" for the program: the zone
// that TZ names (":Europe/Berlin", "UTC", a path below a zoneinfo folder), else
// the one /etc/localtime names, else GMT. It is read once and kept until
// resetSystemTimeZone(). Tests replace it in-process with setSystemOverride()
// (or a ScopedSystemOverride) instead of changing TZ.
//
// A TimeZone is a small immutable value: copies share one ICU zone. Any thread
// may use any TimeZone, and the system zone and its override are guarded.

#include "Platform/Foundation/Date.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <memory>
#include <optional>

namespace platform {

struct TimeZoneAccess;

class TimeZone
{
public:
    // GMT.
    TimeZone();

    // The zone of that name, or nullopt for a name the tz database (and ICU's
    // custom "GMT+05:00" form) does not know.
    static std::optional<TimeZone> named(const QString& name);
    static TimeZone gmt();
    // The canonical location zones of the tz database ("Africa/Abidjan" ...
    // "Pacific/Wallis"), sorted; the same list on every call.
    static const QStringList& knownNames();

    // The system zone, or the override while one is set.
    static TimeZone system();
    // "Local" is the system zone: there is no separate default zone.
    static TimeZone local() { return system(); }

    static void setSystemOverride(const TimeZone& zone);
    static void resetSystemOverride();
    static std::optional<TimeZone> systemOverride();
    // Forgets the detected system zone, so that the next system() reads TZ and
    // /etc/localtime again.
    static void resetSystemTimeZone();

    // Sets the override for its lifetime and restores the previous one after.
    class ScopedSystemOverride;

    QString name() const;

    // Offset of local time from GMT at the date, in seconds (daylight saving
    // time included); without a date, now.
    int secondsFromGMT(Date date) const;
    int secondsFromGMT() const;
    bool isDaylightSavingTime(Date date) const;
    bool isDaylightSavingTime() const;
    // Seconds that daylight-saving time adds at the date (0 outside it).
    double daylightSavingTimeOffset(Date date) const;
    // The first instant strictly after `after` at which the offset from GMT or
    // the daylight-saving state changes; nullopt for a zone without any.
    std::optional<Date> nextDaylightSavingTimeTransition(Date after) const;
    // The short name at the date in English ("EST", "EDT", "GMT", "GMT+1").
    QString abbreviation(Date date) const;
    QString abbreviation() const;

    // "America/New_York (EDT) offset -14400 (Daylight)", at now.
    QString description() const;

    // Zones are equal when they have the same name.
    bool operator==(const TimeZone& other) const;
    bool operator!=(const TimeZone& other) const { return !(*this == other); }

private:
    struct Data;
    explicit TimeZone(std::shared_ptr<const Data> data);

    std::shared_ptr<const Data> d;

    friend struct TimeZoneAccess;
};

class TimeZone::ScopedSystemOverride
{
public:
    explicit ScopedSystemOverride(const TimeZone& zone);
    ~ScopedSystemOverride();
    ScopedSystemOverride(const ScopedSystemOverride&) = delete;
    ScopedSystemOverride& operator=(const ScopedSystemOverride&) = delete;

private:
    std::optional<TimeZone> m_previous;
};

} // namespace platform
