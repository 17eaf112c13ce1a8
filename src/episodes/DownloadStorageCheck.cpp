// SPDX-License-Identifier: MIT
#include "episodes/DownloadStorageCheck.h"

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
            return 21135;
        return HasRoom(StorageCard, length) ? 0 : 21144;
    case StorageInternal:
        return HasRoom(StorageInternal, length) ? 0 : 21152;
    default:
        return HasRoom(StorageMyDevice, length) ? 0 : 21143;
    }
}

int DownloadStorageCheck::Check(std::int64_t length)
{
    return MessageFor(CSettings::GetDefaultStorage(), length);
}
