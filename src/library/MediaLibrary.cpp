// SPDX-License-Identifier: MIT
#include "library/MediaLibrary.h"

#include "library/LibrarySort.h"
#include "platform/Device.h"
#include "platform/ErrorCodes.h"
#include "platform/FileSystem.h"
#include "platform/MediaType.h"
#include "platform/Registry.h"
#include "platform/StringIds.h"
#include "platform/Strings.h"
#include "settings/CSettings.h"
#include "settings/StorageFolderChoice.h"
#include "util/FileUtil.h"

#include <QFileInfo>
#include <QMimeDatabase>
#include <QStringBuilder>

#include <algorithm>
#include <new>

using platform::FileEntry;
using platform::FileSystem;

namespace {

constexpr int kAllText = platform::StringId::FolderAll;
constexpr int kAudioText = platform::StringId::FolderAudio;
constexpr int kVideoText = platform::StringId::FolderVideo;

// A listed name is one path component (no separator, never "." or ".."),
// so it maps to its folder's host path plus itself.
QString HostChild(const QString& hostFolder, const QString& name)
{
    return hostFolder.isEmpty() ? QString() : hostFolder + QLatin1Char('/') + name;
}

// The device path of a listed folder, sized to fit: its location keeps it
// for as long as the library lists its files.
QString DeviceChild(const QString& folder, const QString& name) { return folder % QLatin1Char('\\') % name; }

bool IsMedia(const LibraryEntry& entry)
{
    return entry.mediaKind == MediaKindAudio || entry.mediaKind == MediaKindVideo;
}

} // namespace

MediaLibrary::MediaLibrary(CSettings& settings)
    : m_settings(settings)
    , m_registry(settings.Store())
{
}
MediaLibrary::~MediaLibrary() = default;

void MediaLibrary::Clear()
{
    m_recent.clear();
    m_known.clear();
    m_knownMade = false;
    m_entries.clear();
    m_locationOfFolder.clear();
    m_locations.clear();
    m_folders.clear();
    m_folderNames.clear();
    m_seenFolders.clear();
}

void MediaLibrary::AddFixedLibraryFolders()
{
    if (std::any_of(m_folders.begin(), m_folders.end(), [](const auto& f) { return f->fixed; }))
        return;
    // Built from the end, each in front of the ones before it.
    for (const auto& [text, kind] : {std::pair {kVideoText, LibraryFolderVideo},
             std::pair {kAudioText, LibraryFolderAudio}, std::pair {kAllText, LibraryFolderAll}}) {
        auto row = std::unique_ptr<LibraryFolder>(new (std::nothrow) LibraryFolder);
        if (!row)
            return;
        row->name = platform::Strings::Get(text);
        row->fixed = true;
        row->kind = kind;
        m_folderNames.insert(row->name);
        m_folders.insert(m_folders.begin(), std::move(row));
    }
}

QStringList MediaLibrary::StorageRoots() const
{
    // The card's and the internal storage's paths are empty while their
    // profile is absent, so a storage that is not there is not walked.
    QStringList roots;
    for (const QString& root : {m_settings.GetMyDevicePath(), m_settings.GetStorageCardPath(),
             m_settings.GetInternalStoragePath()}) {
        if (!root.isEmpty() && !roots.contains(root))
            roots.append(root);
    }
    // Downloads made before My Storage moved to a folder of the user's choice.
    for (const QString& root : StorageFolderChoice::EarlierRoots(m_settings.Store())) {
        if (!roots.contains(root))
            roots.append(root);
    }
    return roots;
}

void MediaLibrary::RefreshLibrary()
{
    m_settings.UpdateStorageCardPath(false);
    m_settings.UpdateMyStoragePath(false);

    ++m_scan;
    m_seenFolders.clear();
    // The store's associations may have changed since the last walk.
    m_kindOfExtension.clear();
    {
        // Each new file's kind looks up its extension in the store; held as
        // a batch, the store is read from its file once for the whole walk
        // instead of being checked on disk once per file. The walk changes
        // nothing in it, so the batch saves nothing.
        const platform::Registry::Batch oneLook(m_registry);
        for (const QString& root : StorageRoots())
            WalkRoot(root);
    }

    // What this walk did not meet is gone: a file or folder removed, a
    // storage taken out, or a name that now is a symbolic link. Deciding by
    // the walk itself costs no second look at each file.
    PruneFolders();
    PruneEntries();
    RebuildRecent();
}

