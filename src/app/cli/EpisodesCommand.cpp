// SPDX-License-Identifier: MIT
// episodes TITLE [--json] [--new]: a channel's episodes in feed order, as the
// episode list shows them, with whether and where each one's file is on the
// device and its state. Listing a channel shows its new episodes to the user,
// as opening its list in the window does: they are new no longer.
#include "cli/CliCommand.h"
#include "cli/CliSession.h"
#include "cli/CliText.h"
#include "cli/EpisodeCli.h"
#include "episodes/EpisodeDetails.h"
#include "episodes/EpisodeFiles.h"
#include "feeds/DateTime.h"
#include "feeds/Feed.h"
#include "subscriptions/Channel.h"

#include <QCommandLineParser>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Prints a channel's feed as a JSON array or as text lines, both gathered in one pass over the
// items. The states are refreshed before the pass and marked seen only after the output, so an
// episode still shows as new in the listing that ends its being new. Both forms rely on
// EpisodeJson, which also brings the item's downloaded flag up to date.
QChar StateMark(EpisodeState state)
{
    switch (state) {
    case EpisodeState::New:
        return QLatin1Char('N');
    case EpisodeState::Played:
        return QLatin1Char('P');
    case EpisodeState::Seen:
        break;
    }
    return QLatin1Char(' ');
}

int Episodes(const QStringList& args)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Lists a channel's episodes in feed order: number, * when downloaded, N new or "
                       "P played, date, title and size. Listing a channel makes its new episodes seen."));
    parser.addHelpOption();
    const QCommandLineOption json(QStringLiteral("json"), QStringLiteral("Print JSON instead of text."));
    parser.addOption(json);
    const QCommandLineOption onlyNew(QStringLiteral("new"), QStringLiteral("Only the new episodes."));
    parser.addOption(onlyNew);
    parser.addPositionalArgument(
        QStringLiteral("TITLE"), QStringLiteral("The channel's title or feed address."));
    int exitCode = 0;
    if (!CliParse(parser, args, exitCode))
        return exitCode;
    if (parser.positionalArguments().size() != 1) {
        CliError(QStringLiteral("podcasts-cli episodes: ") + CliText(platform::StringId::CliGiveOneTitle));
        return 2;
    }
    CliSession session;
    if (!session.Open(CliSession::Access::Read))
        return 1;
    Channel* channel = session.FindChannel(parser.positionalArguments().first());
    if (!channel)
        return 2;
    // A missing feed is reported but does not end the command: count stays 0, the JSON is an empty
    // array, the text is empty and the exit code is 0.
    Feed* feed = session.LoadFeed(channel);
    if (!feed)
        CliError(QStringLiteral("podcasts-cli episodes: ") + CliText(platform::StringId::CliNoCachedFeed));

    EpisodeStateStore& states = CliEpisodeStates(session);
    const QString channelKey = EpisodeStateStore::ChannelKey(*channel);
    QJsonArray rows;
    QByteArray text;
    const size_t count = feed ? feed->items.size() : 0;
    for (size_t i = 0; i < count; ++i) {
        FeedItem& item = *feed->items[i];
        const EpisodeState state = states.StateOf(channelKey, item);
        // Skipped before the row is built, so a filtered episode costs no file lookup. The numbers
        // keep their place in the feed: if only the third episode is new, it is listed as 3.
        if (parser.isSet(onlyNew) && state != EpisodeState::New)
            continue;
        // Needed for the text form too: the call refreshes item.downloaded, which the * mark below
        // reads.
        const QJsonObject row = EpisodeJson(session, *channel, item, int(i + 1));
        rows.append(row);
        const QString date = HasEpisodeDate(item.date) ? FormatDateTime(item.date, "%d/%m/%y") : QString();
        // Two characters in every case, to keep the columns aligned: a downloaded new episode
        // gives "*N", a seen one without a file two blanks.
        const QString marks
            = QString(item.downloaded ? QLatin1Char('*') : QLatin1Char(' ')) + StateMark(state);
        // The three texts go in through one arg call, so a "%1" inside a title is not taken for a
        // placeholder. An undated episode gets eight blanks, the width of dd/mm/yy.
        text += QStringLiteral("%1 %2 %3 %4\n")
                    .arg(i + 1, 3)
                    .arg(marks, date.leftJustified(8), CliEscape(EpisodeRowText(item)))
                    .toUtf8();
    }
    CliOut(parser.isSet(json) ? QJsonDocument(rows).toJson(QJsonDocument::Indented) : text);
    // Takes the whole feed, even when --new shortened the listing. The callback answers true when
    // no file is found for the name. A failed save is only reported: the listing is already out,
    // so the exit code stays 0.
    if (feed && !states.MarkSeen(channelKey, *feed, [&](const QString& fileName) {
            return !FindEpisodeFile(session.Core().Settings(), channel->fileName, fileName, true).isEmpty();
        }))
        CliError(QStringLiteral("podcasts-cli episodes: ")
            + CliText(platform::StringId::CliStatesNotSaved, {CliEscape(states.SaveProblem())}));
    return 0;
}

const CliCommand episodesCommand(
    "episodes", "List a channel's episodes (--json for JSON, --new for the new ones)", Episodes);

} // namespace
