// SPDX-License-Identifier: MIT
// The checks before an episode download: the chosen storage must be there
// and have room for the episode's announced length.
#pragma once

#include <cstdint>

class CSettings;

namespace platform {
class Registry;
}

class DownloadStorageCheck {
public:
    /// 0 when an episode of `length` announced bytes may be downloaded to
    /// the location (0 My Device, 1 My Storage, 2 storage card), else the
    /// message to show: 21135 (no card), 21144, 21152 or 21143 (not enough
    /// space there). An announced length of 0 or less always has room.
    static int MessageFor(const platform::Registry& registry, std::uint32_t location, std::int64_t length);
    /// The same for the chosen storage (DefaultStorage).
    static int Check(CSettings& settings, std::int64_t length);
};
