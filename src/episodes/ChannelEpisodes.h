// SPDX-License-Identifier: MIT
// A channel's episodes as a whole: how many are new, which to fetch, and its
// downloads removed with the channel.
#pragma once

#include <QString>

#include <vector>

class CSettings;
class EpisodeStateStore;
struct Channel;
struct FeedItem;

/// The channel's new episodes (its cached feed is read when not in memory);
/// 0 without a feed.
int NewEpisodeCount(EpisodeStateStore& states, Channel* channel);

/// The title of a channel row: the display title, followed by the number of
/// new episodes in parentheses when there are any ("Title (3)").
QString ChannelRowTitle(const QString& displayTitle, int newEpisodes);

/// The channel's new episodes that have media and no file on the device yet,
/// in feed order: what an automatic download fetches.
std::vector<FeedItem*> NewEpisodesToDownload(
    CSettings& settings, EpisodeStateStore& states, Channel* channel);

/// Deletes the downloaded files of the channel's episodes (those of the feed
/// and those the states remember) on every storage, and then its folders
/// when they are left empty; other files in them stay. The number deleted.
int DeleteChannelDownloads(CSettings& settings, EpisodeStateStore& states, Channel* channel);
