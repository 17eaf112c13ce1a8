// SPDX-License-Identifier: MIT
#include "platform/FileSystem.h"

#include "platform/Device.h"
#include "platform/ErrorCodes.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimeZone>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace platform {

namespace {

QByteArray Host(const QString& path)
{
    const QString host = Device::ToHostPath(path);
    if (host.isEmpty())
        return QByteArray();
    return QFile::encodeName(host);
}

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

bool Ok()
{
    SetLastError(ERROR_SUCCESS);
    return true;
}

QDateTime FromTimespec(const struct timespec& ts)
{
    return QDateTime::fromMSecsSinceEpoch(qint64(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000, Qt::UTC);
}

std::optional<FileEntry> StatHost(const QByteArray& host, const QString& name)
{
    struct statx sx { };
    if (::statx(AT_FDCWD, host.constData(), 0, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0) {
        SetLastError(
            ErrorFromErrno(errno) == ERROR_PATH_NOT_FOUND ? ERROR_FILE_NOT_FOUND : ErrorFromErrno(errno));
        return std::nullopt;
    }
    FileEntry e;
    e.name = name;
    const bool dir = S_ISDIR(sx.stx_mode);
    e.attributes = dir ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE;
    if ((sx.stx_mode & S_IWUSR) == 0)
        e.attributes |= FILE_ATTRIBUTE_READONLY;
    if (name.startsWith(QLatin1Char('.')))
        e.attributes |= FILE_ATTRIBUTE_HIDDEN;
    e.size = dir ? 0 : sx.stx_size;
    struct timespec mt {
        sx.stx_mtime.tv_sec, sx.stx_mtime.tv_nsec
    };
    e.modified = FromTimespec(mt);
    if (sx.stx_mask & STATX_BTIME) {
        struct timespec bt {
            sx.stx_btime.tv_sec, sx.stx_btime.tv_nsec
        };
        e.created = FromTimespec(bt);
    } else {
        struct timespec ct {
            sx.stx_ctime.tv_sec, sx.stx_ctime.tv_nsec
        };
        e.created = FromTimespec(ct);
    }
    Ok();
    return e;
}

QString LastComponent(const QString& path)
{
    const QString normal = Device::Normalize(path);
    return normal.mid(normal.lastIndexOf(QLatin1Char('\\')) + 1);
}

} // namespace

bool FileSystem::Exists(const QString& path)
{
    const QByteArray host = Host(path);
    if (host.isEmpty())
        return FailCode(ERROR_INVALID_NAME);
    struct stat st { };
    return ::stat(host.constData(), &st) == 0 ? Ok() : Fail(errno);
}

bool FileSystem::IsFile(const QString& path)
{
    const QByteArray host = Host(path);
    struct stat st { };
    return !host.isEmpty() && ::stat(host.constData(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool FileSystem::IsFolder(const QString& path)
{
    const QByteArray host = Host(path);
    struct stat st { };
    return !host.isEmpty() && ::stat(host.constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::optional<FileEntry> FileSystem::Stat(const QString& path)
{
    const QByteArray host = Host(path);
    if (host.isEmpty()) {
        SetLastError(ERROR_INVALID_NAME);
        return std::nullopt;
    }
    return StatHost(host, LastComponent(path));
}

std::vector<FileEntry> FileSystem::ListFolder(const QString& folder)
{
    std::vector<FileEntry> entries;
    const QByteArray host = Host(folder);
    if (host.isEmpty()) {
        SetLastError(ERROR_INVALID_NAME);
        return entries;
    }
    DIR* dir = ::opendir(host.constData());
    if (!dir) {
        Fail(errno);
        return entries;
    }
    while (struct dirent* d = ::readdir(dir)) {
        const QByteArray raw(d->d_name);
        if (raw == "." || raw == "..")
            continue;
        const QString name = QFile::decodeName(raw);
        // A host name with a backslash could not be addressed as a device path.
        if (name.contains(QLatin1Char('\\')))
            continue;
        const QByteArray entryPath = host + '/' + raw;
        if (auto e = StatHost(entryPath, name)) {
            struct stat own { };
            if (::lstat(entryPath.constData(), &own) == 0 && S_ISLNK(own.st_mode))
                e->attributes |= FILE_ATTRIBUTE_REPARSE_POINT;
            entries.push_back(*e);
        }
    }
    ::closedir(dir);
    // The root shows the mapped folders (a card mounted elsewhere, the
    // user's home) as its own, in place of any folder of the same name.
    if (Device::Normalize(folder) == QLatin1String("\\")) {
        for (const QString& name : Device::MappedFolders()) {
            std::erase_if(
                entries, [&](const FileEntry& e) { return e.name.compare(name, Qt::CaseInsensitive) == 0; });
            if (auto e = StatHost(Host(QLatin1Char('\\') + name), name); e && e->IsFolder())
                entries.push_back(*e);
        }
    }
    std::sort(entries.begin(), entries.end(),
        [](const FileEntry& a, const FileEntry& b) { return a.name < b.name; });
    Ok();
    return entries;
}

bool FileSystem::CreateFolder(const QString& path)
{
    const QByteArray host = Host(path);
    if (host.isEmpty())
        return FailCode(ERROR_INVALID_NAME);
    return ::mkdir(host.constData(), 0755) == 0 ? Ok() : Fail(errno);
}

bool FileSystem::RemoveFolder(const QString& path)
{
    const QByteArray host = Host(path);
    if (host.isEmpty())
        return FailCode(ERROR_INVALID_NAME);
    return ::rmdir(host.constData()) == 0 ? Ok() : Fail(errno);
}

bool FileSystem::DeleteFile(const QString& path)
{
    const QByteArray host = Host(path);
    if (host.isEmpty())
        return FailCode(ERROR_INVALID_NAME);
    struct stat st { };
    if (::stat(host.constData(), &st) == 0 && S_ISDIR(st.st_mode))
        return FailCode(ERROR_ACCESS_DENIED);
    if (::unlink(host.constData()) == 0)
        return Ok();
    return errno == ENOENT ? FailCode(ERROR_FILE_NOT_FOUND) : Fail(errno);
}

bool FileSystem::Rename(const QString& from, const QString& to)
{
    const QByteArray a = Host(from), b = Host(to);
    if (a.isEmpty() || b.isEmpty())
        return FailCode(ERROR_INVALID_NAME);
    // renameat2 with RENAME_NOREPLACE keeps an existing destination, as the
    // device's move does; where the file system lacks it, test first.
    if (::renameat2(AT_FDCWD, a.constData(), AT_FDCWD, b.constData(), RENAME_NOREPLACE) == 0)
        return Ok();
    if (errno == EEXIST)
        return FailCode(ERROR_ALREADY_EXISTS);
    if (errno != EINVAL && errno != ENOSYS)
        return Fail(errno);
    struct stat st { };
    if (::lstat(b.constData(), &st) == 0)
        return FailCode(ERROR_ALREADY_EXISTS);
    return ::rename(a.constData(), b.constData()) == 0 ? Ok() : Fail(errno);
}

bool FileSystem::ReplaceFile(const QString& from, const QString& to)
{
    const QByteArray a = Host(from), b = Host(to);
    if (a.isEmpty() || b.isEmpty())
        return FailCode(ERROR_INVALID_NAME);
    return ::rename(a.constData(), b.constData()) == 0 ? Ok() : Fail(errno);
}

bool FileSystem::CopyFile(const QString& from, const QString& to, bool failIfExists)
{
    const QByteArray a = Host(from), b = Host(to);
    if (a.isEmpty() || b.isEmpty())
        return FailCode(ERROR_INVALID_NAME);
    const int in = ::open(a.constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return Fail(errno);
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (failIfExists ? O_EXCL : O_TRUNC);
    const int out = ::open(b.constData(), flags, 0644);
    if (out < 0) {
        const int err = errno;
        ::close(in);
        return err == EEXIST ? FailCode(ERROR_FILE_EXISTS) : Fail(err);
    }
    char buffer[64 * 1024];
    bool ok = true;
    int err = 0;
    for (;;) {
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n == 0)
            break;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ok = false;
            err = errno;
            break;
        }
        ssize_t done = 0;
        while (done < n) {
            const ssize_t w = ::write(out, buffer + done, size_t(n - done));
            if (w < 0) {
                if (errno == EINTR)
                    continue;
                ok = false;
                err = errno;
                break;
            }
            done += w;
        }
        if (!ok)
            break;
    }
    ::close(in);
    if (::close(out) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        ::unlink(b.constData()); // never leave half a copy
        return Fail(err);
    }
    return Ok();
}

std::optional<std::uint64_t> FileSystem::FreeSpace(const QString& folder)
{
    const QByteArray host = Host(folder);
    if (host.isEmpty()) {
        SetLastError(ERROR_INVALID_NAME);
        return std::nullopt;
    }
    struct statvfs vfs { };
    if (::statvfs(host.constData(), &vfs) != 0) {
        Fail(errno);
        return std::nullopt;
    }
    Ok();
    return std::uint64_t(vfs.f_bavail) * std::uint64_t(vfs.f_frsize);
}

std::optional<QByteArray> FileSystem::ReadAll(const QString& path)
{
    const QString host = Device::ToHostPath(path);
    QFile file(host);
    if (host.isEmpty() || !file.open(QIODevice::ReadOnly)) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return std::nullopt;
    }
    Ok();
    return file.readAll();
}

namespace {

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

bool FileSystem::WriteAtomically(const QString& path, const QByteArray& bytes, Previous previous)
{
    const QString host = Device::ToHostPath(path);
    if (host.isEmpty())
        return FailCode(ERROR_INVALID_NAME);
    return WriteHostFileAtomically(host, bytes, -1, previous);
}

bool FileSystem::WriteHostFileAtomically(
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
    return Ok();
}

int FileSystem::RemoveStaleTemporaries(const QString& hostPath)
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

} // namespace platform
