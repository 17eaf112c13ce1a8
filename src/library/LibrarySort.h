// SPDX-License-Identifier: MIT
// The library's four orders (the LibrarySortMode setting) and how the
// "Sort by" commands move between them.
#pragma once

#include "library/LibraryEntry.h"
#include "platform/CommandIds.h"

#include <cstdint>
#include <memory>
#include <vector>

/// Bit 1 is the key (date), bit 0 the direction (descending).
enum LibrarySortMode : std::uint32_t {
    LibrarySortTitleAscending = 0,
    LibrarySortTitleDescending = 1,
    LibrarySortDateAscending = 2,
    LibrarySortDateDescending = 3,
};

/// The "Sort by" commands of the library screen.
enum LibrarySortCommand : int {
    kSortByTitleCommand = platform::CommandId::ID_SORT_BY_TITLE,
    kSortByDateCommand = platform::CommandId::ID_SORT_BY_DATE,
    kSortAscendingCommand = platform::CommandId::ID_SORT_ASCENDING,
    kSortDescendingCommand = platform::CommandId::ID_SORT_DESCENDING,
};

/// The mode after a "Sort by" command: the command changes its own bit only
/// and leaves the other as it is; any other command leaves the mode.
std::uint32_t SortModeAfterCommand(std::uint32_t mode, int command);

/// Whether a comes strictly before b in the mode's order (title ignoring
/// case, or creation time). Modes above 3 count as their two low bits.
bool LibraryEntryBefore(const LibraryEntry& a, const LibraryEntry& b, std::uint32_t mode);

/// A stable merge sort in place: entries with equal keys keep their order.
void SortLibraryEntries(std::vector<std::unique_ptr<LibraryEntry>>& entries, std::uint32_t mode);
void SortLibraryEntries(std::vector<LibraryEntry*>& entries, std::uint32_t mode);
