// SPDX-License-Identifier: MIT
// The program's persistent settings and the folder paths derived from them.
// The session holds the one its program uses.
#pragma once

#include <QString>

#include <cstdint>
#include <optional>

namespace platform {
class Registry;
}

class CSettings {
public:
    /// Not loaded yet: every value is 0 or empty until Load.
    explicit CSettings(platform::Registry& registry);
    CSettings(const CSettings&) = delete;
    CSettings& operator=(const CSettings&) = delete;

    /// Loads the values from the registry store, as at a start (a first
    /// start writes the defaults); true once loaded.
    bool Load();
    bool IsLoaded() const { return m_loaded; }
    /// Writes what this process changed since the store was read here.
    void Save();
    /// Takes the values another program changed in the store since this one
    /// last read or wrote them (podcasts-cli while the window runs); a value
    /// this program holds but has not yet written stays. True when any of
    /// them changed.
    bool Reload();

    std::uint32_t GetDefaultStorage() const;
    std::uint32_t GetDefaultStorageBackup() const;
    std::uint32_t GetLibrarySortMode() const;
    bool SetDefaultStorage(std::uint32_t value);
    bool SetDefaultStorageBackup(std::uint32_t value);
    bool SetLibrarySortMode(std::uint32_t value);

    /// The overall deadline of one feed or OPML fetch: the "FeedDeadlineSeconds"
    /// value, 1 to kMaxFeedDeadlineSeconds, else the default. Read from the
    /// store each time, so that a run takes the value it starts with.
    static constexpr std::uint32_t kDefaultFeedDeadlineSeconds = 600;
    static constexpr std::uint32_t kMaxFeedDeadlineSeconds = 86400;
    static std::uint32_t GetFeedDeadlineSeconds(const platform::Registry& registry);

    /// The window's zoom, device pixels per screen pixel: the "WindowZoom"
    /// value, 1 to kMaxWindowZoom; none when unset or out of range (the
    /// window then takes the largest that fits the desktop).
    static constexpr std::uint32_t kMaxWindowZoom = 16;
    static std::optional<std::uint32_t> GetWindowZoom(const platform::Registry& registry);
    static void SetWindowZoom(platform::Registry& registry, std::uint32_t zoom);
    /// Days a stopped download's partial file stays to be resumed (the
    /// "KeepPartialDays" value, 0 to 3650; 0 keeps none), else the default.
    static constexpr std::uint32_t kDefaultKeepPartialDays = 7;
    static std::uint32_t GetKeepPartialDays(const platform::Registry& registry);
    /// Episode downloads that run at once (the "ParallelDownloads" value,
    /// 1 to 8), else the default.
    static constexpr std::uint32_t kDefaultParallelDownloads = 2;
    static std::uint32_t GetParallelDownloads(const platform::Registry& registry);
    /// "AutoDownloadNew": whether the window queues the new episodes for
    /// download when an update ends (0 off, the default; 1 on).
    static bool GetAutoDownloadNew(const platform::Registry& registry);
    /// "UpdateIntervalMinutes": how often the window updates every channel
    /// by itself; 0 (the default) never. At most kMaxUpdateIntervalMinutes.
    static constexpr std::uint32_t kMaxUpdateIntervalMinutes = 10080;
    static std::uint32_t GetUpdateIntervalMinutes(const platform::Registry& registry);
    /// The window's colours: the "Theme" value, "auto" (the desktop's
    /// scheme), "light" or "dark"; "auto" when unset or unknown.
    static QString GetTheme(const platform::Registry& registry);

    /// Folder of the subscription file and the cached feeds.
    QString GetXmlPath();
    /// XmlPath + "\Podcasts.opml".
    QString GetSubscriptionFilePath();
    /// XmlPath + "\<name>.xml".
    QString GetFeedCachePath(const QString& channelFileName);

    QString GetMyDevicePath(const QString& subPath = QString());
    QString GetStorageCardPath(const QString& subPath = QString());
    QString GetInternalStoragePath(const QString& subPath = QString());
    /// The root downloads go to, by DefaultStorage; empty when that storage is absent.
    QString GetDownloadRoot(const QString& subPath = QString());

    /// Base folder (default My Documents) + "\Podcasts", created with its parents.
    static QString MakePodcastsFolder(const QString& baseFolder = QString());

    void UpdateStorageCardPath(bool restore);
    void UpdateMyStoragePath(bool restore);
    /// DefaultStorage = DefaultStorageBackup, in memory only.
    void RestoreDefaultStorageInMemory();

    /// The store the values live in.
    platform::Registry& Store() const;

private:
    bool ProvideInternalStorage();
    void LoadValues();
    QString StoragePath(
        const QString& profile, const QString& valueName, QString& field, const QString& subPath);

    /// The values of this process's exit save as the store held them when
    /// last read or written here: the save writes only what changed since,
    /// so a value another program set meanwhile is not put back.
    struct Stored {
        std::optional<QString> xmlPath;
        std::optional<std::uint32_t> defaultStorage;
        std::optional<std::uint32_t> librarySortMode;
    };
    platform::Registry& m_registry;
    bool m_loaded = false;
    Stored m_stored;

    QString m_xmlPath;
    std::uint32_t m_defaultStorage = 1;
    std::uint32_t m_defaultStorageBackup = 1;
    QString m_myDevice;
    QString m_myStorage;
    QString m_storageCard;
    std::uint32_t m_librarySortMode = 0;
};
