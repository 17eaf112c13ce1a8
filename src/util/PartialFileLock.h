// SPDX-License-Identifier: MIT
// The lock a download holds on its partial file for its whole life, so that
// no second download (in this process or another one) writes the same
// partial, and no clean-up deletes it while it is being written.
#pragma once

#include <QString>

class PartialFileLock {
public:
    enum class Take {
        Held, ///< this object holds the lock now
        Busy, ///< another holder has it
        Failed, ///< the lock file cannot be made (an unwritable folder)
    };

    PartialFileLock() = default;
    /// Releases the lock.
    ~PartialFileLock();
    PartialFileLock(const PartialFileLock&) = delete;
    PartialFileLock& operator=(const PartialFileLock&) = delete;

    /// Takes the lock of the partial file (a device path). A download asks
    /// to wait out a clean-up, which holds a lock only while it deletes; a
    /// running download's lock is never waited for. A lock this object held
    /// before is released.
    Take Acquire(const QString& partialPath, bool waitOutCleanUp = false);
    /// Removes the lock file and lets go of the lock; nothing when not held.
    void Release();
    bool IsHeld() const { return m_fd >= 0; }

    /// The device path of the lock file beside the partial file.
    static QString LockPathOf(const QString& partialPath);
    /// Whether the device path names a lock file of a partial file; the
    /// partial file's path goes into partialPath.
    static bool IsLockFile(const QString& path, QString* partialPath = nullptr);

private:
    int m_fd = -1;
    QString m_hostPath;
};
