#include "Platform/Foundation/TimeZone.h"

#include "Platform/Foundation/IcuSupport_p.h"
#include "Platform/Foundation/Logging.h"

#include <QtCore/QtGlobal>

#include <unicode/basictz.h>
#include <unicode/strenum.h>
#include <unicode/timezone.h>
#include <unicode/tzfmt.h>
#include <unicode/tzrule.h>
#include <unicode/tztrans.h>
#include <unicode/ucal.h>

#include <mutex>

namespace platform {

// Copies of a TimeZone share one ICU zone. ICU 72 zones are not safe to query
// from several threads at once (transition look-ups build rules lazily without
// a lock), so every query takes the zone's mutex.
struct TimeZone::Data
{
    std::unique_ptr<icu::TimeZone> zone;
    const icu::BasicTimeZone* basic = nullptr; // the same zone where it knows its transitions
    QString name;
    mutable std::mutex mutex;
};

struct TimeZoneAccess
{
    static std::unique_ptr<icu::TimeZone> clone(const TimeZone& zone)
    {
        std::lock_guard lock(zone.d->mutex);
        return std::unique_ptr<icu::TimeZone>(zone.d->zone->clone());
    }
};

std::unique_ptr<icu::TimeZone> icusupport::cloneIcuTimeZone(const TimeZone& zone)
{
    return TimeZoneAccess::clone(zone);
}

namespace {

struct SystemZoneState
{
    std::mutex mutex;
    std::optional<TimeZone> override;
    std::optional<TimeZone> detected;
};

SystemZoneState& systemZoneState()
{
    static SystemZoneState state;
    return state;
}

// The zone TZ names, in the forms the C library reads: "Europe/Berlin",
// ":Europe/Berlin", a path below a zoneinfo folder; empty is UTC.
std::optional<TimeZone> zoneFromEnvironment()
{
    if (!qEnvironmentVariableIsSet("TZ"))
        return std::nullopt;
    QString name = qEnvironmentVariable("TZ");
    if (name.isEmpty())
        return TimeZone::named(QStringLiteral("UTC"));
    if (name.startsWith(QLatin1Char(':')))
        name.remove(0, 1);
    const QLatin1String zoneinfo("zoneinfo/");
    const qsizetype at = name.indexOf(zoneinfo);
    if (at >= 0)
        name = name.mid(at + zoneinfo.size());
    return TimeZone::named(name);
}

TimeZone detectSystemZone()
{
    if (std::optional<TimeZone> zone = zoneFromEnvironment())
        return *zone;
    // ICU reads what TZ holds in other forms (POSIX rules) and /etc/localtime.
    std::unique_ptr<icu::TimeZone> host(icu::TimeZone::detectHostTimeZone());
    if (host) {
        icu::UnicodeString id;
        if (std::optional<TimeZone> zone = TimeZone::named(icusupport::toQString(host->getID(id))))
            return *zone;
    }
    qCWarning(lcFoundation) << "Cannot tell the system time zone; using GMT";
    return TimeZone::gmt();
}

} // namespace

TimeZone::TimeZone() : TimeZone(gmt())
{
}

TimeZone::TimeZone(std::shared_ptr<const Data> data) : d(std::move(data))
{
}

std::optional<TimeZone> TimeZone::named(const QString& name)
{
    if (name.isEmpty())
        return std::nullopt;
    // ICU answers an unknown name with a GMT zone called "Etc/Unknown".
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createTimeZone(icusupport::toUnicode(name)));
    icu::UnicodeString id;
    if (!zone || zone->getID(id) == icu::UnicodeString(UCAL_UNKNOWN_ZONE_ID))
        return std::nullopt;
    auto data = std::make_shared<Data>();
    data->name = icusupport::toQString(id);
    data->basic = dynamic_cast<const icu::BasicTimeZone*>(zone.get());
    data->zone = std::move(zone);
    return TimeZone(std::move(data));
}

const QStringList& TimeZone::knownNames()
{
    static const QStringList names = [] {
        QStringList list;
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::StringEnumeration> ids(
            icu::TimeZone::createTimeZoneIDEnumeration(UCAL_ZONE_TYPE_CANONICAL_LOCATION, nullptr, nullptr, status));
        if (U_FAILURE(status) || !ids)
            return list;
        while (const icu::UnicodeString* id = ids->snext(status)) {
            if (U_FAILURE(status))
                break;
            list << icusupport::toQString(*id);
        }
        list.sort();
        return list;
    }();
    return names;
}

TimeZone TimeZone::gmt()
{
    static const TimeZone zone = *named(QStringLiteral("GMT"));
    return zone;
}

