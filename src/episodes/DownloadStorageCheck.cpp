// SPDX-License-Identifier: MIT
#include "episodes/DownloadStorageCheck.h"
#include "platform/StringIds.h"

#include "settings/CSettings.h"
#include "settings/StorageLocations.h"

namespace {

bool HasRoom(int location, std::int64_t length)
{
    return length <= 0 || StorageLocations::FreeSpace(location) >= std::uint64_t(length);
}

} // namespace

int DownloadStorageCheck::MessageFor(std::uint32_t location, std::int64_t length)
{
    switch (location) {
    case StorageCard:
        if (!StorageLocations::StorageCardPresent())
            return platform::StringId::CardNotInsertedCheck;
        return HasRoom(StorageCard, length) ? 0 : platform::StringId::NoSpaceCard;
    case StorageInternal:
        return HasRoom(StorageInternal, length) ? 0 : platform::StringId::NoSpaceMyStorage;
    default:
        return HasRoom(StorageMyDevice, length) ? 0 : platform::StringId::NoSpaceMyDevice;
    }
}

int DownloadStorageCheck::Check(std::int64_t length)
{
    return MessageFor(CSettings::GetDefaultStorage(), length);
}
