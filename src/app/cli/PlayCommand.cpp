// SPDX-License-Identifier: MIT
// play TITLE INDEX: hands a downloaded episode to the player of its file
// type's association, as the episode list's Play does.
#include "cli/CliCommand.h"
#include "cli/CliSession.h"
#include "cli/CliText.h"
#include "cli/EpisodeCli.h"
#include "episodes/EpisodeFiles.h"
#include "feeds/Feed.h"
#include "platform/ShellOpen.h"
#include "platform/StringIds.h"
#include "platform/Strings.h"
#include "subscriptions/Channel.h"
#include "util/TextUtil.h"

#include <QCommandLineParser>

namespace {

// Finds one downloaded episode, by number or by guid, asks PlayEpisode to start its player and
// turns the outcome into a message and an exit code. Once the player has started, the episode is
// also recorded as played. Wrong arguments or an unknown channel return 2, a failed episode lookup
// returns the code the lookup left in exitCode, and the outcomes that do not start a player return
// 1.
int Play(const QStringList& args)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Plays a downloaded episode in the player its file type is associated with."));
    parser.addHelpOption();
    parser.addPositionalArgument(
        QStringLiteral("TITLE"), QStringLiteral("The channel's title or feed address."));
    parser.addPositionalArgument(
        QStringLiteral("INDEX"), QStringLiteral("The episode's number (1 is the first)."));
    const QCommandLineOption guid(QStringLiteral("guid"),
        QStringLiteral("The episode by its guid instead of its number."), QStringLiteral("GUID"));
    parser.addOption(guid);
    int exitCode = 0;
    if (!CliParse(parser, args, exitCode))
        return exitCode;
    const QStringList pos = parser.positionalArguments();
    // --guid takes the place of the number, so the count must match exactly: "Title 3" without it,
    // "Title" alone with it. Giving both a number and a guid is refused, so it is never unclear
    // which one counts.
    if (pos.size() != (parser.isSet(guid) ? 1 : 2)) {
        CliError(
            QStringLiteral("podcasts-cli play: ") + CliText(platform::StringId::CliGiveTitleAndOneIndex));
        return 2;
    }
    CliSession session;
    if (!session.Open(CliSession::Access::Read))
        return 1;
    Channel* channel = session.FindChannel(pos[0]);
    if (!channel)
        return 2;
    // Both lookups report failure in the same way, with a null item and the exit code to return in
    // exitCode, so one check below serves them both.
    FeedItem* item = parser.isSet(guid)
        ? CliFindEpisode(session, session.LoadFeed(channel), parser.value(guid), true, exitCode)
        : session.FindEpisode(session.LoadFeed(channel), pos[1], exitCode);
    if (!item)
        return exitCode;

    QString path;
    // The path is passed out as well as the outcome because the messages for a refused file, a
    // missing player and a failed player need it.
    switch (PlayEpisode(session.Core().Settings(), channel->fileName, *item, &path)) {
    case PlayOutcome::Started:
        // Played through the program: so it is no longer new.
        if (!CliEpisodeStates(session).SetState(
                EpisodeStateStore::ChannelKey(*channel), *item, EpisodeState::Played))
            CliError(QStringLiteral("podcasts-cli play: ")
                + CliText(platform::StringId::CliStatesNotSaved,
                    {CliEscape(session.Core().EpisodeStates().SaveProblem())}));
        // The player is already running at this point, so a state that could not be saved is
        // reported but does not turn the command into a failure.
        return 0;
    case PlayOutcome::NoMedia:
        CliError(platform::Strings::Get(platform::StringId::InvalidItem));
        return 1;
    case PlayOutcome::NotFound:
        CliError(platform::Strings::Get(platform::StringId::FileDoesNotExist));
        return 1;
    // The path is turned into a host path for the message, so that the user sees where the file
    // lies on their own system.
    case PlayOutcome::Refused:
        CliError(QStringLiteral("podcasts-cli play: ")
            + CliText(platform::StringId::CliNotMediaNotOpened, {CliEscape(CliHostPath(path))}));
        return 1;
    case PlayOutcome::NoPlayer:
        CliError(QStringLiteral("podcasts-cli play: ")
            + FormatText(platform::Strings::Get(platform::StringId::NoPlayerForFile), {CliHostPath(path)}));
        return 1;
    case PlayOutcome::PlayerFailed:
        // A command set by hand in the store is refused here as it is when set.
        if (const QString problem = platform::ShellOpen::OpenCommandProblem(session.Core().Registry(), path);
            !problem.isEmpty()) {
            // A problem found in the configured open command is more use than the general message
            // below, which is printed only when the command itself shows no fault.
            CliError(QStringLiteral("podcasts-cli play: ") + CliEscape(problem));
            return 1;
        }
        CliError(QStringLiteral("podcasts-cli play: ") + CliText(platform::StringId::CliPlayerNotStarted));
        return 1;
    }
    // Every case above returns, so this is reached only by an outcome that has no case of its own.
    return 1;
}

const CliCommand playCommand("play", "Play a downloaded episode in the associated player", Play);

} // namespace
