// SPDX-License-Identifier: MIT
#include "session/HeldFeeds.h"

#include "subscriptions/SubscriptionStore.h"

#include <algorithm>

// Keeps channel ids in order of last use and frees the feeds of listed channels outside the newest
// m_limit, which is at least one so that the channel just asked for stays.
HeldFeeds::HeldFeeds(const SubscriptionStore& store, std::size_t limit)
    : m_store(store)
    , m_limit(std::max<std::size_t>(limit, 1))
{
}

Feed* HeldFeeds::Hold(Channel* channel)
{
    if (!channel)
        return nullptr;
    // With limit 2, asking for 5, 7, 5, 9 leaves 9, 5.
    std::erase(m_recent, channel->id);
    m_recent.insert(m_recent.begin(), channel->id);
    if (m_recent.size() > m_limit)
        m_recent.resize(m_limit);
    for (const auto& record : m_store.Channels()) {
        if (record->feed && std::find(m_recent.begin(), m_recent.end(), record->id) == m_recent.end())
            record->feed.reset();
    }
    if (!channel->feed)
        SubscriptionStore::LoadFeed(channel);
    return channel->feed.get();
}
