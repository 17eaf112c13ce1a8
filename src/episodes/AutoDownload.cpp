// SPDX-License-Identifier: MIT
#include "episodes/AutoDownload.h"

#include "episodes/ChannelEpisodes.h"
#include "episodes/EpisodeStateStore.h"
#include "settings/CSettings.h"
#include "subscriptions/Channel.h"

#include <utility>

std::vector<std::pair<Channel*, FeedItem*>> AutoDownload::EpisodesToQueue(
    CSettings& settings, EpisodeStateStore& states, const std::vector<Channel*>& updated)
{
    std::vector<std::pair<Channel*, FeedItem*>> queue;
    const bool everyChannel = CSettings::GetAutoDownloadNew(settings.Store());
    bool read = false;
    for (Channel* channel : updated) {
        if (!everyChannel && !(channel->entry && channel->entry->IsAutoDownload()))
            continue;
        if (!std::exchange(read, true))
            states.ReloadIfChanged();
        // A channel never listed has every episode new: its whole back
        // catalogue is not what "new episodes" means to fetch by itself.
        if (!states.KnowsChannel(EpisodeStateStore::ChannelKey(*channel)))
            continue;
        for (FeedItem* item : NewEpisodesToDownload(settings, states, channel))
            queue.emplace_back(channel, item);
    }
    return queue;
}

int AutoDownload::AfterUpdate(
    CSettings& settings, EpisodeStateStore& states, const std::vector<Channel*>& updated)
{
    if (!m_enqueue)
        return 0;
    const auto queue = EpisodesToQueue(settings, states, updated);
    for (const auto& [channel, item] : queue)
        m_enqueue(channel->id, *item);
    return int(queue.size());
}
