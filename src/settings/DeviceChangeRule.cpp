// SPDX-License-Identifier: MIT
#include "settings/DeviceChangeRule.h"

#include "platform/Trace.h"
#include "settings/CSettings.h"
#include "settings/StorageLocations.h"

namespace {
const QString kWhere = QStringLiteral("CMainFrame::OnDeviceChanged");
}

void DeviceChangeRule::OnWakeUp()
{
    std::lock_guard lock(m_mutex);
    m_wokeUp = true;
}

bool DeviceChangeRule::WakeUpPending() const
{
    std::lock_guard lock(m_mutex);
    return m_wokeUp;
}

platform::LRESULT DeviceChangeRule::OnDeviceChanged(platform::WPARAM event)
{
    std::lock_guard lock(m_mutex);
    platform::Trace::Tob(kWhere, QStringLiteral("Start >>> "));
    // Every arrival is taken for the card coming back, every removal for it
    // going away; the device does not say which storage it was.
    if (event == platform::DBT_DEVICEARRIVAL) {
        CSettings::UpdateStorageCardPath(m_wokeUp);
    } else if (event == platform::DBT_DEVICEREMOVECOMPLETE) {
        if (CSettings::GetDefaultStorage() == StorageCard)
            CSettings::SetDefaultStorage(
                StorageLocations::InternalStoragePresent() ? StorageInternal : StorageMyDevice);
        CSettings::UpdateStorageCardPath(false);
    }
    platform::Trace::Tob(kWhere, QStringLiteral("End >>> "));
    m_wokeUp = false;
    return 0;
}
