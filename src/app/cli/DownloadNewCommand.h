// SPDX-License-Identifier: MIT
// download --new [TITLE...]: what is to be fetched, every new episode of the
// channels named (of all of them without a name) that is not on the device.
#pragma once

#include <QStringList>

#include <utility>
#include <vector>

class CliSession;
struct Channel;
struct FeedItem;

using EpisodeDownloads = std::vector<std::pair<Channel*, FeedItem*>>;

/// The new episodes to download, channel by channel in list order, each
/// channel's in feed order. False with a message on standard error and
/// exitCode 2 when a title names no channel.
bool CollectNewEpisodes(
    CliSession& session, const QStringList& titles, EpisodeDownloads& into, int& exitCode);
