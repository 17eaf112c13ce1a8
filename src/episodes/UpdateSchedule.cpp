// SPDX-License-Identifier: MIT
#include "episodes/UpdateSchedule.h"

#include "settings/CSettings.h"

#include <utility>

UpdateSchedule::UpdateSchedule(const platform::Registry& registry, Clock clock, MayRun mayRun, Run run)
    : m_registry(registry)
    , m_clock(std::move(clock))
    , m_mayRun(std::move(mayRun))
    , m_run(std::move(run))
{
}

void UpdateSchedule::Start() { m_last = m_clock(); }

void UpdateSchedule::NoteUpdate() { m_last = m_clock(); }

bool UpdateSchedule::Tick()
{
    const std::uint32_t minutes = CSettings::GetUpdateIntervalMinutes(m_registry);
    // An interval of 0 turns the schedule off.
    if (minutes == 0)
        return false;
    const QDateTime now = m_clock();
    if (!m_last.isValid())
        m_last = now;
    // A clock set back starts the interval again rather than waiting for the old time.
    if (now < m_last)
        m_last = now;
    // With 60 minutes, 3599 seconds are too few and 3600 enough. A refusal leaves m_last alone, so
    // the next tick asks again.
    if (m_last.secsTo(now) < qint64(minutes) * 60 || !m_mayRun())
        return false;
    // Set before the run, so a tick arriving during it finds the interval just begun.
    m_last = now;
    m_run();
    return true;
}
