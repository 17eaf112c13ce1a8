// SPDX-License-Identifier: MIT
// The parsed feeds the window's screens hold. A channel's feed is read from
// its cached file when a screen needs it, and only the few channels a screen
// asked for last keep theirs: with thousands of channels, a parsed feed for
// each would take hundreds of megabytes for episodes nobody looks at.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class SubscriptionStore;
struct Channel;
struct Feed;

class HeldFeeds {
public:
    /// The episode list shows one channel; the one shown before stays too,
    /// so that going back to it reads nothing.
    static constexpr std::size_t kDefaultLimit = 2;

    explicit HeldFeeds(const SubscriptionStore& store, std::size_t limit = kDefaultLimit);
    HeldFeeds(const HeldFeeds&) = delete;
    HeldFeeds& operator=(const HeldFeeds&) = delete;

    /// The channel's feed, read from its cached file when it holds none (as
    /// SubscriptionStore::LoadFeed); none when there is no feed to read. The
    /// channel becomes the last one asked for, and every other listed
    /// channel beyond the limit lets go of its feed, whoever gave it one.
    Feed* Hold(Channel* channel);

private:
    const SubscriptionStore& m_store;
    std::size_t m_limit;
    /// Ids, never pointers, of the channels asked for, the last first: a
    /// record that left the list is simply never found again.
    std::vector<std::uint64_t> m_recent;
};
