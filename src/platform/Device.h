// SPDX-License-Identifier: MIT
// The device: a host folder that stands for the handheld's whole file system,
// and the mapping of device paths ("\My Documents\Podcasts") onto host paths.
#pragma once

#include <QString>
#include <QStringList>

namespace platform {

enum class SpecialFolder {
    ProgramFiles, ///< "\Program Files"
    Personal, ///< "\My Documents"
    Windows, ///< "\Windows"
};

class Device {
public:
    /// The one step that brings the device up: chooses the device root (empty:
    /// PODCASTS_DEVICE_ROOT, else $XDG_DATA_HOME/podcasts/device), creates its
    /// standard folders, loads its registry store and the folder mappings the
    /// store names. The programs call it at start, tests with a fresh
    /// temporary folder; a later call moves the process to another device.
    /// False when the root folder cannot be made.
    static bool Open(const QString& hostRoot = QString());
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

    /// Maps a top-level device folder (a storage folder such as "Storage Card")
    /// onto a host folder such as a mounted card under /media. The mapping is
    /// kept until the next Open, which reads the registry values under HKLM
    /// "Platform\Mounts" (value name = folder, text = host path).
    static void MapFolder(const QString& topFolder, const QString& hostPath);
    static void UnmapFolder(const QString& topFolder);
    /// Whether a top-level device folder is mapped onto a host folder.
    static bool IsMappedFolder(const QString& topFolder);
    /// The mapped top-level folders, by the names they were mapped under.
    static QStringList MappedFolders();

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
