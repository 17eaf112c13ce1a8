// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QLocale>
#include <QTimeZone>

#include <optional>

/// Sets an environment variable for one scope.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const QByteArray& value);
    ~ScopedEnv();

private:
    QByteArray m_name;
    std::optional<QByteArray> m_old;
};

/// Pins the platform clock, zone and locale for one scope.
class ScopedClock {
public:
    explicit ScopedClock(std::optional<QDateTime> utcNow, std::optional<QTimeZone> zone = std::nullopt,
        std::optional<QLocale> locale = std::nullopt);
    ~ScopedClock();
};
