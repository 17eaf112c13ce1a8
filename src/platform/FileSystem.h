// SPDX-License-Identifier: MIT
// File operations on device paths. Each operation sets the thread's last
// error (ErrorCodes.h) and reports failure by its result.
#pragma once

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace platform {

enum FileAttribute : std::uint32_t {
    FILE_ATTRIBUTE_READONLY = 0x01,
    FILE_ATTRIBUTE_HIDDEN = 0x02,
    FILE_ATTRIBUTE_DIRECTORY = 0x10,
    FILE_ATTRIBUTE_ARCHIVE = 0x20,
    FILE_ATTRIBUTE_NORMAL = 0x80,
    /// A symbolic link (its other attributes are those of what it points at):
    /// walks never follow one and clean-ups never delete through one.
    FILE_ATTRIBUTE_REPARSE_POINT = 0x400,
};

struct FileEntry {
    QString name; ///< the entry's own name, without its folder
    std::uint32_t attributes = 0;
    std::uint64_t size = 0;
    QDateTime created; ///< UTC; the birth time where the host keeps one, else the modification time
    QDateTime modified; ///< UTC

    bool IsFolder() const { return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0; }
    bool IsLink() const { return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0; }
};

class FileSystem {
public:
    static bool Exists(const QString& path);
    static bool IsFile(const QString& path);
    static bool IsFolder(const QString& path);
    /// Attributes, size and times of one path.
    static std::optional<FileEntry> Stat(const QString& path);
    /// The entries of a folder, without "." and "..", in name order.
    static std::vector<FileEntry> ListFolder(const QString& folder);

    /// Creates one folder; its parent must exist. Fails when it exists already.
    static bool CreateFolder(const QString& path);
    static bool RemoveFolder(const QString& path);
    static bool DeleteFile(const QString& path);
    /// Moves a file or folder; fails when the destination exists.
    static bool Rename(const QString& from, const QString& to);
    /// Replaces the destination atomically when it exists.
    static bool ReplaceFile(const QString& from, const QString& to);
    static bool CopyFile(const QString& from, const QString& to, bool failIfExists);
    /// Free bytes available to the user on the volume of a folder.
    static std::optional<std::uint64_t> FreeSpace(const QString& folder);
    /// Tests stand in for the volumes: while a hook is set, it answers every
    /// FreeSpace question (with the device path asked about). An empty hook
    /// gives the host's answers again.
    using FreeSpaceHook = std::function<std::optional<std::uint64_t>(const QString& folder)>;
    static void SetFreeSpaceHookForTest(FreeSpaceHook hook);

    static std::optional<QByteArray> ReadAll(const QString& path);
    /// Writes through a temporary file beside the target, then renames it
    /// over (AtomicFile, which host files use directly).
    static bool WriteAtomically(const QString& path, const QByteArray& bytes);
};

} // namespace platform
