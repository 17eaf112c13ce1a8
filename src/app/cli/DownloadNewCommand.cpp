// SPDX-License-Identifier: MIT
#include "cli/DownloadNewCommand.h"

#include "cli/CliSession.h"
#include "cli/EpisodeCli.h"
#include "episodes/ChannelEpisodes.h"

// Turns channel titles into a flat list of channel and episode pairs for the download command.
// Titles are all resolved before any episode is collected, so an unknown one leaves `into` as it
// was.
bool CollectNewEpisodes(CliSession& session, const QStringList& titles, EpisodeDownloads& into, int& exitCode)
{
    std::vector<Channel*> channels;
    if (titles.isEmpty()) {
        // Borrowed pointers: the session's records go on owning the channels.
        for (const auto& record : session.Subscriptions().Channels())
            channels.push_back(record.get());
    }
    for (const QString& title : titles) {
        Channel* channel = session.FindChannel(title);
        if (!channel) {
            exitCode = 2;
            return false;
        }
        channels.push_back(channel);
    }
    EpisodeStateStore& states = CliEpisodeStates(session);
    for (Channel* channel : channels) {
        for (FeedItem* item : NewEpisodesToDownload(session.Core().Settings(), states, channel))
            into.emplace_back(channel, item);
    }
    return true;
}
