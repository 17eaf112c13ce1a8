// SPDX-License-Identifier: MIT
#include "platform/FileSystem.h"

#include "platform/AtomicFile.h"
#include "platform/Device.h"
#include "platform/ErrorCodes.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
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

// Carries out file operations on device paths by mapping them to host paths and making POSIX
// calls. An empty result from Host means the path has no host counterpart and must be caught
// before any system call. Ok, Fail and FailCode set the thread's last error together with the
// returned result, so the two agree; IsFile and IsFolder give a bare answer and leave the last
// error alone. Stat and ListFolder both build their entries in StatAt, and FreeSpace can be
// answered by a test hook kept under a mutex.
QByteArray Host(const QString& path)
{
    const QString host = Device::ToHostPath(path);
    if (host.isEmpty())
        return QByteArray();
    return QFile::encodeName(host);
}

// Takes the errno value as an argument, so a caller that has to close descriptors first can save
// the cause and report it afterwards.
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
    // Nanoseconds are cut to whole milliseconds: 5 s and 7900000 ns become 5007.
    return QDateTime::fromMSecsSinceEpoch(qint64(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000, Qt::UTC);
}

// A path relative to an open folder (or to the working folder). With isLink
// the path's own entry is looked at first and a link is then looked through,
// so that an entry that is no link costs one call.
std::optional<FileEntry> StatAt(int dirFd, const char* path, const QString& name, bool* isLink = nullptr)
{
    constexpr unsigned kMask = STATX_BASIC_STATS | STATX_BTIME;
    struct statx sx { };
    int result = ::statx(dirFd, path, isLink ? AT_SYMLINK_NOFOLLOW : 0, kMask, &sx);
    if (result == 0 && isLink) {
        *isLink = S_ISLNK(sx.stx_mode);
        // A link whose target is missing fails in this second call, so it yields no entry and does
        // not appear in a folder listing.
        if (*isLink)
            result = ::statx(dirFd, path, 0, kMask, &sx);
    }
    if (result != 0) {
        // ErrorFromErrno turns ENOENT into the path code; the question here is about one entry, so
        // it becomes the file code.
        SetLastError(
            ErrorFromErrno(errno) == ERROR_PATH_NOT_FOUND ? ERROR_FILE_NOT_FOUND : ErrorFromErrno(errno));
        return std::nullopt;
    }
    FileEntry e;
    e.name = name;
    const bool dir = S_ISDIR(sx.stx_mode);
    e.attributes = dir ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE;
    // Only the owner's write bit counts, not whether this process may write. A file with mode 0444
    // gets 0x20 | 0x01 = 0x21.
    if ((sx.stx_mode & S_IWUSR) == 0)
        e.attributes |= FILE_ATTRIBUTE_READONLY;
    if (name.startsWith(QLatin1Char('.')))
        e.attributes |= FILE_ATTRIBUTE_HIDDEN;
    e.size = dir ? 0 : sx.stx_size;
    struct timespec mt {
        sx.stx_mtime.tv_sec, sx.stx_mtime.tv_nsec
    };
    e.modified = FromTimespec(mt);
    // statx reports in stx_mask which fields it filled; a file system without birth times leaves
    // this bit clear.
    if (sx.stx_mask & STATX_BTIME) {
        struct timespec bt {
            sx.stx_btime.tv_sec, sx.stx_btime.tv_nsec
        };
        e.created = FromTimespec(bt);
    } else {
        // Without a birth time the modification time is the nearer stand-in:
        // the change time moves with every rename and permission change.
        e.created = e.modified;
    }
    Ok();
    return e;
}

std::optional<FileEntry> StatHost(const QByteArray& host, const QString& name)
{
    return StatAt(AT_FDCWD, host.constData(), name);
}

QString LastComponent(const QString& path)
{
    const QString normal = Device::Normalize(path);
    // "\My Documents\a.mp3" gives "a.mp3"; the root "\" gives an empty name.
    return normal.mid(normal.lastIndexOf(QLatin1Char('\\')) + 1);
}

} // namespace

bool FileSystem::Exists(const QString& path)
{
    const QByteArray host = Host(path);
    if (host.isEmpty())
        return FailCode(ERROR_INVALID_NAME);
    struct stat st { };
    // stat follows links, so a link with a missing target counts as not existing.
    return ::stat(host.constData(), &st) == 0 ? Ok() : Fail(errno);
}

