// SPDX-License-Identifier: MIT
// The main frame's rule for storage-card arrivals and removals: keeps
// DefaultStorage and the card path consistent, and takes a card back after
// the device woke up.
#pragma once

#include "platform/Messages.h"

#include <mutex>

class DeviceChangeRule {
public:
    /// A wake-up notice arrived; the next arrival restores the user's choice.
    void OnWakeUp();
    bool WakeUpPending() const;
    /// Runs for every WM_DEVICECHANGE the frame receives; returns 0.
    platform::LRESULT OnDeviceChanged(platform::WPARAM event);

private:
    mutable std::mutex m_mutex;
    bool m_wokeUp = false;
};
