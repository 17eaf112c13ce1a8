// SPDX-License-Identifier: MIT
// The window's download of new episodes after an update: which episodes,
// and the queue they go to, which the program's frame names.
#pragma once

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

class CSettings;
class EpisodeStateStore;
struct Channel;
struct FeedItem;

class AutoDownload {
public:
    /// Puts one episode of a channel (by its id) into the download queue.
    using Enqueue = std::function<void(std::uint64_t channelId, FeedItem& episode)>;

    /// None until the frame names its queue: then nothing is queued.
    void SetEnqueue(Enqueue enqueue) { m_enqueue = std::move(enqueue); }

    /// Queues the new episodes that have media and no file yet of the
    /// updated channels, channel by channel in feed order: of every channel
    /// with AutoDownloadNew on, else of those marked to (ChannelEntry's
    /// autodownload marker). None of a channel whose episodes were never
    /// listed (all of them count as new then). A feed read from its cache
    /// for this is let go of again once its episodes are queued; one a
    /// screen holds stays. The number queued (0 without a queue).
    int AfterUpdate(CSettings& settings, EpisodeStateStore& states, const std::vector<Channel*>& updated);

private:
    Enqueue m_enqueue;
};
