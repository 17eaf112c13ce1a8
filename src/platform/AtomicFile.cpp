// SPDX-License-Identifier: MIT
#include "platform/AtomicFile.h"

#include "platform/ErrorCodes.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

bool Fail(int err)
{
    SetLastError(ErrorFromErrno(err));
    return false;
}

bool FailCode(std::uint32_t code)
{
    SetLastError(code);
    return false;
}

// The file about to be replaced becomes "<name>.bak": a hard link needs no
// space and keeps the bytes exactly; where the file system has no links (a
// FAT card) a copy does. A failure here never stops the save itself.
void KeepPreviousGeneration(const QByteArray& target, const QByteArray& folder)
{
    struct stat st { };
    if (::lstat(target.constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return;
    const QByteArray backup = target + ".bak";
    QByteArray temp = folder + ".bak.XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0)
        return;
    ::close(fd);
    ::unlink(temp.constData());
    bool made = ::link(target.constData(), temp.constData()) == 0;
    if (!made) {
        made = QFile::copy(QFile::decodeName(target), QFile::decodeName(temp));
    }
    if (!made || ::rename(temp.constData(), backup.constData()) != 0)
        ::unlink(temp.constData());
}

} // namespace

FileStamp FileStamp::Of(const QString& hostPath)
{
    FileStamp stamp;
    struct stat st { };
    if (::stat(QFile::encodeName(hostPath).constData(), &st) != 0)
        return stamp;
    stamp.exists = true;
    stamp.inode = std::uint64_t(st.st_ino);
    stamp.size = std::int64_t(st.st_size);
    stamp.mtimeNs = std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return stamp;
}

bool AtomicFile::Write(
    const QString& hostPath, const QByteArray& bytes, qint64 crashAfterBytes, Previous previous)
{
    const QByteArray target = QFile::encodeName(hostPath);
    if (target.isEmpty() || target.contains('\0') || target.endsWith('/'))
        return FailCode(ERROR_INVALID_NAME);

    // A fresh name beside the target, so the rename stays on one file system
    // and never clobbers anything but the target itself; cut so that the
    // temporary name stays within the host's name length.
    const qsizetype slash = target.lastIndexOf('/');
    const QByteArray folder = slash < 0 ? QByteArray() : target.left(slash + 1);
    QByteArray temp = folder + '.' + target.mid(slash + 1).left(200) + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0)
        return Fail(errno);
    ::fchmod(fd, 0644);

    const auto discard = [&temp](int err) {
        ::unlink(temp.constData());
        return Fail(err);
    };
    const qint64 length
        = crashAfterBytes >= 0 ? std::min<qint64>(crashAfterBytes, bytes.size()) : bytes.size();
    qint64 done = 0;
    while (done < length) {
        const ssize_t w = ::write(fd, bytes.constData() + done, size_t(length - done));
        if (w < 0) {
            if (errno == EINTR)
                continue;
            const int err = errno;
            ::close(fd);
            return discard(err);
        }
        done += w;
    }
    if (crashAfterBytes >= 0) {
        // As a process killed here would: half a temporary file, no rename.
        ::close(fd);
        return FailCode(ERROR_WRITE_FAULT);
    }
    // The bytes must be on the storage before the name points at them.
    bool flushed = ::fsync(fd) == 0;
    int err = flushed ? 0 : errno;
    if (::close(fd) != 0 && flushed) {
        flushed = false;
        err = errno;
    }
    if (!flushed)
        return discard(err);
    if (previous == Previous::Keep)
        KeepPreviousGeneration(target, folder);
    if (::rename(temp.constData(), target.constData()) != 0)
        return discard(errno);
    SetLastError(ERROR_SUCCESS);
    return true;
}

int AtomicFile::RemoveStaleTemporaries(const QString& hostPath)
{
    const QFileInfo info(hostPath);
    const QString prefix = u'.' + info.fileName().left(200) + u'.';
    QDir folder = info.absoluteDir();
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-60);
    int removed = 0;
    const QFileInfoList entries = folder.entryInfoList(
        {prefix + QStringLiteral("??????")}, QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks);
    for (const QFileInfo& entry : entries) {
        if (entry.lastModified().toUTC() < before && QFile::remove(entry.absoluteFilePath()))
            ++removed;
    }
    return removed;
}

QString AtomicFile::KeepDamagedCopy(const QString& hostPath)
{
    QFile damaged(hostPath);
    if (!damaged.open(QIODevice::ReadOnly))
        return QString();
    const QByteArray bytes = damaged.readAll();
    const QFileInfo info(hostPath);
    const QString prefix = info.fileName() + QStringLiteral(".damaged-");
    const QFileInfoList earlier
        = info.absoluteDir().entryInfoList({prefix + u'*'}, QDir::Files | QDir::Hidden | QDir::NoSymLinks);
    for (const QFileInfo& copy : earlier) {
        QFile file(copy.absoluteFilePath());
        if (copy.size() == bytes.size() && file.open(QIODevice::ReadOnly) && file.readAll() == bytes)
            return copy.absoluteFilePath();
    }
    const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    for (int n = 0; n < 100; ++n) {
        const QString copy
            = info.absoluteDir().filePath(prefix + stamp + (n ? QStringLiteral("-%1").arg(n) : QString()));
        if (QFileInfo::exists(copy))
            continue;
        return QFile::copy(hostPath, copy) ? copy : QString();
    }
    return QString();
}

} // namespace platform