TimeZone TimeZone::system()
{
    SystemZoneState& state = systemZoneState();
    std::lock_guard lock(state.mutex);
    if (state.override)
        return *state.override;
    if (!state.detected)
        state.detected = detectSystemZone();
    return *state.detected;
}

void TimeZone::setSystemOverride(const TimeZone& zone)
{
    SystemZoneState& state = systemZoneState();
    std::lock_guard lock(state.mutex);
    state.override = zone;
}

void TimeZone::resetSystemOverride()
{
    SystemZoneState& state = systemZoneState();
    std::lock_guard lock(state.mutex);
    state.override.reset();
}

std::optional<TimeZone> TimeZone::systemOverride()
{
    SystemZoneState& state = systemZoneState();
    std::lock_guard lock(state.mutex);
    return state.override;
}

void TimeZone::resetSystemTimeZone()
{
    SystemZoneState& state = systemZoneState();
    std::lock_guard lock(state.mutex);
    state.detected.reset();
}

TimeZone::ScopedSystemOverride::ScopedSystemOverride(const TimeZone& zone) : m_previous(systemOverride())
{
    setSystemOverride(zone);
}

TimeZone::ScopedSystemOverride::~ScopedSystemOverride()
{
    if (m_previous)
        setSystemOverride(*m_previous);
    else
        resetSystemOverride();
}

QString TimeZone::name() const
{
    return d->name;
}

namespace {

struct Offsets
{
    int32_t raw = 0;
    int32_t daylight = 0;
};

Offsets offsetsAt(const icu::TimeZone& zone, std::mutex& mutex, Date date)
{
    Offsets offsets;
    UErrorCode status = U_ZERO_ERROR;
    std::lock_guard lock(mutex);
    zone.getOffset(icusupport::toUDate(date), false, offsets.raw, offsets.daylight, status);
    if (U_FAILURE(status))
        return {};
    return offsets;
}

} // namespace

int TimeZone::secondsFromGMT(Date date) const
{
    const Offsets offsets = offsetsAt(*d->zone, d->mutex, date);
    return (offsets.raw + offsets.daylight) / 1000;
}

int TimeZone::secondsFromGMT() const
{
    return secondsFromGMT(Date::now());
}

bool TimeZone::isDaylightSavingTime(Date date) const
{
    return offsetsAt(*d->zone, d->mutex, date).daylight != 0;
}

bool TimeZone::isDaylightSavingTime() const
{
    return isDaylightSavingTime(Date::now());
}

double TimeZone::daylightSavingTimeOffset(Date date) const
{
    return offsetsAt(*d->zone, d->mutex, date).daylight / 1000.0;
}

std::optional<Date> TimeZone::nextDaylightSavingTimeTransition(Date after) const
{
    if (!d->basic)
        return std::nullopt;
    double time = icusupport::toUDate(after);
    icu::TimeZoneTransition transition;
    std::lock_guard lock(d->mutex);
    // The database also records changes of name alone; those are skipped.
    for (int skipped = 0; skipped < 16; ++skipped) {
        if (!d->basic->getNextTransition(time, false, transition))
            return std::nullopt;
        const icu::TimeZoneRule* from = transition.getFrom();
        const icu::TimeZoneRule* to = transition.getTo();
        if (!from || !to || from->getRawOffset() != to->getRawOffset()
            || from->getDSTSavings() != to->getDSTSavings())
            return icusupport::fromUDate(transition.getTime());
        time = transition.getTime();
    }
    return std::nullopt;
}

QString TimeZone::abbreviation(Date date) const
{
    // Looking names up needs ICU's name tables; one English formatter serves
    // every zone, guarded because ICU formatters are not thread-safe.
    static std::mutex mutex;
    static std::unique_ptr<icu::TimeZoneFormat> format;
    std::lock_guard lock(mutex);
    std::lock_guard zoneLock(d->mutex);
    if (!format) {
        UErrorCode status = U_ZERO_ERROR;
        format.reset(icu::TimeZoneFormat::createInstance(icu::Locale("en_US"), status));
        if (U_FAILURE(status)) {
            format.reset();
            return {};
        }
    }
    icu::UnicodeString text;
    format->format(UTZFMT_STYLE_SPECIFIC_SHORT, *d->zone, icusupport::toUDate(date), text, nullptr);
    return icusupport::toQString(text);
}

QString TimeZone::abbreviation() const
{
    return abbreviation(Date::now());
}

QString TimeZone::description() const
{
    const Date now = Date::now();
    return QStringLiteral("%1 (%2) offset %3%4")
        .arg(name(), abbreviation(now))
        .arg(secondsFromGMT(now))
        .arg(isDaylightSavingTime(now) ? QStringLiteral(" (Daylight)") : QString());
}

bool TimeZone::operator==(const TimeZone& other) const
{
    return d == other.d || d->name == other.d->name;
}

} // namespace platform
