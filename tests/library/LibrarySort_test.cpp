// SPDX-License-Identifier: MIT
// The four library orders, with ties, and the "Sort by" commands.
#include "library/LibrarySort.h"

#include <gtest/gtest.h>

namespace {

struct SortCase {
    std::uint32_t mode;
    const char* order; ///< the entries' letters after sorting
};

class LibrarySortModes : public ::testing::TestWithParam<SortCase> { };

// Titles tie ignoring case (B, C) and times tie (A, C and B, D).
std::vector<std::unique_ptr<LibraryEntry>> Entries()
{
    std::vector<std::unique_ptr<LibraryEntry>> entries;
    for (const auto& [letter, name, created] : {std::tuple {'A', "b.mp3", 2}, std::tuple {'B', "A.mp3", 1},
             std::tuple {'C', "a.mp3", 2}, std::tuple {'D', "c.mp3", 1}}) {
        auto e = std::make_unique<LibraryEntry>();
        e->fileName = QString::fromUtf8(name);
        e->size = std::uint64_t(letter); // a tag the sort never reads
        e->created = std::uint64_t(created);
        entries.push_back(std::move(e));
    }
    return entries;
}

template <typename List> std::string Letters(const List& entries)
{
    std::string letters;
    for (const auto& e : entries)
        letters += char(e->size);
    return letters;
}

} // namespace

TEST_P(LibrarySortModes, SortIsStableForEqualKeysInBothDirections)
{
    auto owned = Entries();
    SortLibraryEntries(owned, GetParam().mode);
    EXPECT_EQ(Letters(owned), GetParam().order);

    auto again = Entries();
    std::vector<LibraryEntry*> pointers;
    for (const auto& e : again)
        pointers.push_back(e.get());
    SortLibraryEntries(pointers, GetParam().mode);
    EXPECT_EQ(Letters(pointers), GetParam().order);
    // Sorting what is sorted changes nothing.
    SortLibraryEntries(owned, GetParam().mode);
    EXPECT_EQ(Letters(owned), GetParam().order);
}

INSTANTIATE_TEST_SUITE_P(Modes, LibrarySortModes,
    ::testing::Values(SortCase {0, "BCAD"}, SortCase {1, "DABC"}, SortCase {2, "BDAC"}, SortCase {3, "ACBD"}),
    [](const auto& info) { return "mode" + std::to_string(info.param.mode); });

TEST_P(LibrarySortModes, ManyTiesKeepTheirOrder)
{
    // Enough entries for a sort that is not stable to show it.
    std::vector<std::unique_ptr<LibraryEntry>> entries;
    const char* names[] = {"a.mp3", "A.MP3", "b.mp3", "B.mp3"};
    for (int i = 0; i < 300; ++i) {
        auto e = std::make_unique<LibraryEntry>();
        e->fileName = QString::fromLatin1(names[(i * 7) % 4]);
        e->created = std::uint64_t((i * 11) % 3);
        e->size = std::uint64_t(i);
        entries.push_back(std::move(e));
    }
    const std::uint32_t mode = GetParam().mode;
    SortLibraryEntries(entries, mode);
    for (size_t i = 1; i < entries.size(); ++i) {
        const LibraryEntry& a = *entries[i - 1];
        const LibraryEntry& b = *entries[i];
        ASSERT_FALSE(LibraryEntryBefore(b, a, mode)) << i;
        if (!LibraryEntryBefore(a, b, mode)) {
            ASSERT_LT(a.size, b.size) << i;
        }
    }
}

TEST(LibrarySort, ASecondKeyKeepsTheFirstOrderAmongItsTies)
{
    auto entries = Entries();
    SortLibraryEntries(entries, LibrarySortTitleDescending);
    SortLibraryEntries(entries, LibrarySortDateAscending);
    EXPECT_EQ(Letters(entries), "DBAC");
}

