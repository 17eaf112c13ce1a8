// SPDX-License-Identifier: MIT
#include "library/LibrarySort.h"

#include <algorithm>
#include <limits>
#include <string_view>
#include <utility>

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

namespace {

// The title keys of one sort, end to end in one buffer: each unit as
// QString::compare(..., Qt::CaseInsensitive) folds it, so that comparing two
// keys unit by unit (unsigned, a shorter prefix first) gives that compare's
// order without folding every name again at each of the sort's comparisons.
// In a pair the low unit is the folded code point's own; folding keeps a
// pair's high unit. A lone surrogate has no such key: the compare weighs a
// pair's low unit as the whole code point against what stands there in the
// other name, so a sort with one falls back to the compare itself. Names
// that fold to Latin-1 alone (most) take one byte a unit, which orders them
// the same and halves the buffer.
template <typename Unit> class TitleKeys {
public:
    template <typename Entries, typename Get> bool Build(const Entries& entries, Get get)
    {
        std::size_t total = 0;
        for (const auto& entry : entries)
            total += std::size_t(get(entry).fileName.size());
        m_units.reserve(total);
        m_starts.reserve(entries.size() + 1);
        m_starts.push_back(0);
        for (const auto& entry : entries) {
            const QString& name = get(entry).fileName;
            const char16_t* text = reinterpret_cast<const char16_t*>(name.utf16());
            const qsizetype size = name.size();
            for (qsizetype i = 0; i < size; ++i) {
                const char16_t unit = text[i];
                if (unit < 0x80) {
                    m_units.push_back(Unit(unit >= u'A' && unit <= u'Z' ? unit + 32 : unit));
                } else if (!QChar::isSurrogate(unit)) {
                    if (!Push(char16_t(QChar::toCaseFolded(char32_t(unit)))))
                        return false;
                } else if (QChar::isHighSurrogate(unit) && i + 1 < size
                    && QChar::isLowSurrogate(text[i + 1])) {
                    const char32_t folded = QChar::toCaseFolded(QChar::surrogateToUcs4(unit, text[i + 1]));
                    if (QChar::highSurrogate(folded) != unit || !Push(unit)
                        || !Push(QChar::lowSurrogate(folded)))
                        return false;
                    ++i;
                } else {
                    return false;
                }
            }
            m_starts.push_back(std::uint32_t(m_units.size()));
        }
        return true;
    }

    int Compare(std::uint32_t a, std::uint32_t b) const { return Key(a).compare(Key(b)); }

private:
    bool Push(char16_t unit)
    {
        if (unit > std::numeric_limits<Unit>::max())
            return false;
        m_units.push_back(Unit(unit));
        return true;
    }

    std::basic_string_view<Unit> Key(std::uint32_t index) const
    {
        return {m_units.data() + m_starts[index], m_starts[index + 1] - m_starts[index]};
    }

    std::vector<Unit> m_units;
    std::vector<std::uint32_t> m_starts; ///< one past each key's end is the next one's start
};

// The entries in the order of their indices sorted by title keys; false
// when a name has no key of this width.
template <typename Unit, typename Entry, typename Get>
bool SortByKeys(std::vector<Entry>& entries, bool descending, Get get)
{
    std::vector<std::uint32_t> order;
    {
        TitleKeys<Unit> keys;
        if (!keys.Build(entries, get))
            return false;
        order.resize(entries.size());
        for (std::uint32_t i = 0; i < order.size(); ++i)
            order[i] = i;
        std::stable_sort(order.begin(), order.end(), [&keys, descending](std::uint32_t a, std::uint32_t b) {
            const int c = keys.Compare(a, b);
            return descending ? c > 0 : c < 0;
        });
    }
    std::vector<Entry> sorted;
    sorted.reserve(entries.size());
    for (const std::uint32_t i : order)
        sorted.push_back(std::move(entries[i]));
    entries = std::move(sorted);
    return true;
}

// std::stable_sort is a merge sort; it keeps equal keys in their order.
template <typename Entry, typename Get>
void SortEntries(std::vector<Entry>& entries, std::uint32_t mode, Get get)
{
    const bool byTitle = (mode & kDateBit) == 0;
    const bool descending = (mode & kDescendingBit) != 0;
    if (byTitle && entries.size() >= 2
        && (SortByKeys<char8_t>(entries, descending, get) || SortByKeys<char16_t>(entries, descending, get)))
        return;
    std::stable_sort(entries.begin(), entries.end(),
        [mode, get](const Entry& a, const Entry& b) { return LibraryEntryBefore(get(a), get(b), mode); });
}

} // namespace

void SortLibraryEntries(std::vector<std::unique_ptr<LibraryEntry>>& entries, std::uint32_t mode)
{
    SortEntries(entries, mode,
        [](const std::unique_ptr<LibraryEntry>& entry) -> const LibraryEntry& { return *entry; });
}

void SortLibraryEntries(std::vector<LibraryEntry*>& entries, std::uint32_t mode)
{
    SortEntries(entries, mode, [](const LibraryEntry* entry) -> const LibraryEntry& { return *entry; });
}
