// SPDX-License-Identifier: MIT
#include "platform/Clock.h"

#include <QElapsedTimer>
#include <QMutex>

namespace platform {

namespace {

// Answers for the time, zone and locale from a test's override when one is set, else from the
// host. The overrides and the cached system zone share one mutex. It is not recursive, so the
// methods that combine answers call the locking getters one after another and hold no lock
// themselves.
struct Overrides {
    QMutex mutex;
    std::optional<QDateTime> now;
    std::optional<QTimeZone> zone;
    std::optional<QLocale> locale;
    QTimeZone systemZone;
    QElapsedTimer systemZoneAge;
};

Overrides& State()
{
    static Overrides overrides;
    return overrides;
}

} // namespace

QDateTime Clock::UtcNow()
{
    QMutexLocker lock(&State().mutex);
    if (State().now)
        return *State().now;
    return QDateTime::currentDateTimeUtc();
}

QTimeZone Clock::Zone()
{
    QMutexLocker lock(&State().mutex);
    if (State().zone)
        return *State().zone;
    // Asking Qt for the system zone reads the zone files each time; a feed
    // of thousands of dates would pay that per date. A second is fresh enough.
    if (!State().systemZoneAge.isValid() || State().systemZoneAge.hasExpired(1000)) {
        // The cache is apart from the override, so clearing a test zone can bring back a system
        // zone up to a second old.
        State().systemZone = QTimeZone::systemTimeZone();
        State().systemZoneAge.start();
    }
    return State().systemZone;
}

QDateTime Clock::LocalNow() { return UtcNow().toTimeZone(Zone()); }

QLocale Clock::Locale()
{
    QMutexLocker lock(&State().mutex);
    if (State().locale)
        return *State().locale;
    return QLocale::system();
}

TimeZoneInfo Clock::ZoneInfoAt(const QDateTime& utc)
{
    const QTimeZone zone = Zone();
    TimeZoneInfo info;
    // Qt counts seconds east of UTC, the bias minutes west. Standard 3600 and current 7200 give
    // bias -60, total -120 and daylightBias -60. Outside daylight time, -60 is assumed for a zone
    // that has one.
    info.bias = -zone.standardTimeOffset(utc) / 60;
    info.daylightInEffect = zone.isDaylightTime(utc);
    const int total = -zone.offsetFromUtc(utc) / 60;
    info.daylightBias = info.daylightInEffect ? total - info.bias : (zone.hasDaylightTime() ? -60 : 0);
    return info;
}

void Clock::SetUtcNowForTest(std::optional<QDateTime> now)
{
    QMutexLocker lock(&State().mutex);
    State().now = std::move(now);
}

void Clock::SetZoneForTest(std::optional<QTimeZone> zone)
{
    QMutexLocker lock(&State().mutex);
    State().zone = std::move(zone);
}

void Clock::SetLocaleForTest(std::optional<QLocale> locale)
{
    QMutexLocker lock(&State().mutex);
    State().locale = std::move(locale);
}

} // namespace platform
