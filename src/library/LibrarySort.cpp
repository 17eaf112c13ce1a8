// SPDX-License-Identifier: MIT
#include "library/LibrarySort.h"

#include <algorithm>

namespace {

constexpr std::uint32_t kDateBit = 2;
constexpr std::uint32_t kDescendingBit = 1;

} // namespace

std::uint32_t SortModeAfterCommand(std::uint32_t mode, int command)
{
    mode &= 3;
    switch (command) {
    case kSortByTitleCommand:
        return mode & ~kDateBit;
    case kSortByDateCommand:
        return mode | kDateBit;
    case kSortAscendingCommand:
        return mode & ~kDescendingBit;
    case kSortDescendingCommand:
        return mode | kDescendingBit;
    default:
        return mode;
    }
}

bool LibraryEntryBefore(const LibraryEntry& a, const LibraryEntry& b, std::uint32_t mode)
{
    const bool descending = (mode & kDescendingBit) != 0;
    if (mode & kDateBit)
        return descending ? b.created < a.created : a.created < b.created;
    const int order = a.fileName.compare(b.fileName, Qt::CaseInsensitive);
    return descending ? order > 0 : order < 0;
}

// std::stable_sort is a merge sort; it keeps equal keys in their order.
void SortLibraryEntries(std::vector<std::unique_ptr<LibraryEntry>>& entries, std::uint32_t mode)
{
    std::stable_sort(entries.begin(), entries.end(),
        [mode](const auto& a, const auto& b) { return LibraryEntryBefore(*a, *b, mode); });
}

void SortLibraryEntries(std::vector<LibraryEntry*>& entries, std::uint32_t mode)
{
    std::stable_sort(entries.begin(), entries.end(),
        [mode](const LibraryEntry* a, const LibraryEntry* b) { return LibraryEntryBefore(*a, *b, mode); });
}
