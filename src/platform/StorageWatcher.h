// SPDX-License-Identifier: MIT
// Turns a storage folder appearing or disappearing (a card inserted, a stick
// mounted) into the device-change message for every top-level window.
#pragma once

#include <QObject>
#include <QStringList>
#include <QTimer>

#include <vector>

namespace platform {

class StorageWatcher : public QObject {
    Q_OBJECT
public:
    /// Watches the given device folders (for example "\Storage Card").
    explicit StorageWatcher(QStringList folders, int intervalMs = 1000, QObject* parent = nullptr);

    void Start();
    void Stop();
    /// Looks once, now; broadcasts for every change since the last look.
    void Poll();

private:
    QStringList m_folders;
    std::vector<bool> m_present;
    QTimer m_timer;
};

} // namespace platform
