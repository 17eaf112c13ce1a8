// SPDX-License-Identifier: MIT
#include "episodes/AutoDownload.h"

#include "episodes/ChannelEpisodes.h"
#include "episodes/EpisodeStateStore.h"
#include "settings/CSettings.h"
#include "subscriptions/Channel.h"

#include <utility>

int AutoDownload::AfterUpdate(
    CSettings& settings, EpisodeStateStore& states, const std::vector<Channel*>& updated)
{
    if (!m_enqueue)
        return 0;
    const bool everyChannel = CSettings::GetAutoDownloadNew(settings.Store());
    bool read = false;
    int queued = 0;
    for (Channel* channel : updated) {
        if (!everyChannel && !(channel->entry && channel->entry->IsAutoDownload()))
            continue;
        if (!std::exchange(read, true))
            states.ReloadIfChanged();
        // A channel never listed has every episode new: its whole back
        // catalogue is not what "new episodes" means to fetch by itself.
        if (!states.KnowsChannel(EpisodeStateStore::ChannelKey(*channel)))
            continue;
        // In the window only the channels a screen shows hold a feed; after
        // an update over thousands of channels the others keep none.
        const bool held = channel->feed != nullptr;
        for (FeedItem* item : NewEpisodesToDownload(settings, states, channel)) {
            m_enqueue(channel->id, *item);
            ++queued;
        }
        if (!held)
            channel->feed.reset();
    }
    return queued;
}
