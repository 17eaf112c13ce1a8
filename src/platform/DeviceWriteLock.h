// SPDX-License-Identifier: MIT
// The device's write lock: every process that changes the device's files
// (the window, each podcasts-cli run) holds it across load, change and save,
// so two writers never save over each other's change.
#pragma once

#include <QString>

namespace platform {

class DeviceWriteLock {
public:
    /// How long a writer waits for another one before it gives up.
    static constexpr int kDefaultWaitMs = 10000;

    /// Takes the lock of the open device, waiting at most DefaultWaitMs(); see IsHeld.
    DeviceWriteLock();
    /// Takes the lock of the open device, waiting at most waitMs; see IsHeld.
    /// A process that holds it already (a command around its save) takes it
    /// again at once: the lock is the process's, released with the last holder.
    explicit DeviceWriteLock(int waitMs);
    ~DeviceWriteLock();
    DeviceWriteLock(const DeviceWriteLock&) = delete;
    DeviceWriteLock& operator=(const DeviceWriteLock&) = delete;

    bool IsHeld() const { return m_held; }
    /// Why the lock was not taken, in words for the user.
    QString Problem() const { return m_problem; }
    /// The lock file of the open device.
    static QString LockFilePath();
    /// The wait of the default constructor: kDefaultWaitMs, or what a test set.
    static int DefaultWaitMs();
    /// Tests shorten the wait (0 or less: back to kDefaultWaitMs).
    static void SetDefaultWaitForTest(int ms);

private:
    bool m_held = false;
    QString m_problem;
};

} // namespace platform
