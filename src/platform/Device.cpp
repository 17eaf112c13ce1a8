// SPDX-License-Identifier: MIT
#include "platform/Device.h"

#include "platform/Registry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QReadWriteLock>
#include <QStandardPaths>
#include <QStringList>

#include <sys/stat.h>

namespace platform {

namespace {

// Translates backslash device paths into host paths and tells whether the storage behind them is
// present. One root and a table of mapped top folders, guarded by a read-write lock, serve the
// whole process. Open sets the root and clears the table, so MapFoldersFrom has to run after it. A
// lookup normalizes the path, then swaps its first component for a mapped host folder or puts the
// root in front.
struct DeviceState {
    QReadWriteLock lock;
    QString root; // empty while no device is open
    struct Mount {
        QString name; ///< as it was mapped
        QString host;
        Device::Mapping mapping = Device::Mapping::MountPoint;
    };
    QMap<QString, Mount> mounts; // lower-case top folder -> mount
};

DeviceState& State()
{
    static DeviceState state;
    return state;
}

const QString kMountsKey = QStringLiteral("Platform\\Mounts");
const QString kPlainFoldersKey = QStringLiteral("Platform\\PlainFolders");

// A mount point field of /proc/self/mountinfo, with its octal escapes
// ("\040" for a space) undone.
QString MountInfoPath(const QByteArray& field)
{
    QByteArray out;
    for (qsizetype i = 0; i < field.size(); ++i) {
        // An escape needs three characters after the backslash. A shorter tail, or one that is not
        // octal, is copied as it stands.
        if (field[i] == '\\' && i + 3 < field.size()) {
            bool ok = false;
            const int code = field.mid(i + 1, 3).toInt(&ok, 8);
            if (ok) {
                out += char(code);
                i += 3;
                continue;
            }
        }
        out += field[i];
    }
    // Decoded only once all bytes are together, since one character of a name may take several.
    return QFile::decodeName(out);
}

bool ListedInMountInfo(const QString& canonical)
{
    QFile info(QStringLiteral("/proc/self/mountinfo"));
    if (!info.open(QIODevice::ReadOnly))
        return false;
    // "36 35 98:0 /mnt1 /mnt2 rw,noatime master:1 - ext3 /dev/root rw": the
    // fifth field is the mount point.
    for (const QByteArray& line : info.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() > 4 && MountInfoPath(fields[4]) == canonical)
            return true;
    }
    return false;
}

bool CreateLayout(const QString& root)
{
    QDir dir;
    bool made = true;
    // mkpath stands before "&& made", so one failure does not keep the remaining folders from
    // being tried.
    for (const char* folder : {"My Documents", "Program Files", "Windows", "Temp"})
        made = dir.mkpath(root + QLatin1Char('/') + QLatin1String(folder)) && made;
    return made;
}

} // namespace

QString Device::RootFromEnvironment()
{
    const QString fromEnv = qEnvironmentVariable("PODCASTS_DEVICE_ROOT");
    if (!fromEnv.isEmpty())
        return QDir(fromEnv).absolutePath();
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
        + QStringLiteral("/podcasts/device");
}

bool Device::Open(const QString& hostRoot)
{
    DeviceState& s = State();
    const QString root = hostRoot.isEmpty() ? Device::RootFromEnvironment() : QDir(hostRoot).absolutePath();
    {
        // The lock ends with this block because MapFolder below takes it again, and it is not
        // recursive.
        QWriteLocker write(&s.lock);
        s.root = root;
        s.mounts.clear();
    }
    const bool made = CreateLayout(root);

    // The user's home, unless there is none to speak of (HOME unset gives
    // the file system's root, which is no one's own folder).
    const QString home = QDir::homePath();
    if (!home.isEmpty() && !QDir(home).isRoot() && QFileInfo(home).isDir())
        MapFolder(kHomeFolder, home, Mapping::PlainFolder);
    // Tells only of the layout: on false the root stays set and the home folder may be mapped.
    return made;
}

QString Device::RegistryFile()
{
    const QString root = Root();
    return root.isEmpty() ? QString() : root + QStringLiteral("/Windows/registry.json");
}

void Device::MapFoldersFrom(const Registry& reg)
{
    // Storage folders the user mapped onto host mount points.
    for (const QString& name : reg.ValueNames(Hive::LocalMachine, kMountsKey)) {
        const auto host = reg.GetString(Hive::LocalMachine, kMountsKey, name);
        if (!host || host->isEmpty())
            continue;
        // The same value name is looked up under both keys; without a 1 here the folder counts as
        // a mount point.
        const bool plain = reg.GetDword(Hive::LocalMachine, kPlainFoldersKey, name).value_or(0) == 1;
        MapFolder(name, *host, plain ? Mapping::PlainFolder : Mapping::MountPoint);
    }
}

QString Device::Root()
{
    QReadLocker read(&State().lock);
    return State().root;
}

QString Device::SpecialFolderPath(SpecialFolder folder)
{
    switch (folder) {
    case SpecialFolder::ProgramFiles:
        return QStringLiteral("\\Program Files");
    case SpecialFolder::Personal:
        return QStringLiteral("\\My Documents");
    case SpecialFolder::Windows:
        return QStringLiteral("\\Windows");
    }
    return QString();
}

