// SPDX-License-Identifier: MIT
#include "platform/AtomicFile.h"

#include "platform/ErrorCodes.h"
#include "platform/StringIds.h"
#include "platform/Strings.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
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

// Where a write goes once the links are followed, and what it finds there.
struct Plan {
    enum class Kind { Replace, Create, Direct, Refused };
    Kind kind = Kind::Refused;
    QByteArray target; // the final target, links followed
    struct stat st { };
    int refusalId = 0; // a string id when refused for the file's kind
    int err = 0; // errno when it could not even be looked at
    bool append = false; // a file another process holds open (/dev/stdout): added to, never replaced
};

QByteArray FolderOf(const QByteArray& path)
{
    const qsizetype slash = path.lastIndexOf('/');
    return slash < 0 ? QByteArray() : path.left(slash + 1);
}

Plan PlanForOpenFile(const QByteArray& path, AtomicFile::Special special)
{
    Plan plan;
    plan.target = path;
    if (::stat(path.constData(), &plan.st) != 0) {
        plan.err = errno;
        return plan;
    }
    const mode_t type = plan.st.st_mode & S_IFMT;
    if (special == AtomicFile::Special::Stream && (type == S_IFIFO || type == S_IFCHR || type == S_IFREG)) {
        plan.kind = Plan::Kind::Direct;
        plan.append = type == S_IFREG;
    } else {
        plan.refusalId = type == S_IFDIR ? StringId::SaveTargetIsFolder
            : type == S_IFBLK            ? StringId::SaveTargetIsBlockDevice
            : type == S_IFSOCK           ? StringId::SaveTargetIsSocket
                                         : StringId::SaveTargetNotRegular;
    }
    return plan;
}

// A link is followed to its final target, relative links from the link's own
// folder, so that saving through it rewrites the file it names and the link
// stays; a dangling link gives the path of the file to create.
Plan PlanFor(const QByteArray& hostPath, AtomicFile::Special special)
{
    Plan plan;
    QByteArray path = hostPath;
    for (int hops = 0;; ++hops) {
        if (::lstat(path.constData(), &plan.st) != 0) {
            if (errno != ENOENT) {
                plan.err = errno;
                return plan;
            }
            plan.kind = Plan::Kind::Create;
            plan.target = path;
            return plan;
        }
        if (!S_ISLNK(plan.st.st_mode))
            break;
        // /dev/stdout and the like end in a link of /proc naming an open
        // file, whose text ("pipe:[812]", or the path of a file the shell
        // opened) is no name to replace: the open file itself is written.
        if (path.startsWith("/proc/"))
            return PlanForOpenFile(path, special);
        if (hops >= 40) {
            plan.refusalId = StringId::SaveTargetLinkLoop;
            return plan;
        }
        QByteArray link(PATH_MAX, '\0');
        const ssize_t n = ::readlink(path.constData(), link.data(), size_t(link.size()));
        if (n <= 0 || n >= link.size()) {
            plan.err = n < 0 ? errno : ENAMETOOLONG;
            return plan;
        }
        link.truncate(n);
        path = link.startsWith('/') ? link : FolderOf(path) + link;
    }
    plan.target = path;
    const mode_t type = plan.st.st_mode & S_IFMT;
    if (type == S_IFREG)
        plan.kind = Plan::Kind::Replace;
    else if ((type == S_IFIFO || type == S_IFCHR) && special == AtomicFile::Special::Stream)
        plan.kind = Plan::Kind::Direct;
    else if (type == S_IFDIR)
        plan.refusalId = StringId::SaveTargetIsFolder;
    else if (type == S_IFBLK)
        plan.refusalId = StringId::SaveTargetIsBlockDevice;
    else if (type == S_IFSOCK)
        plan.refusalId = StringId::SaveTargetIsSocket;
    else
        plan.refusalId = StringId::SaveTargetNotRegular;
    return plan;
}

bool FailPlan(const Plan& plan)
{
    if (plan.err)
        return Fail(plan.err);
    return FailCode(
        plan.refusalId == StringId::SaveTargetIsFolder ? ERROR_ACCESS_DENIED : ERROR_INVALID_NAME);
}

// The temporary of a write under way, for the signal handlers: a plain buffer
// that a handler may read, valid while the flag is set.
char g_inFlight[PATH_MAX + 1];
volatile std::sig_atomic_t g_inFlightSet = 0;
bool g_signalsInstalled = false;

void NoteInFlight(const QByteArray& temp)
{
    if (!g_signalsInstalled || temp.size() > PATH_MAX)
        return;
    g_inFlightSet = 0;
    std::memcpy(g_inFlight, temp.constData(), size_t(temp.size()) + 1);
    g_inFlightSet = 1;
}

