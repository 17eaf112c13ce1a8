// SPDX-License-Identifier: MIT
#include "helpers/ScopedEnv.h"

#include "platform/Clock.h"

// Both classes change state of the whole process in the constructor and undo it in the destructor,
// so they belong on the stack. Environment scopes nest, while the end of a clock scope clears all
// three overrides, an outer scope's too.
ScopedEnv::ScopedEnv(const char* name, const QByteArray& value)
    : m_name(name)
{
    // An unset variable leaves m_old empty, unlike one set to an empty value, so the destructor
    // can remove it again.
    if (qEnvironmentVariableIsSet(name))
        m_old = qgetenv(name);
    qputenv(name, value);
}

ScopedEnv::~ScopedEnv()
{
    if (m_old)
        qputenv(m_name.constData(), *m_old);
    else
        qunsetenv(m_name.constData());
}

ScopedClock::ScopedClock(
    std::optional<QDateTime> utcNow, std::optional<QTimeZone> zone, std::optional<QLocale> locale)
{
    platform::Clock::SetUtcNowForTest(std::move(utcNow));
    platform::Clock::SetZoneForTest(std::move(zone));
    platform::Clock::SetLocaleForTest(std::move(locale));
}

ScopedClock::~ScopedClock()
{
    platform::Clock::SetUtcNowForTest(std::nullopt);
    platform::Clock::SetZoneForTest(std::nullopt);
    platform::Clock::SetLocaleForTest(std::nullopt);
}