TEST(LibrarySort, SortByCommandsChangeOnlyTheirOwnBit)
{
    // {mode before, command, mode after}
    const int table[][3]
        = {{2, kSortByTitleCommand, 0}, {3, kSortByTitleCommand, 1}, {0, kSortByTitleCommand, 0},
            {1, kSortByTitleCommand, 1}, {0, kSortByDateCommand, 2}, {1, kSortByDateCommand, 3},
            {2, kSortByDateCommand, 2}, {3, kSortByDateCommand, 3}, {1, kSortAscendingCommand, 0},
            {3, kSortAscendingCommand, 2}, {0, kSortAscendingCommand, 0}, {2, kSortAscendingCommand, 2},
            {0, kSortDescendingCommand, 1}, {2, kSortDescendingCommand, 3}, {1, kSortDescendingCommand, 1},
            {3, kSortDescendingCommand, 3}, {3, 32820, 3}, {6, kSortByTitleCommand, 0}};
    for (const auto& row : table)
        EXPECT_EQ(SortModeAfterCommand(std::uint32_t(row[0]), row[1]), std::uint32_t(row[2]))
            << row[0] << " " << row[1];
}

// The title order is the case-insensitive compare of the names, whatever
// the sort does to reach it faster: names that fold alike, accents, digits,
// letters outside the BMP and names equal to the letter; and names that
// all fold into Latin-1, among them letters from beyond it that fold into
// it (Ÿ, K) and above it (µ folds to μ, alone in its set).
TEST(LibrarySort, TitleOrderIsTheCaseInsensitiveCompare)
{
    const std::vector<const char16_t*> tricky = {u"abc", u"ABC", u"Abd", u"ab", u"", u"e", u"é", u"É",
        u"E\u0301", u"f", u"ß", u"SS", u"ss", u"ſ", u"s", u"\u212a", u"k", u"K", u"Σ", u"σ", u"ς", u"İ", u"i",
        u"ı", u"10", u"9", u"file2", u"file10", u"\uFFFD", u"\uE000", u"\U00010400", u"\U00010428",
        u"\U0001F600", u"\U0001E900x", u"\U0001E922X", u"abc", u"Ab", u"ǅ", u"ǆ", u"Ǆ"};
    // A lone high surrogate before a unit above any low one, where the
    // compare weighs a real pair's whole code point, in a second round.
    const char16_t lone[] = {char16_t(0xD801), char16_t(0xE000), 0};
    const std::vector<const char16_t*> latin = {u"ÿ", u"Ÿ", u"y", u"Y", u"z", u"\u212a", u"k", u"é", u"É",
        u"e", u"ß", u"ss", u"\u00a0", u" ", u"Episode 2.mp3", u"episode 10.MP3", u"EPISODE 2.mp3", u""};
    std::vector<const char16_t*> latinAndMicro = latin;
    latinAndMicro.push_back(u"µ");
    latinAndMicro.push_back(u"Μ");
    const std::pair<const std::vector<const char16_t*>*, bool> sets[]
        = {{&tricky, false}, {&tricky, true}, {&latin, false}, {&latinAndMicro, false}};
    for (const auto& [names, withLone] : sets) {
        std::vector<std::unique_ptr<LibraryEntry>> owned;
        for (int round = 0; round < 3; ++round) {
            for (const char16_t* name : *names) {
                auto e = std::make_unique<LibraryEntry>();
                e->fileName = QString::fromUtf16(name);
                e->created = owned.size();
                owned.push_back(std::move(e));
            }
        }
        if (withLone) {
            owned.push_back(std::make_unique<LibraryEntry>());
            owned.back()->fileName = QString::fromUtf16(lone);
        }
        for (const std::uint32_t mode : {LibrarySortTitleAscending, LibrarySortTitleDescending}) {
            std::vector<LibraryEntry*> expected;
            for (const auto& e : owned)
                expected.push_back(e.get());
            std::stable_sort(
                expected.begin(), expected.end(), [mode](const LibraryEntry* a, const LibraryEntry* b) {
                    const int order = a->fileName.compare(b->fileName, Qt::CaseInsensitive);
                    return (mode & 1) ? order > 0 : order < 0;
                });
            std::vector<LibraryEntry*> pointers(owned.size());
            std::transform(
                owned.begin(), owned.end(), pointers.begin(), [](const auto& e) { return e.get(); });
            SortLibraryEntries(pointers, mode);
            EXPECT_EQ(pointers, expected) << "mode " << mode << (withLone ? " with a lone surrogate" : "")
                                          << " set of " << names->size();

            std::vector<std::unique_ptr<LibraryEntry>> copies;
            for (const auto& e : owned)
                copies.push_back(std::make_unique<LibraryEntry>(*e));
            SortLibraryEntries(copies, mode);
            for (size_t i = 0; i < copies.size(); ++i)
                ASSERT_EQ(copies[i]->created, expected[i]->created) << "mode " << mode << " at " << i;
        }
    }
}