void MediaLibrary::WalkRoot(const QString& root)
{
    const QString hostRoot = platform::Device::ToHostPath(root);
    // Below the device's own root a top folder may be mapped elsewhere.
    const bool deviceRoot = platform::Device::Normalize(root) == QLatin1String("\\");
    const LibraryLocation* here = nullptr;
    bool made = false;
    for (const FileEntry& entry : FileSystem::ListFolder(root)) {
        if (entry.IsLink())
            continue;
        if (!entry.IsFolder()) {
            if (!here)
                here = LocationOf(root, QString(), made);
            // Below the device's root every name maps on its own (no host folder).
            if (!here || !FileRule(*here, made, deviceRoot ? QString() : hostRoot, entry))
                return;
            continue;
        }
        const QString path = DeviceChild(root, entry.name);
        const QString hostPath
            = deviceRoot ? platform::Device::ToHostPath(path) : HostChild(hostRoot, entry.name);
        if (!m_folderNames.contains(entry.name)) {
            auto row = std::unique_ptr<LibraryFolder>(new (std::nothrow) LibraryFolder);
            if (!row)
                return;
            row->name = entry.name;
            row->kind = LibraryFolderChannel;
            m_folderNames.insert(entry.name);
            m_folders.push_back(std::move(row));
        }
        m_seenFolders.insert(entry.name);
        if (!WalkFolder(path, hostPath, entry.name))
            return;
    }
}

void MediaLibrary::ScanFolder(const QString& folder, const QString& channel)
{
    m_kindOfExtension.clear();
    WalkFolder(folder, platform::Device::ToHostPath(folder), channel);
}

bool MediaLibrary::WalkFolder(const QString& folder, const QString& hostFolder, const QString& channel)
{
    const LibraryLocation* here = nullptr;
    bool made = false;
    for (const FileEntry& entry : FileSystem::ListFolder(folder)) {
        // A link could lead anywhere on the host, or back up into the walk.
        if (entry.IsLink())
            continue;
        if (entry.IsFolder()) {
            if (!WalkFolder(DeviceChild(folder, entry.name), HostChild(hostFolder, entry.name), channel))
                return false;
            continue;
        }
        if (!here)
            here = LocationOf(folder, channel, made);
        if (!here || !FileRule(*here, made, hostFolder, entry))
            return false;
    }
    return true;
}

const LibraryLocation* MediaLibrary::LocationOf(const QString& folder, const QString& channel, bool& made)
{
    made = false;
    if (const LibraryLocation* known = m_locationOfFolder.value(folder))
        return known;
    auto location = std::unique_ptr<LibraryLocation>(new (std::nothrow) LibraryLocation);
    if (!location)
        return nullptr;
    location->folder = folder;
    location->channelFolder = channel;
    m_locationOfFolder.insert(folder, location.get());
    m_locations.push_back(std::move(location));
    made = true;
    return m_locations.back().get();
}

LibraryEntry* MediaLibrary::Known(const LibraryLocation* location, const QString& name) const
{
    if (!m_knownMade) {
        m_known.reserve(qsizetype(m_entries.size()));
        for (const auto& entry : m_entries)
            m_known.insert(KnownEntry {entry.get()});
        m_knownMade = true;
    }
    LibraryEntry probe;
    probe.location = location;
    probe.fileName = name;
    const auto known = m_known.constFind(KnownEntry {&probe});
    return known == m_known.constEnd() ? nullptr : known->entry;
}

bool MediaLibrary::FileRule(
    const LibraryLocation& location, bool newLocation, const QString& hostFolder, const FileEntry& file)
{
    if (LibraryEntry* known = newLocation ? nullptr : Known(&location, file.name)) {
        // A known file keeps the kind, size and time it was first found with.
        known->scan = m_scan;
        return true;
    }
    if (file.size == 0)
        return true; // a download just begun; recorded once it has content
    auto entry = std::unique_ptr<LibraryEntry>(new (std::nothrow) LibraryEntry);
    if (!entry)
        return false;
    entry->fileName = file.name;
    entry->location = &location;
    entry->mediaKind = KindOfNewFile(*entry, hostFolder);
    entry->created = FileTimeFromUtc(file.created);
    entry->size = file.size;
    entry->scan = m_scan;
    if (m_knownMade)
        m_known.insert(KnownEntry {entry.get()});
    m_entries.push_back(std::move(entry));
    return true;
}

int MediaLibrary::KindOfNewFile(const LibraryEntry& file, const QString& hostFolder)
{
    const QString& name = file.fileName;
    // Only a file the answer is not known for is read, so its host path is
    // made only then.
    const auto hostPath = [&] {
        return hostFolder.isEmpty() ? platform::Device::ToHostPath(file.Path())
                                    : QString(hostFolder % QLatin1Char('/') % name);
    };
    // A name the MIME database knows by its extension gets the kind of that
    // extension, so one file per extension is judged and the rest of a
    // walk's thousands take its answer: the database's name match costs far
    // more than the file's stat. A name it does not know is judged by its
    // content, file by file.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0 || dot + 1 >= name.size())
        return platform::MediaType::KindOf(m_registry, name, hostPath());
    // An ASCII extension is lowered on the stack and looked up in place;
    // only a new one is copied into the table.
    char16_t lowered[16];
    const qsizetype length = name.size() - dot - 1;
    const char16_t* text = reinterpret_cast<const char16_t*>(name.utf16()) + dot + 1;
    bool ascii = length <= qsizetype(std::size(lowered));
    for (qsizetype i = 0; ascii && i < length; ++i) {
        ascii = text[i] < 0x80;
        lowered[i] = text[i] >= u'A' && text[i] <= u'Z' ? char16_t(text[i] + 32) : text[i];
    }
    const QString extension = ascii ? QString::fromRawData(reinterpret_cast<const QChar*>(lowered), length)
                                    : name.mid(dot + 1).toLower();
    auto known = m_kindOfExtension.constFind(extension);
    if (known == m_kindOfExtension.constEnd()) {
        const bool byName = !QMimeDatabase().mimeTypeForFile(name, QMimeDatabase::MatchExtension).isDefault();
        known = m_kindOfExtension.insert(QString(extension.constData(), extension.size()),
            byName ? int(platform::MediaType::KindOf(m_registry, name, hostPath())) : -1);
    }
    return *known >= 0 ? *known : platform::MediaType::KindOf(m_registry, name, hostPath());
}

