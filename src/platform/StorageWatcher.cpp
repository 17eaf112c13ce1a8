// SPDX-License-Identifier: MIT
#include "platform/StorageWatcher.h"

#include "platform/Device.h"
#include "platform/Messages.h"

namespace platform {

// Polls a fixed list of folders and broadcasts a device-change message for each whose presence has
// flipped. The constructor records the starting state, so folders already present raise no
// arrival. The timer runs between Start and Stop, but Poll also works without it.
StorageWatcher::StorageWatcher(QStringList folders, int intervalMs, QObject* parent)
    : QObject(parent)
    , m_folders(std::move(folders))
{
    for (const QString& folder : m_folders)
        m_present.push_back(Device::IsStoragePresent(folder));
    m_timer.setInterval(intervalMs);
    connect(&m_timer, &QTimer::timeout, this, &StorageWatcher::Poll);
}

void StorageWatcher::Start() { m_timer.start(); }

void StorageWatcher::Stop() { m_timer.stop(); }

void StorageWatcher::Poll()
{
    for (size_t i = 0; i < size_t(m_folders.size()); ++i) {
        // An unmount leaves the mount point behind: that is a removal too.
        const bool present = Device::IsStoragePresent(m_folders[qsizetype(i)]);
        if (present == m_present[i])
            continue;
        // Stored before the broadcast, so a Poll reached from a handler would not report the
        // change twice.
        m_present[i] = present;
        Messages::Broadcast(WM_DEVICECHANGE, present ? DBT_DEVICEARRIVAL : DBT_DEVICEREMOVECOMPLETE);
    }
}

} // namespace platform
