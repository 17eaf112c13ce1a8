// SPDX-License-Identifier: MIT
// The program's persistent settings and the folder paths derived from them.
// One process-wide instance, created by the main frame; every operation is
// static and works on that instance.
#pragma once

#include <QString>

#include <cstdint>
#include <optional>

namespace platform {
class Registry;
}

class CSettings {
public:
    /// Creates the instance and loads it from the registry store, which it
    /// keeps using until SaveAndDestroy; false only when the instance cannot
    /// be created.
    static bool CreateAndLoad(platform::Registry& registry);
    /// Saves, then frees the instance.
    static void SaveAndDestroy();
    static bool Exists();
    /// Takes the values another program changed in the store since this one
    /// last read or wrote them (podcasts-cli while the window runs); a value
    /// this program holds but has not yet written stays. True when any of
    /// them changed.
    static bool Reload();

    static std::uint32_t GetDefaultStorage();
    static std::uint32_t GetDefaultStorageBackup();
    static std::uint32_t GetLibrarySortMode();
    static bool SetDefaultStorage(std::uint32_t value);
    static bool SetDefaultStorageBackup(std::uint32_t value);
    static bool SetLibrarySortMode(std::uint32_t value);

    /// The overall deadline of one feed or OPML fetch: the "FeedDeadlineSeconds"
    /// value, 1 to kMaxFeedDeadlineSeconds, else the default. Read from the
    /// store each time, so that a run takes the value it starts with.
    static constexpr std::uint32_t kDefaultFeedDeadlineSeconds = 600;
    static constexpr std::uint32_t kMaxFeedDeadlineSeconds = 86400;
    static std::uint32_t GetFeedDeadlineSeconds(const platform::Registry& registry);

    /// Folder of the subscription file and the cached feeds.
    static QString GetXmlPath();
    /// XmlPath + "\Podcasts.opml".
    static QString GetSubscriptionFilePath();
    /// XmlPath + "\<name>.xml".
    static QString GetFeedCachePath(const QString& channelFileName);

    static QString GetMyDevicePath(const QString& subPath = QString());
    static QString GetStorageCardPath(const QString& subPath = QString());
    static QString GetInternalStoragePath(const QString& subPath = QString());
    /// The root downloads go to, by DefaultStorage; empty when that storage is absent.
    static QString GetDownloadRoot(const QString& subPath = QString());

    /// Base folder (default My Documents) + "\Podcasts", created with its parents.
    static QString MakePodcastsFolder(const QString& baseFolder = QString());

    static void UpdateStorageCardPath(bool restore);
    static void UpdateMyStoragePath(bool restore);
    /// DefaultStorage = DefaultStorageBackup, in memory only.
    static void RestoreDefaultStorageInMemory();

private:
    CSettings() = default;
    static bool ProvideInternalStorage();
    void Load();
    void Save();
    /// The store the instance was loaded from.
    static platform::Registry& Store();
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
    Stored m_stored;
    platform::Registry* m_registry = nullptr;

    QString m_xmlPath;
    std::uint32_t m_defaultStorage = 1;
    std::uint32_t m_defaultStorageBackup = 1;
    QString m_myDevice;
    QString m_myStorage;
    QString m_storageCard;
    std::uint32_t m_librarySortMode = 0;
};