void MediaLibrary::PruneFolders()
{
    std::erase_if(m_folders, [this](const std::unique_ptr<LibraryFolder>& row) {
        if (row->fixed || m_seenFolders.contains(row->name))
            return false;
        m_folderNames.remove(row->name);
        return true;
    });
}

void MediaLibrary::PruneEntries()
{
    m_recent.clear();
    std::erase_if(m_entries, [this](const std::unique_ptr<LibraryEntry>& entry) {
        if (entry->scan == m_scan)
            return false;
        if (m_knownMade)
            m_known.remove(KnownEntry {entry.get()});
        return true;
    });
}

void MediaLibrary::RebuildRecent()
{
    m_recent.clear();
    m_recent.reserve(m_entries.size());
    for (const auto& entry : m_entries)
        m_recent.push_back(entry.get());
    SortLibraryEntries(m_recent, LibrarySortDateDescending);
}

const LibraryFolder* MediaLibrary::FindFolder(const QString& name) const
{
    for (const auto& row : m_folders) {
        if (row->name == name)
            return row.get();
    }
    return nullptr;
}

LibraryEntry* MediaLibrary::FindEntry(const QString& path) const
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('\\'));
    if (slash < 0)
        return nullptr;
    const LibraryLocation* location = m_locationOfFolder.value(path.left(slash));
    return location ? Known(location, path.mid(slash + 1)) : nullptr;
}

void MediaLibrary::Sort(std::uint32_t mode) { SortLibraryEntries(m_entries, mode); }

std::vector<LibraryEntry*> MediaLibrary::FolderEntries(const QString& folder) const
{
    const QString name = folder.isEmpty() ? platform::Strings::Get(kAllText) : folder;
    const bool all = name == platform::Strings::Get(kAllText);
    const bool audio = name == platform::Strings::Get(kAudioText);
    const bool video = name == platform::Strings::Get(kVideoText);
    std::vector<LibraryEntry*> shown;
    for (const auto& entry : m_entries) {
        if (!IsMedia(*entry))
            continue;
        if (audio       ? entry->mediaKind == MediaKindAudio
                : video ? entry->mediaKind == MediaKindVideo
                : all   ? true
                        : entry->ChannelFolder() == name)
            shown.push_back(entry.get());
    }
    return shown;
}

std::vector<LibraryEntry*> MediaLibrary::RecentMedia(int limit) const
{
    std::vector<LibraryEntry*> shown;
    for (LibraryEntry* entry : m_recent) {
        if (int(shown.size()) >= limit)
            break;
        if (IsMedia(*entry))
            shown.push_back(entry);
    }
    return shown;
}

bool MediaLibrary::IsInsideStorage(const QString& path) const
{
    for (const QString& root : StorageRoots()) {
        if (!path.startsWith(root + QLatin1Char('\\')))
            continue;
        // The root itself may be a link the user made; below it nothing may be.
        QString below = root;
        for (const QString& part : path.mid(root.size() + 1).split(QLatin1Char('\\'))) {
            below += QLatin1Char('\\') + part;
            if (QFileInfo(platform::Device::ToHostPath(below)).isSymLink())
                return false;
        }
        return true;
    }
    return false;
}

bool MediaLibrary::DeleteFile(LibraryEntry* entry)
{
    const auto owned = std::find_if(
        m_entries.begin(), m_entries.end(), [entry](const auto& e) { return e.get() == entry; });
    if (!entry || owned == m_entries.end()) {
        platform::SetLastError(platform::ERROR_INVALID_PARAMETER);
        return false;
    }
    const QString path = entry->Path();
    if (!IsInsideStorage(path)) {
        platform::SetLastError(platform::ERROR_ACCESS_DENIED);
        return false;
    }
    if (!FileSystem::DeleteFile(path))
        return false;
    std::erase(m_recent, entry);
    if (m_knownMade)
        m_known.remove(KnownEntry {entry});
    m_entries.erase(owned);
    return true;
}
