// SPDX-License-Identifier: MIT
#include "settings/StorageLocations.h"

#include "platform/Device.h"
#include "platform/FileSystem.h"
#include "settings/CSettings.h"
#include "settings/StorageProfileTable.h"
#include "util/FileUtil.h"

bool StorageLocations::StorageCardPresent()
{
    return StorageProfileTable::ProfileExists(StorageProfileTable::kCard);
}

bool StorageLocations::InternalStoragePresent()
{
    return StorageProfileTable::ProfileExists(StorageProfileTable::kInternal);
}

std::uint64_t StorageLocations::FreeSpace(int location)
{
    QString folder;
    switch (location) {
    case StorageMyDevice:
        folder = platform::Device::SpecialFolderPath(platform::SpecialFolder::Personal);
        break;
    case StorageInternal:
        folder = StorageProfileTable::ProfileRoot(StorageProfileTable::kInternal);
        break;
    case StorageCard:
        folder = StorageProfileTable::ProfileRoot(StorageProfileTable::kCard);
        break;
    default:
        return 0;
    }
    if (folder.isEmpty())
        return 0;
    return platform::FileSystem::FreeSpace(folder).value_or(0);
}

void StorageLocations::CleanDownloadRoot()
{
    const QString root = CSettings::GetDownloadRoot();
    if (!root.isEmpty())
        RemoveDownloadLeftovers(root);
}

void StorageLocations::FallBackFromMissingCard()
{
    if (CSettings::GetDefaultStorage() == StorageCard && !StorageCardPresent())
        CSettings::SetDefaultStorage(InternalStoragePresent() ? StorageInternal : StorageMyDevice);
}

void StorageLocations::StartupStorageCheck()
{
    CleanDownloadRoot();
    FallBackFromMissingCard();
}