QString Device::Normalize(const QString& devicePath)
{
    // A zero character would cut the path short in the host's C calls. The empty result marks it
    // as invalid, while an empty input gives "\".
    if (devicePath.contains(QChar(0)))
        return QString();
    QStringList parts;
    QString current;
    auto flush = [&]() {
        // ".." at the top is dropped, so no path climbs above the device root: "Temp/a/..\..\..\b"
        // becomes "\b".
        if (current == QLatin1String("..")) {
            if (!parts.isEmpty())
                parts.removeLast();
        } else if (!current.isEmpty() && current != QLatin1String(".")) {
            parts.append(current);
        }
        current.clear();
    };
    for (QChar c : devicePath) {
        if (c == QLatin1Char('\\') || c == QLatin1Char('/'))
            flush();
        else
            current.append(c);
    }
    // The last component has no separator after it to flush it.
    flush();
    return QLatin1Char('\\') + parts.join(QLatin1Char('\\'));
}

QString Device::ToHostPath(const QString& devicePath)
{
    if (devicePath.isEmpty())
        return QString();
    const QString normal = Normalize(devicePath);
    if (normal.isEmpty())
        return QString();

    // For "\" this leaves an empty list, which yields the root itself.
    QStringList parts = normal.mid(1).split(QLatin1Char('\\'), Qt::SkipEmptyParts);
    // Held to the end, as the iterator points into the shared table.
    QReadLocker read(&State().lock);
    QString base = State().root;
    if (base.isEmpty())
        return QString();
    if (!parts.isEmpty()) {
        // Only the top folder is matched without case; the rest keeps its spelling. With "Card"
        // mapped to /media/sd, "\card\A.mp3" gives "/media/sd/A.mp3".
        const auto mount = State().mounts.constFind(parts.first().toLower());
        if (mount != State().mounts.constEnd()) {
            base = mount->host;
            parts.removeFirst();
        }
    }
    if (parts.isEmpty())
        return base;
    return base + QLatin1Char('/') + parts.join(QLatin1Char('/'));
}

void Device::MapFolder(const QString& topFolder, const QString& hostPath, Mapping mapping)
{
    const QString name = Normalize(topFolder).mid(1);
    // Lookups use a single component, so a nested name could not be found; it is ignored, as is
    // the root.
    if (name.isEmpty() || name.contains(QLatin1Char('\\')))
        return;
    QWriteLocker write(&State().lock);
    // A folder mapped again under the same name, whatever its case, replaces the earlier entry.
    State().mounts.insert(name.toLower(), DeviceState::Mount {name, QDir(hostPath).absolutePath(), mapping});
}

void Device::UnmapFolder(const QString& topFolder)
{
    const QString name = Normalize(topFolder).mid(1);
    QWriteLocker write(&State().lock);
    State().mounts.remove(name.toLower());
}

bool Device::IsMappedFolder(const QString& topFolder)
{
    // Takes a deeper path too: "\Card\Music" asks about "Card".
    const QString name = Normalize(topFolder).mid(1).section(QLatin1Char('\\'), 0, 0);
    QReadLocker read(&State().lock);
    return !name.isEmpty() && State().mounts.contains(name.toLower());
}

QStringList Device::MappedFolders()
{
    QReadLocker read(&State().lock);
    QStringList names;
    for (const DeviceState::Mount& mount : State().mounts)
        names.append(mount.name);
    return names;
}

bool Device::IsOwnDevice(const struct stat& folder, const struct stat& parent)
{
    // Another file system than the parent's means something is mounted here; the same inode as the
    // parent's is the host's "/", its own parent.
    return folder.st_dev != parent.st_dev || folder.st_ino == parent.st_ino;
}

bool Device::IsMountPoint(const QString& hostPath)
{
    // Links are resolved first, so that "/.." is the real parent and the text can equal a
    // mountinfo entry. A missing path gives an empty string.
    const QString canonical = QFileInfo(hostPath).canonicalFilePath();
    if (canonical.isEmpty())
        return false;
    struct stat folder { };
    struct stat parent { };
    const QByteArray native = QFile::encodeName(canonical);
    if (::stat(native.constData(), &folder) != 0 || !S_ISDIR(folder.st_mode))
        return false;
    if (::stat((native + "/..").constData(), &parent) != 0)
        return false;
    // A bind mount within one file system shares its parent's device number, so only the mount
    // table shows it.
    return IsOwnDevice(folder, parent) || ListedInMountInfo(canonical);
}

bool Device::IsStoragePresent(const QString& devicePath)
{
    const QString normal = Normalize(devicePath);
    const QString host = ToHostPath(normal);
    if (host.isEmpty() || !QFileInfo(host).isDir())
        return false;
    const QString top = normal.mid(1).section(QLatin1Char('\\'), 0, 0).toLower();
    QString mountPoint;
    {
        QReadLocker read(&State().lock);
        const auto mount = State().mounts.constFind(top);
        // A folder under the root or a plain one is present once its directory exists. A mount
        // point's directory can remain with nothing mounted on it, so it is checked further.
        if (mount == State().mounts.constEnd() || mount->mapping == Mapping::PlainFolder)
            return true;
        // Copied out so that the lock is not held during the file system calls.
        mountPoint = mount->host;
    }
    return IsMountPoint(mountPoint);
}

bool Device::IsInHomeFolder(const QString& devicePath)
{
    // With ".." resolved first, a path that only passes through the home folder does not count.
    const QString normal = Normalize(devicePath);
    // Without case, as the mapping matches folder names; whether or not the
    // home is mapped, so that no setting can make the folder a storage.
    const QString top = normal.mid(1).section(QLatin1Char('\\'), 0, 0);
    return top.compare(kHomeFolder, Qt::CaseInsensitive) == 0;
}

} // namespace platform