bool FileSystem::IsFile(const QString& path)
{
    const QByteArray host = Host(path);
    struct stat st { };
    // Everything that is not a folder passes as a file, special files such as sockets included.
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
        // Relative to the open folder: the host does not walk the whole path
        // again for every entry.
        bool link = false;
        // An entry deleted since readdir returned it has no result here and is left out without
        // failing the listing.
        if (auto e = StatAt(::dirfd(dir), d->d_name, name, &link)) {
            if (link)
                e->attributes |= FILE_ATTRIBUTE_REPARSE_POINT;
            entries.push_back(std::move(*e));
        }
    }
    ::closedir(dir);
    // The root shows the mapped folders (a card mounted elsewhere, the
    // user's home) as its own, in place of any folder of the same name.
    if (Device::Normalize(folder) == QLatin1String("\\")) {
        for (const QString& name : Device::MappedFolders()) {
            // The folder of the same name goes before the mapped one is looked up, so it stays
            // hidden even when the mapped folder cannot be reached.
            std::erase_if(
                entries, [&](const FileEntry& e) { return e.name.compare(name, Qt::CaseInsensitive) == 0; });
            if (auto e = StatHost(Host(QLatin1Char('\\') + name), name); e && e->IsFolder())
                entries.push_back(*e);
        }
    }
    // QString's operator compares code units, so capitals sort before small letters: "Zoo" comes
    // before "apple".
    std::sort(entries.begin(), entries.end(),
        [](const FileEntry& a, const FileEntry& b) { return a.name < b.name; });
    // Clears the error that a skipped entry may have left, since the listing as a whole succeeded.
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
    // rmdir takes only an empty folder; ENOTEMPTY has no case in ErrorFromErrno and reads as
    // ERROR_GEN_FAILURE.
    return ::rmdir(host.constData()) == 0 ? Ok() : Fail(errno);
}

bool FileSystem::DeleteFile(const QString& path)
{
    const QByteArray host = Host(path);
    if (host.isEmpty())
        return FailCode(ERROR_INVALID_NAME);
    struct stat st { };
    // stat follows links, so a link to a folder is refused too. When stat fails the code goes on
    // to unlink, which can still remove a link with a missing target.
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
    // These two mean that the flag or the call is not supported; any other errno is a real failure
    // of the move and must not reach the fallback.
    if (errno != EINVAL && errno != ENOSYS)
        return Fail(errno);
    struct stat st { };
    // lstat sees the entry itself, so even a link with a missing target counts as an existing
    // destination; stat would miss it and rename would replace it.
    if (::lstat(b.constData(), &st) == 0)
        return FailCode(ERROR_ALREADY_EXISTS);
    return ::rename(a.constData(), b.constData()) == 0 ? Ok() : Fail(errno);
}

bool FileSystem::ReplaceFile(const QString& from, const QString& to)
{
    const QByteArray a = Host(from), b = Host(to);
    if (a.isEmpty() || b.isEmpty())
        return FailCode(ERROR_INVALID_NAME);
    // rename cannot cross file systems, so both paths must lie on the same one; otherwise EXDEV is
    // reported as ERROR_GEN_FAILURE.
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
        // close may change errno, so the cause is saved first.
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
        // write may take less than it was given. If it accepts 4096 of 65536 bytes, the next call
        // starts at offset 4096 with 61440 left.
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
        // The break in the write loop leaves only that loop; this one stops the reading as well.
        if (!ok)
            break;
    }
    ::close(in);
    // Some file systems report a failed write only at close, so its result decides too. close
    // stands first in the condition so that it runs after an earlier error as well, whose cause is
    // then kept.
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

namespace {

struct FreeSpaceStandIn {
    QMutex mutex;
    FileSystem::FreeSpaceHook hook;
};

FreeSpaceStandIn& StandIn()
{
    static FreeSpaceStandIn standIn;
    return standIn;
}

} // namespace

void FileSystem::SetFreeSpaceHookForTest(FreeSpaceHook hook)
{
    QMutexLocker lock(&StandIn().mutex);
    StandIn().hook = std::move(hook);
}

std::optional<std::uint64_t> FileSystem::FreeSpace(const QString& folder)
{
    {
        QMutexLocker lock(&StandIn().mutex);
        if (StandIn().hook) {
            // Set before the hook runs, so a hook can leave an error of its own. The hook is
            // called with the mutex held and must not call FreeSpace or SetFreeSpaceHookForTest,
            // which would lock it again.
            SetLastError(ERROR_SUCCESS);
            return StandIn().hook(folder);
        }
    }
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
    // f_bavail leaves out blocks reserved for privileged users and counts in units of f_frsize.
    // Both are widened before multiplying: 2000000 blocks of 4096 bytes are 8192000000, too many
    // for 32 bits.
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
    // An empty file gives an empty array, which differs from the nullopt of a file that could not
    // be opened.
    return file.readAll();
}

bool FileSystem::WriteAtomically(const QString& path, const QByteArray& bytes)
{
    const QString host = Device::ToHostPath(path);
    if (host.isEmpty())
        return FailCode(ERROR_INVALID_NAME);
    return AtomicFile::Write(host, bytes);
}

} // namespace platform
