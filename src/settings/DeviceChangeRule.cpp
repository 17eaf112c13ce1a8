// SPDX-License-Identifier: MIT
#include "settings/DeviceChangeRule.h"

#include "platform/Messages.h"
#include "platform/Trace.h"
#include "settings/CSettings.h"
#include "settings/StorageLocations.h"

namespace {
// Moves DefaultStorage and the card path along with device changes, and remembers a recent wake-up
// for the next of them. OnWakeUp stamps the time, and OnDeviceChanged then reads and clears that
// mark. Both run under m_mutex, which also covers the calls into the settings.
const QString kWhere = QStringLiteral("CMainFrame::OnDeviceChanged");
}

DeviceChangeRule::DeviceChangeRule(CSettings& settings, Clock clock)
    : m_settings(settings)
    , m_registry(settings.Store())
    , m_clock(std::move(clock))
{
}

void DeviceChangeRule::OnWakeUp()
{
    std::lock_guard lock(m_mutex);
    m_wokeUp = true;
    m_wokeAt = m_clock();
}

// The caller must already hold m_mutex, which is not recursive. A change exactly 30 seconds after
// the wake-up still counts.
bool DeviceChangeRule::PendingLocked() const { return m_wokeUp && m_clock() - m_wokeAt <= kWakeUpWindow; }

bool DeviceChangeRule::WakeUpPending() const
{
    std::lock_guard lock(m_mutex);
    return PendingLocked();
}

platform::LRESULT DeviceChangeRule::OnDeviceChanged(platform::WPARAM event)
{
    std::lock_guard lock(m_mutex);
    platform::Trace::Tob(kWhere, QStringLiteral("Start >>> "));
    // Every arrival is taken for the card coming back, every removal for it
    // going away; the device does not say which storage it was.
    if (event == platform::DBT_DEVICEARRIVAL) {
        m_settings.UpdateStorageCardPath(PendingLocked());
    } else if (event == platform::DBT_DEVICEREMOVECOMPLETE) {
        // Value 2 becomes 1 or 0; the backup value is not touched here.
        if (m_settings.GetDefaultStorage() == StorageCard)
            m_settings.SetDefaultStorage(
                StorageLocations::InternalStoragePresent(m_registry) ? StorageInternal : StorageMyDevice);
        m_settings.UpdateStorageCardPath(false);
    }
    platform::Trace::Tob(kWhere, QStringLiteral("End >>> "));
    // Cleared whatever the event was, so one wake-up notice serves one device change at most.
    m_wokeUp = false;
    return 0;
}
