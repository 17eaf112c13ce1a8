// SPDX-License-Identifier: MIT
// The library: what the download folders of every storage hold, found by
// walking them. The folder rows of the folder chooser, the entries in the
// order they were first found (sorted in place by the library screen) and
// the same entries newest first. Nothing is stored between runs.
#pragma once

#include "library/LibraryEntry.h"
#include "library/LibraryFolder.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <vector>

class CSettings;

namespace platform {
class Registry;
struct FileEntry;
} // namespace platform

class MediaLibrary {
public:
    /// Walks the storages the settings name and tells media files by the
    /// associations of their registry store.
    explicit MediaLibrary(CSettings& settings);
    ~MediaLibrary();
    MediaLibrary(const MediaLibrary&) = delete;
    MediaLibrary& operator=(const MediaLibrary&) = delete;

    /// No rows and no entries, as before start.
    void Clear();

    /// Puts "[All]", "[Audio]" and "[Video]" (strings 21120 to 21122, fixed)
    /// in front of the folder rows. Once: a second call finds them there.
    void AddFixedLibraryFolders();

    /// Walks the download roots of My Device, the storage card and the
    /// internal storage (those that are there), records new files and
    /// channel folders, prunes what has gone, and rebuilds the recent list.
    /// Symbolic links below a root are neither walked into nor recorded.
    void RefreshLibrary();
    /// The walk of one channel folder and every folder below it.
    void ScanFolder(const QString& folder, const QString& channel);

    const std::vector<std::unique_ptr<LibraryFolder>>& Folders() const { return m_folders; }
    const std::vector<std::unique_ptr<LibraryEntry>>& Entries() const { return m_entries; }
    /// The entries newest first; equal times in the order of Entries() at the
    /// last scan.
    const std::vector<LibraryEntry*>& Recent() const { return m_recent; }

    const LibraryFolder* FindFolder(const QString& name) const;
    LibraryEntry* FindEntry(const QString& path) const;

    /// Sorts the entries in place (LibrarySort.h modes).
    void Sort(std::uint32_t mode);
    /// The audio and video entries the library screen lists for a folder, in
    /// the entries' present order: "[All]" (also for an empty name) every
    /// one, "[Audio]" and "[Video]" one kind, any other name the entries of
    /// that channel folder.
    std::vector<LibraryEntry*> FolderEntries(const QString& folder) const;
    /// The first `limit` audio and video entries of the recent list.
    std::vector<LibraryEntry*> RecentMedia(int limit = 10) const;

    /// Deletes the entry's file; on success the entry leaves both lists and
    /// is freed. False (with the platform's last error) when the file cannot
    /// be deleted, or when its path now leads through a symbolic link below
    /// its storage root or lies below no storage root (ERROR_ACCESS_DENIED):
    /// the entry then stays.
    bool DeleteFile(LibraryEntry* entry);

    /// Whether a device path lies below one of the storage roots as they are
    /// now, reached without a symbolic link below that root.
    bool IsInsideStorage(const QString& path) const;
    /// The download roots of the storages that are there now, in walk order.
    QStringList StorageRoots() const;

private:
    CSettings& m_settings;
    platform::Registry& m_registry;
    // A known file is found by its folder and name, hashed: a rescan of many
    // files costs one look-up per file, not a search of the list, and the
    // set holds one pointer per file, no path. It is made when first asked,
    // so a single walk (the command line's) never makes it.
    struct KnownEntry {
        LibraryEntry* entry = nullptr;
        friend bool operator==(const KnownEntry& a, const KnownEntry& b)
        {
            return a.entry->location == b.entry->location && a.entry->fileName == b.entry->fileName;
        }
        friend size_t qHash(const KnownEntry& known, size_t seed)
        {
            return qHashMulti(seed, known.entry->location, known.entry->fileName);
        }
    };

    // The host path of each folder is carried down the walk: a name found in
    // a folder maps to the folder's host path plus that name, and mapping
    // every file's device path from the root again was most of a scan.
    /// A new location has no entry yet, so its files are not looked up.
    bool FileRule(const LibraryLocation& location, bool newLocation, const QString& hostFolder,
        const platform::FileEntry& file);
    bool WalkFolder(const QString& folder, const QString& hostFolder, const QString& channel);
    /// The one location of a folder; a folder first met takes the channel.
    const LibraryLocation* LocationOf(const QString& folder, const QString& channel, bool& made);
    LibraryEntry* Known(const LibraryLocation* location, const QString& name) const;
    /// The kind of a file first found, by MediaType::KindOf.
    int KindOfNewFile(const LibraryEntry& file, const QString& hostFolder);
    void WalkRoot(const QString& root);
    void PruneFolders();
    void PruneEntries();
    void RebuildRecent();

    std::vector<std::unique_ptr<LibraryFolder>> m_folders;
    std::vector<std::unique_ptr<LibraryEntry>> m_entries;
    std::vector<LibraryEntry*> m_recent;
    mutable QSet<KnownEntry> m_known;
    mutable bool m_knownMade = false;
    // Every folder met since the last Clear (entries point at them), found
    // by device path.
    std::vector<std::unique_ptr<LibraryLocation>> m_locations;
    QHash<QString, const LibraryLocation*> m_locationOfFolder;
    QSet<QString> m_folderNames;
    QSet<QString> m_seenFolders;
    std::uint32_t m_scan = 0;
    // The kinds of the extensions met in this walk that the MIME database
    // knows by name (-1: it does not, so each file's content decides).
    QHash<QString, int> m_kindOfExtension;
};
