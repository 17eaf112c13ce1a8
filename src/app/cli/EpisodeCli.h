// SPDX-License-Identifier: MIT
// What the episode commands share: one episode as a JSON row, the states of
// a channel read for a command, and an episode named by number or by guid.
#pragma once

#include "episodes/EpisodeStateStore.h"

#include <QJsonObject>
#include <QString>

#include <vector>

class CliSession;
struct Channel;
struct Feed;
struct FeedItem;

/// The row of `episodes --json` (and of `new --json`) for episode `index`
/// (1-based), its file looked for on every storage.
QJsonObject EpisodeJson(CliSession& session, const Channel& channel, FeedItem& item, int index);

/// The device's episode states, read again when another program wrote them;
/// a damaged file's notice on standard error.
EpisodeStateStore& CliEpisodeStates(CliSession& session);

/// An episode named on the command line: its number, or (guid set) its guid.
/// None with a message on standard error and exitCode 2.
FeedItem* CliFindEpisode(
    CliSession& session, Feed* feed, const QString& indexOrGuid, bool guid, int& exitCode);

/// The episode's 1-based place in the feed; 0 when it is not there.
int EpisodeIndexOf(const Feed& feed, const FeedItem& item);
