// SPDX-License-Identifier: MIT
// new [--json]: every channel's new episodes, newest first: what is waiting
// to be heard. Looking does not change them; listing a channel does.
#include "cli/CliCommand.h"
#include "cli/CliSession.h"
#include "cli/EpisodeCli.h"
#include "episodes/EpisodeDetails.h"
#include "feeds/DateTime.h"
#include "feeds/Feed.h"
#include "subscriptions/Channel.h"

#include <QCommandLineParser>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace {

// Collects the episodes whose stored state is New from every channel whose feed loads, sorts them
// together by date and prints them as text or JSON. Each Pending keeps bare pointers to the
// channel record and the feed item, so the session and the feeds it loaded must stay alive until
// the rows are written. The number is stored with the item because sorting loses its place in the
// feed.
struct Pending {
    Channel* channel;
    FeedItem* item;
    int index;
};

int NewEpisodes(const QStringList& args)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Lists the new episodes of every channel, newest first: date, channel, number and title."));
    bool asJson = false;
    int exitCode = 0;
    if (!CliParseListing(parser, args, asJson, exitCode))
        return exitCode;
    CliSession session;
    if (!session.Open(CliSession::Access::Read))
        return 1;
    EpisodeStateStore& states = CliEpisodeStates(session);
    std::vector<Pending> pending;
    for (const auto& record : session.Subscriptions().Channels()) {
        // A channel whose feed does not load is skipped without a message, so the other channels
        // are still listed and the exit code stays 0.
        Feed* feed = session.LoadFeed(record.get());
        if (!feed)
            continue;
        const QString key = EpisodeStateStore::ChannelKey(*record);
        for (size_t i = 0; i < feed->items.size(); ++i) {
            // The number shown is one more than the position: items[0] is episode 1, which is how
            // the mark and play commands count.
            if (states.StateOf(key, *feed->items[i]) == EpisodeState::New)
                pending.push_back({record.get(), feed->items[i].get(), int(i + 1)});
        }
    }
    // Newest first; undated episodes last, each channel's in feed order.
    std::stable_sort(pending.begin(), pending.end(), [](const Pending& a, const Pending& b) {
        // An undated episode counts as -1e9 days, far below a real date, so the descending order
        // puts it last. Undated episodes compare equal to one another, and the stable sort then
        // keeps the order in which they were collected.
        const double da = HasEpisodeDate(a.item->date) ? a.item->date.days : -1e9;
        const double db = HasEpisodeDate(b.item->date) ? b.item->date.days : -1e9;
        return da > db;
    });
    QJsonArray rows;
    QByteArray text;
    for (const Pending& p : pending) {
        QJsonObject row = EpisodeJson(session, *p.channel, *p.item, p.index);
        const QString title = session.Subscriptions().DisplayTitle(p.channel);
        row.insert(QStringLiteral("channel"), title);
        rows.append(row);
        // The date format gives eight characters, such as 05/03/24. An undated episode gets an
        // empty string, which is padded to eight below so that the channel titles still line up.
        const QString date
            = HasEpisodeDate(p.item->date) ? FormatDateTime(p.item->date, "%d/%m/%y") : QString();
        // All four values go into a single arg() call, so a title that itself contains "%1" is
        // printed as it is and not filled in by a later value.
        text += QStringLiteral("%1 %2 %3 %4\n")
                    .arg(date.leftJustified(8), CliEscape(title), QString::number(p.index),
                        CliEscape(p.item->title))
                    .toUtf8();
    }
    // With nothing new, the JSON form is still a valid empty array, while the text form prints
    // nothing.
    CliOut(asJson ? QJsonDocument(rows).toJson(QJsonDocument::Indented) : text);
    return 0;
}

const CliCommand newCommand("new", "List every channel's new episodes, newest first", NewEpisodes);

} // namespace