void ClearInFlight() { g_inFlightSet = 0; }

extern "C" void RemoveInFlightAndDie(int sig)
{
    if (g_inFlightSet)
        ::unlink(g_inFlight);
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

// A fresh name beside the target, so the rename stays on one file system and
// never clobbers anything but the target itself; cut so that the temporary
// name stays within the host's name length. Made with O_EXCL: a new file gets
// what the umask leaves of 0666, one that replaces a file starts private and
// takes the replaced file's permissions (TakeOver).
int CreateTemporary(const Plan& plan, QByteArray& temp)
{
    const QByteArray& target = plan.target;
    const mode_t mode = plan.kind == Plan::Kind::Replace ? 0600 : 0666;
    static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    const qsizetype slash = target.lastIndexOf('/');
    const QByteArray stem = FolderOf(target) + '.' + target.mid(slash + 1).left(200) + '.';
    for (int attempt = 0; attempt < 100; ++attempt) {
        temp = stem;
        for (int i = 0; i < 6; ++i)
            temp += kLetters[QRandomGenerator::global()->bounded(int(sizeof kLetters) - 1)];
        NoteInFlight(temp);
        const int fd = ::open(temp.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
        if (fd >= 0 || errno != EEXIST) {
            if (fd < 0)
                ClearInFlight();
            return fd;
        }
    }
    ClearInFlight();
    errno = EEXIST;
    return -1;
}

// The replaced file's owner (only root can give it away) and permissions go
// to its successor; a new file keeps what the umask gave it.
bool TakeOver(int fd, const Plan& plan)
{
    if (plan.kind != Plan::Kind::Replace)
        return true;
    if (::geteuid() == 0 && ::fchown(fd, plan.st.st_uid, plan.st.st_gid) != 0)
        return false;
    // After the owner: a change of owner clears the set-id bits.
    return ::fchmod(fd, plan.st.st_mode & 07777) == 0;
}

bool WriteAll(int fd, const char* data, qint64 length)
{
    qint64 done = 0;
    while (done < length) {
        const ssize_t w = ::write(fd, data + done, size_t(length - done));
        if (w < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += w;
    }
    return true;
}

// A pipe or a device is opened as it is, never created, truncated or
// replaced; what it is is checked again on the open file, in case the name
// was swapped after it was looked at.
// A file held open elsewhere is added to at its end, where the other
// process (the shell of "> file" or ">> file") left it.
int OpenDirect(const QByteArray& target, bool append)
{
    const int fd = ::open(target.constData(), O_WRONLY | O_CLOEXEC | O_NOCTTY | (append ? O_APPEND : 0));
    if (fd < 0)
        return -1;
    struct stat st { };
    if (::fstat(fd, &st) != 0
        || !(S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode) || (append && S_ISREG(st.st_mode)))) {
        ::close(fd);
        errno = EINVAL;
        return -1;
    }
    return fd;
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

bool ValidPath(const QByteArray& path)
{
    return !path.isEmpty() && !path.contains('\0') && !path.endsWith('/');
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

bool AtomicFile::Write(const QString& hostPath, const QByteArray& bytes, qint64 crashAfterBytes,
    Previous previous, Special special)
{
    const QByteArray path = QFile::encodeName(hostPath);
    if (!ValidPath(path))
        return FailCode(ERROR_INVALID_NAME);
    const Plan plan = PlanFor(path, special);
    if (plan.kind == Plan::Kind::Refused)
        return FailPlan(plan);
    const qint64 length
        = crashAfterBytes >= 0 ? std::min<qint64>(crashAfterBytes, bytes.size()) : bytes.size();

    if (plan.kind == Plan::Kind::Direct) {
        const int fd = OpenDirect(plan.target, plan.append);
        if (fd < 0)
            return Fail(errno);
        const bool written = WriteAll(fd, bytes.constData(), length);
        const int err = errno;
        ::close(fd);
        if (!written)
            return Fail(err);
        if (crashAfterBytes >= 0)
            return FailCode(ERROR_WRITE_FAULT);
        SetLastError(ERROR_SUCCESS);
        return true;
    }

    QByteArray temp;
    const int fd = CreateTemporary(plan, temp);
    if (fd < 0)
        return Fail(errno);
    const auto discard = [&temp](int err) {
        ::unlink(temp.constData());
        ClearInFlight();
        return Fail(err);
    };
    if (!TakeOver(fd, plan) || !WriteAll(fd, bytes.constData(), length)) {
        const int err = errno;
        ::close(fd);
        return discard(err);
    }
    if (crashAfterBytes >= 0) {
        // As a process killed here would: half a temporary file, no rename.
        ::close(fd);
        ClearInFlight();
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
        KeepPreviousGeneration(plan.target, FolderOf(plan.target));
    if (::rename(temp.constData(), plan.target.constData()) != 0)
        return discard(errno);
    ClearInFlight();
    SetLastError(ERROR_SUCCESS);
    return true;
}

QString AtomicFile::Refusal(const QString& hostPath, Special special)
{
    const QByteArray path = QFile::encodeName(hostPath);
    if (!ValidPath(path))
        return QString();
    const Plan plan = PlanFor(path, special);
    return plan.refusalId ? Strings::Get(plan.refusalId).arg(hostPath) : QString();
}

AtomicFile::Pending::~Pending() { Discard(); }

QString AtomicFile::Pending::WritePath() const { return QFile::decodeName(m_writePath); }

bool AtomicFile::Pending::Begin(const QString& hostPath, Special special)
{
    Discard();
    const QByteArray path = QFile::encodeName(hostPath);
    if (!ValidPath(path))
        return FailCode(ERROR_INVALID_NAME);
    const Plan plan = PlanFor(path, special);
    if (plan.kind == Plan::Kind::Refused)
        return FailPlan(plan);
    m_target = plan.target;
    m_direct = plan.kind == Plan::Kind::Direct;
    if (m_direct) {
        m_writePath = plan.target;
        SetLastError(ERROR_SUCCESS);
        return true;
    }
    QByteArray temp;
    const int fd = CreateTemporary(plan, temp);
    if (fd < 0)
        return Fail(errno);
    ::close(fd);
    m_writePath = temp;
    m_existed = plan.kind == Plan::Kind::Replace;
    m_mode = plan.st.st_mode;
    m_uid = plan.st.st_uid;
    m_gid = plan.st.st_gid;
    SetLastError(ERROR_SUCCESS);
    return true;
}

bool AtomicFile::Pending::Commit()
{
    if (m_writePath.isEmpty())
        return FailCode(ERROR_INVALID_HANDLE);
    if (m_direct) {
        m_writePath.clear();
        SetLastError(ERROR_SUCCESS);
        return true;
    }
    // Whoever filled the temporary may have made it anew: the target's
    // permissions are given to what is there now.
    const int fd = ::open(m_writePath.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return Fail(errno);
    Plan plan;
    plan.kind = m_existed ? Plan::Kind::Replace : Plan::Kind::Create;
    plan.st.st_mode = m_mode;
    plan.st.st_uid = m_uid;
    plan.st.st_gid = m_gid;
    struct stat st { };
    bool ready = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && TakeOver(fd, plan) && ::fsync(fd) == 0;
    int err = ready ? 0 : errno;
    if (::close(fd) != 0 && ready) {
        ready = false;
        err = errno;
    }
    if (!ready || ::rename(m_writePath.constData(), m_target.constData()) != 0) {
        if (ready)
            err = errno;
        Discard();
        return Fail(err);
    }
    m_writePath.clear();
    ClearInFlight();
    SetLastError(ERROR_SUCCESS);
    return true;
}

void AtomicFile::Pending::Discard()
{
    if (!m_direct && !m_writePath.isEmpty()) {
        ::unlink(m_writePath.constData());
        ClearInFlight();
    }
    m_writePath.clear();
}

bool AtomicFile::IsTemporaryName(const QString& fileName)
{
    // ".<name>." and six letters or digits: the name of every temporary made
    // here, the previous generation's ".bak.XXXXXX" among them.
    const qsizetype n = fileName.size();
    if (n < 9 || !fileName.startsWith(u'.') || fileName.at(n - 7) != u'.')
        return false;
    for (qsizetype i = n - 6; i < n; ++i) {
        const QChar c = fileName.at(i);
        if (c.unicode() > 0x7f || !c.isLetterOrNumber())
            return false;
    }
    return true;
}

int AtomicFile::RemoveStaleTemporaries(const QString& hostFolder)
{
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-60);
    int removed = 0;
    const QFileInfoList entries
        = QDir(hostFolder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks);
    for (const QFileInfo& entry : entries) {
        if (IsTemporaryName(entry.fileName()) && entry.lastModified().toUTC() < before
            && QFile::remove(entry.absoluteFilePath()))
            ++removed;
    }
    return removed;
}

void AtomicFile::RemoveTemporaryOnSignals()
{
    g_signalsInstalled = true;
    for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction action { };
        action.sa_handler = RemoveInFlightAndDie;
        sigemptyset(&action.sa_mask);
        ::sigaction(sig, &action, nullptr);
    }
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
