// SPDX-License-Identifier: MIT
// The three places downloads can go, whether each is there now, its free
// space, and the clean-up of unfinished downloads at start.
#pragma once

#include <QString>

#include <cstdint>

class CSettings;

namespace platform {
class Registry;
}

enum StorageLocation { StorageMyDevice = 0, StorageInternal = 1, StorageCard = 2 };

class StorageLocations {
public:
    static bool StorageCardPresent(const platform::Registry& registry);
    static bool InternalStoragePresent(const platform::Registry& registry);
    /// Free bytes of a location; 0 when it is absent or the query fails.
    static std::uint64_t FreeSpace(const platform::Registry& registry, int location);
    /// Deletes partial and empty files below the current download root (an
    /// absent storage, whose root is empty, is not walked).
    static void CleanDownloadRoot(CSettings& settings);
    /// The check the main frame runs when it is created: clean the current
    /// root, then fall back from an absent storage card.
    static void StartupStorageCheck(CSettings& settings);
    /// DefaultStorage 2 without a card: 1 when the internal storage is there, else 0.
    static void FallBackFromMissingCard(CSettings& settings);
};
