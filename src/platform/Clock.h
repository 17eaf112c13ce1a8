// SPDX-License-Identifier: MIT
// Now, the local clock, the time zone and the user's locale. Tests replace
// any of them; everything else asks here instead of the host directly.
#pragma once

#include <QDateTime>
#include <QLocale>
#include <QTimeZone>

#include <optional>

namespace platform {

/// The zone as the handheld describes it: UTC = local + bias minutes.
struct TimeZoneInfo {
    int bias = 0; ///< minutes, standard time
    int daylightBias = 0; ///< minutes added to bias while daylight time is in effect (usually -60)
    bool daylightInEffect = false;
};

class Clock {
public:
    static QDateTime UtcNow();
    static QTimeZone Zone();
    /// The current wall-clock time in the device's zone.
    static QDateTime LocalNow();
    static QLocale Locale();
    /// Zone figures at the given instant (daylight state of that instant).
    static TimeZoneInfo ZoneInfoAt(const QDateTime& utc);

    /// Test overrides; std::nullopt restores the host's value.
    static void SetUtcNowForTest(std::optional<QDateTime> now);
    static void SetZoneForTest(std::optional<QTimeZone> zone);
    static void SetLocaleForTest(std::optional<QLocale> locale);
};

} // namespace platform
