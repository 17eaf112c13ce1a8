// SPDX-License-Identifier: MIT
// The main frame's rule for storage-card arrivals and removals: keeps
// DefaultStorage and the card path consistent, and takes a card back after
// the device woke up.
#pragma once

#include "platform/MessageTypes.h"

#include <chrono>
#include <functional>
#include <mutex>

class CSettings;

namespace platform {
class Registry;
}

class DeviceChangeRule {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    /// How long after a wake-up notice a device change still counts as the
    /// wake-up's own: a card inserted much later is the user's doing.
    static constexpr std::chrono::seconds kWakeUpWindow {30};

    explicit DeviceChangeRule(CSettings& settings, Clock clock = &std::chrono::steady_clock::now);

    /// A wake-up notice arrived; an arrival soon after it restores the user's choice.
    void OnWakeUp();
    bool WakeUpPending() const;
    /// Runs for every WM_DEVICECHANGE the frame receives; returns 0.
    platform::LRESULT OnDeviceChanged(platform::WPARAM event);

private:
    bool PendingLocked() const;

    CSettings& m_settings;
    const platform::Registry& m_registry;
    Clock m_clock;
    mutable std::mutex m_mutex;
    bool m_wokeUp = false;
    std::chrono::steady_clock::time_point m_wokeAt;
};
