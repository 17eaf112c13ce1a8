// SPDX-License-Identifier: MIT
// The window's update of every channel by itself, every UpdateIntervalMinutes:
// quiet, only with the network up, and never while another update or a
// download runs. The owner ticks it (a timer) and says what may run.
#pragma once

#include <QDateTime>

#include <cstdint>
#include <functional>

namespace platform {
class Registry;
}

class UpdateSchedule {
public:
    using Clock = std::function<QDateTime()>;
    /// Whether an update may start now: the network is up and no update or
    /// download runs.
    using MayRun = std::function<bool()>;
    using Run = std::function<void()>;

    /// The interval is read from the store at every tick, so a change by
    /// `config` takes effect without a restart. The clock is the UTC clock
    /// (tests give their own).
    UpdateSchedule(const platform::Registry& registry, Clock clock, MayRun mayRun, Run run);

    /// Starts counting from now (the window's start).
    void Start();
    /// Runs the update when an interval has passed since the last one and it
    /// may run; one that may not is run at the first tick it may. True when it ran.
    bool Tick();
    /// An update the user started also counts: the next one waits a whole interval.
    void NoteUpdate();

private:
    const platform::Registry& m_registry;
    Clock m_clock;
    MayRun m_mayRun;
    Run m_run;
    QDateTime m_last;
};
