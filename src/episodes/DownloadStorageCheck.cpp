// SPDX-License-Identifier: MIT
#include "episodes/DownloadStorageCheck.h"
#include "platform/StringIds.h"

#include "settings/CSettings.h"
#include "settings/StorageLocations.h"

namespace {

// Compares an episode's announced length with the free space of its storage and picks the message
// to show; Check applies MessageFor to the chosen storage.
bool HasRoom(const platform::Registry& registry, int location, std::int64_t length)
{
    // The length is tested first, as a negative one would turn into a huge unsigned number.
    return length <= 0 || StorageLocations::FreeSpace(registry, location) >= std::uint64_t(length);
}

} // namespace

int DownloadStorageCheck::MessageFor(
    const platform::Registry& registry, std::uint32_t location, std::int64_t length)
{
    switch (location) {
    case StorageCard:
        // The missing card comes before the space check, so that it gets its own message.
        if (!StorageLocations::StorageCardPresent(registry))
            return platform::StringId::CardNotInsertedCheck;
        return HasRoom(registry, StorageCard, length) ? 0 : platform::StringId::NoSpaceCard;
    case StorageInternal:
        return HasRoom(registry, StorageInternal, length) ? 0 : platform::StringId::NoSpaceMyStorage;
    // Any other location number counts as My Device.
    default:
        return HasRoom(registry, StorageMyDevice, length) ? 0 : platform::StringId::NoSpaceMyDevice;
    }
}

int DownloadStorageCheck::Check(CSettings& settings, std::int64_t length)
{
    return MessageFor(settings.Store(), settings.GetDefaultStorage(), length);
}
