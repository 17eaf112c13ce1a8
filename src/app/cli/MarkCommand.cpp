// SPDX-License-Identifier: MIT
// mark TITLE INDEX... played|unplayed|new: sets episodes' states by hand.
#include "cli/CliCommand.h"
#include "cli/CliSession.h"
#include "cli/CliText.h"
#include "cli/EpisodeCli.h"
#include "episodes/EpisodeFiles.h"
#include "feeds/Feed.h"
#include "subscriptions/Channel.h"

#include <QCommandLineParser>

#include <vector>

namespace {

// Turns the last word into an episode state and the words before it into a list of episodes, then
// writes that state to each of them. The arguments are checked before the session opens, and the
// episodes are looked up by number and then by guid before the first write, so one unknown name
// leaves the stored states alone. Bad usage, an unknown state word or an unknown channel returns
// 2, a session that does not open or a state that is not saved returns 1, and a failed episode
// lookup returns the code that CliFindEpisode left in exitCode.
int Mark(const QStringList& args)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Marks episodes played, unplayed (seen, not played) or new. Episodes are named by number "
        "(1 is the first) or, since numbers move when the feed grows, by --guid."));
    parser.addHelpOption();
    const QCommandLineOption guid(QStringLiteral("guid"),
        QStringLiteral("An episode by its guid (may be repeated)."), QStringLiteral("GUID"));
    parser.addOption(guid);
    parser.addPositionalArgument(
        QStringLiteral("TITLE"), QStringLiteral("The channel's title or feed address."));
    parser.addPositionalArgument(
        QStringLiteral("INDEX"), QStringLiteral("Episode numbers."), QStringLiteral("INDEX..."));
    parser.addPositionalArgument(QStringLiteral("STATE"), QStringLiteral("played, unplayed or new."));
    int exitCode = 0;
    if (!CliParse(parser, args, exitCode))
        return exitCode;
    const QStringList pos = parser.positionalArguments();
    const QStringList guids = parser.values(guid);
    // Title and state are both required, plus at least one episode by number or guid. "Title
    // played" passes only with --guid, while "Title 4 played" passes without it.
    if (pos.size() < 2 || (pos.size() == 2 && guids.isEmpty())) {
        CliError(
            QStringLiteral("podcasts-cli mark: ") + CliText(platform::StringId::CliGiveTitleIndexesAndState));
        return 2;
    }
    // The number of indexes varies, so the state is read from the end: in "Title 3 5 new" it is
    // the fourth word.
    const QString stateName = pos.last();
    EpisodeState state;
    if (stateName == QLatin1String("played"))
        state = EpisodeState::Played;
    else if (stateName == QLatin1String("unplayed"))
        state = EpisodeState::Seen;
    else if (stateName == QLatin1String("new"))
        state = EpisodeState::New;
    else {
        CliError(QStringLiteral("podcasts-cli mark: ")
            + CliText(platform::StringId::CliNotAState, {CliEscape(stateName)}));
        return 2;
    }
    CliSession session;
    if (!session.Open(CliSession::Access::Read))
        return 1;
    Channel* channel = session.FindChannel(pos.first());
    if (!channel)
        return 2;
    Feed* feed = session.LoadFeed(channel);
    // Every name is checked before anything changes.
    std::vector<FeedItem*> episodes;
    // Leaves out the title in front and the state at the end: four words give mid(1, 2), the two
    // indexes. With title and state alone the length is 0 and the loop does not run.
    for (const QString& index : pos.mid(1, pos.size() - 2)) {
        FeedItem* item = CliFindEpisode(session, feed, index, false, exitCode);
        if (!item)
            return exitCode;
        episodes.push_back(item);
    }
    for (const QString& value : guids) {
        FeedItem* item = CliFindEpisode(session, feed, value, true, exitCode);
        if (!item)
            return exitCode;
        episodes.push_back(item);
    }
    EpisodeStateStore& states = CliEpisodeStates(session);
    const QString key = EpisodeStateStore::ChannelKey(*channel);
    for (FeedItem* item : episodes) {
        ClassifyEpisode(*item);
        // The states are set one by one, so a failure stops here with the earlier episodes already
        // handed to the store and the later ones untouched.
        if (!states.SetState(key, *item, state)) {
            CliError(QStringLiteral("podcasts-cli mark: ")
                + CliText(platform::StringId::CliStatesNotSaved, {CliEscape(states.SaveProblem())}));
            return 1;
        }
    }
    return 0;
}

const CliCommand markCommand("mark", "Mark episodes played, unplayed or new", Mark);

} // namespace
