// SPDX-License-Identifier: MIT
// The device: a host folder that stands for the handheld's whole file system,
// and the mapping of device paths ("\My Documents\Podcasts") onto host paths.
#pragma once

#include <QString>
#include <QStringList>

struct stat;

namespace platform {

class Registry;

enum class SpecialFolder {
    ProgramFiles, ///< "\Program Files"
    Personal, ///< "\My Documents"
    Windows, ///< "\Windows"
};

class Device {
public:
    /// Brings the device up: chooses the device root (empty:
    /// PODCASTS_DEVICE_ROOT, else $XDG_DATA_HOME/podcasts/device), creates its
    /// standard folders and maps the user's home. The session calls it, then
    /// loads the root's registry store (RegistryFile) and maps the folders it
    /// names (MapFoldersFrom); a later call moves the process to another
    /// device. False when the root folder cannot be made.
    static bool Open(const QString& hostRoot = QString());
    /// Host path of the open device's registry store; empty while none is open.
    static QString RegistryFile();
    /// Maps the folders a registry store names onto host folders (see MapFolder).
    static void MapFoldersFrom(const Registry& registry);
    /// The root the environment names, without opening or creating anything
    /// (the single-instance check runs before the device is opened).
    static QString RootFromEnvironment();

    /// Host folder of the device root; empty while no device is open.
    static QString Root();

    static QString SpecialFolderPath(SpecialFolder folder);

    /// "\A\B": separators turned into backslashes, "." and empty parts dropped,
    /// ".." resolved but never above the root. Empty when the path holds a NUL.
    static QString Normalize(const QString& devicePath);

    /// Host path of a device path; empty when it is not a usable device path
    /// or no device is open. The result always lies inside the device root or
    /// a mapped folder.
    static QString ToHostPath(const QString& devicePath);

    /// What a mapped host folder is: a card's or a stick's mount point, which
    /// is there only while something is mounted on it, or a plain folder.
    enum class Mapping { MountPoint, PlainFolder };
    /// Maps a top-level device folder (a storage folder such as "Storage Card")
    /// onto a host folder such as a mounted card under /media. The mapping is
    /// kept until the next Open. MapFoldersFrom reads the registry values
    /// under HKLM "Platform\Mounts" (value name = folder, text = host path); a
    /// DWORD 1 of the same name under HKLM "Platform\PlainFolders" makes it a
    /// plain folder.
    static void MapFolder(
        const QString& topFolder, const QString& hostPath, Mapping mapping = Mapping::MountPoint);
    static void UnmapFolder(const QString& topFolder);
    /// Whether a top-level device folder is mapped onto a host folder.
    static bool IsMappedFolder(const QString& topFolder);
    /// The mapped top-level folders, by the names they were mapped under.
    static QStringList MappedFolders();

    /// Whether a storage folder is there to hold files now: it is a folder,
    /// and when it lies in a top-level folder mapped onto a mount point, that
    /// host folder is a mount point at this moment. The folder an unmounted
    /// card leaves behind lies on the system disk and counts as absent.
    static bool IsStoragePresent(const QString& devicePath);
    /// Whether a host folder is a mount point: on another device than its
    /// parent, or listed in /proc/self/mountinfo (a bind mount of the same
    /// file system).
    static bool IsMountPoint(const QString& hostPath);
    /// The device rule of IsMountPoint for a folder's and its parent's stat:
    /// another device, or the root of the file system (its own parent).
    static bool IsOwnDevice(const struct stat& folder, const struct stat& parent);

    /// The top-level folder that shows the user's home folder on the host
    /// ("\Home"), mapped at every Reset, so that the user can pick their own
    /// files (an OPML export of another program in ~/Downloads) and export to
    /// them. The program's own data never goes there: see IsInHomeFolder.
    static inline const QString kHomeFolder = QStringLiteral("Home");
    /// Whether a device path is the home folder or lies below it. Walks, the
    /// download roots and the feed cache refuse such paths: the user's files
    /// are chosen one by one, never cleaned up or filled with downloads.
    static bool IsInHomeFolder(const QString& devicePath);
};

} // namespace platform
