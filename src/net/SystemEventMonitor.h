// SPDX-License-Identifier: MIT
// Where the network and wake-up events come from on this system: Qt's network
// information for reachability, the login manager's sleep signal for wake-up,
// or, without a login manager, a jump of the boot clock against the
// monotonic clock (the monotonic clock stands still while the system sleeps).
#pragma once

#include "net/Reachability.h"

#include <QObject>
#include <QTimer>

#include <cstdint>
#include <functional>

/// Tells from two clock samples whether the system slept in between.
struct ClockJumpDetector {
    /// A sleep shorter than this goes unnoticed; longer gaps between samples
    /// of a busy system do not count, as both clocks run then.
    static constexpr std::int64_t kMinSleepMs = 3000;

    /// Feeds one sample of the monotonic clock and of the boot clock (which
    /// keeps counting during sleep); true when the system slept since the
    /// previous sample.
    bool Sample(std::int64_t monotonicMs, std::int64_t boottimeMs);

    std::int64_t lastGapMs = -1;
};

/// Lives on the thread that starts the watchers (it needs that thread's event
/// loop) and reports through its callbacks, on that thread; it knows nothing
/// of who listens.
class SystemEventMonitor : public QObject {
    Q_OBJECT
public:
    struct Callbacks {
        /// Each change Qt's network information reports.
        std::function<void(Reachability)> reachabilityChanged;
        /// Once per wake-up from sleep.
        std::function<void()> wakeup;
    };

    explicit SystemEventMonitor(Callbacks callbacks, QObject* parent = nullptr);
    ~SystemEventMonitor() override;

    /// Loads a network information backend and subscribes to the sleep
    /// signal or starts the clock samples.
    void Start();
    /// The reachability now; Unknown when no backend could be loaded.
    Reachability CurrentReachability() const;
    bool UsesLoginManager() const { return m_loginManager; }

    static constexpr int kClockSampleMs = 2000;

private slots:
    void OnPrepareForSleep(bool sleeping);

private:
    void SampleClocks();
    void ReportWakeup();

    Callbacks m_callbacks;
    bool m_loginManager = false;
    QTimer m_clockTimer;
    ClockJumpDetector m_detector;
};
