// SPDX-License-Identifier: MIT
#include "settings/StorageLocations.h"

#include "platform/Device.h"
#include "platform/FileSystem.h"
#include "settings/CSettings.h"
#include "settings/StorageProfileTable.h"
#include "util/FileUtil.h"

// Tells which storages are there and how much room they have, and applies the start-up rules to
// DefaultStorage. Presence and roots come from a StorageProfileTable built anew for each question,
// so the answers follow the device as it is then. The clean-up and the fallback work through
// CSettings, whose download root depends on DefaultStorage.
bool StorageLocations::StorageCardPresent(const platform::Registry& registry)
{
    return StorageProfileTable::ProfileExists(registry, StorageProfileTable::kCard);
}

bool StorageLocations::InternalStoragePresent(const platform::Registry& registry)
{
    return StorageProfileTable::ProfileExists(registry, StorageProfileTable::kInternal);
}

std::uint64_t StorageLocations::FreeSpace(const platform::Registry& registry, int location)
{
    QString folder;
    switch (location) {
    case StorageMyDevice:
        folder = platform::Device::SpecialFolderPath(platform::SpecialFolder::Personal);
        break;
    case StorageInternal:
        folder = StorageProfileTable::ProfileRoot(registry, StorageProfileTable::kInternal);
        break;
    case StorageCard:
        folder = StorageProfileTable::ProfileRoot(registry, StorageProfileTable::kCard);
        break;
    default:
        return 0;
    }
    // An absent storage has an empty root. A result of 0 can therefore mean absent, full or not
    // readable.
    if (folder.isEmpty())
        return 0;
    return platform::FileSystem::FreeSpace(folder).value_or(0);
}

void StorageLocations::CleanDownloadRoot(CSettings& settings)
{
    const QString root = settings.GetDownloadRoot();
    if (!root.isEmpty())
        RemoveDownloadLeftovers(root, int(CSettings::GetKeepPartialDays(settings.Store())));
}

void StorageLocations::FallBackFromMissingCard(CSettings& settings)
{
    const platform::Registry& registry = settings.Store();
    if (settings.GetDefaultStorage() == StorageCard && !StorageCardPresent(registry))
        settings.SetDefaultStorage(InternalStoragePresent(registry) ? StorageInternal : StorageMyDevice);
}

void StorageLocations::StartupStorageCheck(CSettings& settings)
{
    // Cleaning comes first because the fallback changes the download root: with the card missing
    // the root is empty and nothing is walked, whereas after the fallback the replacement storage
    // would be cleaned.
    CleanDownloadRoot(settings);
    FallBackFromMissingCard(settings);
}
