// SPDX-License-Identifier: MIT
#include "util/PartialFileLock.h"

#include "platform/Device.h"

#include <QFile>
#include <QThread>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QLatin1String kLockSuffix(".lock");

// A clean-up holds the lock of a stale partial only while it deletes it: a
// download that meets it tries again for a moment before calling it busy.
constexpr int kBusyTries = 5;
constexpr unsigned long kBusyPauseMs = 20;

} // namespace

PartialFileLock::~PartialFileLock() { Release(); }

QString PartialFileLock::LockPathOf(const QString& partialPath) { return partialPath + kLockSuffix; }

bool PartialFileLock::IsLockFile(const QString& path, QString* partialPath)
{
    if (!path.endsWith(kLockSuffix, Qt::CaseInsensitive))
        return false;
    const QString partial = path.chopped(kLockSuffix.size());
    const qsizetype slash = partial.lastIndexOf(QLatin1Char('\\'));
    const qsizetype dot = partial.lastIndexOf(QLatin1Char('.'));
    if (dot <= slash + 1 || partial.mid(dot + 1).compare(QLatin1String("qdl"), Qt::CaseInsensitive) != 0)
        return false;
    if (partialPath)
        *partialPath = partial;
    return true;
}

PartialFileLock::Take PartialFileLock::Acquire(const QString& partialPath, bool waitOutCleanUp)
{
    Release();
    const QByteArray host = QFile::encodeName(platform::Device::ToHostPath(LockPathOf(partialPath)));
    if (host.isEmpty())
        return Take::Failed;
    const int tries = waitOutCleanUp ? kBusyTries : 1;
    for (int attempt = 0; attempt < tries; ++attempt) {
        // flock, not fcntl: its locks belong to the open file, so two
        // downloads in one process exclude each other as two processes do,
        // and the lock dies with the process that held it.
        const int fd = ::open(host.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd < 0)
            return Take::Failed;
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            ::close(fd);
            if (error != EWOULDBLOCK)
                return Take::Failed;
            if (attempt + 1 < tries)
                QThread::msleep(kBusyPauseMs);
            continue;
        }
        // The holder before may have removed the file between our open and
        // our lock: a lock on a file no longer there guards nothing.
        struct stat opened { };
        struct stat named { };
        if (::fstat(fd, &opened) == 0 && ::lstat(host.constData(), &named) == 0
            && opened.st_dev == named.st_dev && opened.st_ino == named.st_ino) {
            m_fd = fd;
            m_hostPath = QString::fromLocal8Bit(host);
            return Take::Held;
        }
        ::close(fd);
    }
    return Take::Busy;
}

void PartialFileLock::Release()
{
    if (m_fd < 0)
        return;
    // Removed while still held, so that whoever opens the name next makes a
    // new lock file instead of locking the one going away.
    ::unlink(QFile::encodeName(m_hostPath).constData());
    ::close(m_fd);
    m_fd = -1;
    m_hostPath.clear();
}
