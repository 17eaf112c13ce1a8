// SPDX-License-Identifier: MIT
#include "platform/DeviceWriteLock.h"

#include "platform/Device.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QThread>

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <unistd.h>

namespace platform {

// Serialises writers from different processes with an exclusive flock on one file under the device
// root, while holders inside this process share that lock through a count. The first constructor
// to succeed opens and locks the file, later ones only raise the count, and the destructor that
// brings it to zero unlocks and closes. A mutex guards the descriptor and the count. Failure to
// get the lock leaves only a problem text, so a caller must check IsHeld before it writes.
QString DeviceWriteLock::LockFilePath()
{
    const QString root = Device::Root();
    return root.isEmpty() ? QString() : root + QStringLiteral("/Windows/write.lock");
}

namespace {

// The process's hold: one locked file, counted by its holders.
struct ProcessHold {
    std::mutex mutex;
    int fd = -1;
    int holders = 0;
};

ProcessHold& Hold()
{
    static ProcessHold hold;
    return hold;
}

std::atomic<int> g_waitForTest {0};

} // namespace

int DeviceWriteLock::DefaultWaitMs()
{
    const int test = g_waitForTest.load();
    return test > 0 ? test : kDefaultWaitMs;
}

void DeviceWriteLock::SetDefaultWaitForTest(int ms) { g_waitForTest = ms; }

DeviceWriteLock::DeviceWriteLock()
    : DeviceWriteLock(DefaultWaitMs())
{
}

DeviceWriteLock::DeviceWriteLock(int waitMs)
{
    ProcessHold& hold = Hold();
    std::lock_guard guard(hold.mutex);
    // A second open of the file would be a separate flock owner and would wait for this process's
    // own lock, so nested holders are counted instead.
    if (hold.holders > 0) {
        ++hold.holders;
        m_held = true;
        return;
    }
    const QString path = LockFilePath();
    if (path.isEmpty()) {
        m_problem = QStringLiteral("no device is open");
        return;
    }
    const int fd
        = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        m_problem = QStringLiteral("the device's lock file %1 cannot be opened").arg(path);
        return;
    }
    // flock locks belong to the open file, so the lock goes with the process
    // however it ends.
    const QDeadlineTimer deadline(waitMs);
    for (;;) {
        // The first try comes before the deadline test, so a wait of 0 still takes a free lock.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            hold.fd = fd;
            hold.holders = 1;
            m_held = true;
            return;
        }
        if (errno != EWOULDBLOCK && errno != EINTR)
            break;
        if (deadline.hasExpired()) {
            m_problem = QStringLiteral("another podcasts program is changing this device; try again when it "
                                       "has finished");
            ::close(fd);
            return;
        }
        QThread::msleep(20);
    }
    m_problem = QStringLiteral("the device's lock file %1 cannot be locked").arg(path);
    ::close(fd);
}

DeviceWriteLock::~DeviceWriteLock()
{
    // An object that failed to get the lock was not counted, so it must not lower the count for
    // the real holders.
    if (!m_held)
        return;
    ProcessHold& hold = Hold();
    std::lock_guard guard(hold.mutex);
    if (--hold.holders == 0) {
        ::flock(hold.fd, LOCK_UN);
        ::close(hold.fd);
        hold.fd = -1;
    }
}

} // namespace platform
