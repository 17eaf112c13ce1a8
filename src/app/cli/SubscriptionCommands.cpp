// SPDX-License-Identifier: MIT
// list, subscribe, delete and sync-mark: the channel list's operations on the
// same subscriptions the window uses.
#include "cli/CliCommand.h"
#include "cli/CliSession.h"
#include "cli/CliText.h"
#include "net/NormalizeUrl.h"
#include "platform/StringIds.h"
#include "platform/Strings.h"
#include "subscribe/UrlSubscription.h"
#include "util/JsonWriter.h"
#include "util/TextUtil.h"

#include <QCommandLineParser>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Lists, adds and deletes channels and sets their sync mark, each through a CliSession on the
// stored subscriptions. List opens the session for reading; the other commands open it for
// writing, change the store in memory and then call Save(), without which the change would not be
// kept. Arguments are checked before the session is opened, except for a blank --title. Subscribe
// also waits in an event loop for an asynchronous job, and TakenText words its failures.
QCommandLineParser* MakeParser(const QString& description)
{
    auto* parser = new QCommandLineParser;
    parser->setApplicationDescription(description);
    parser->addHelpOption();
    return parser;
}

int List(const QStringList& args)
{
    std::unique_ptr<QCommandLineParser> parser(MakeParser(QStringLiteral("Lists the subscribed channels.")));
    const QCommandLineOption json(QStringLiteral("json"), QStringLiteral("Print JSON instead of text."));
    parser->addOption(json);
    // One title a line, for the shell completions; no help text shows it.
    QCommandLineOption titles(QStringLiteral("titles"), QStringLiteral("Print only the titles."));
    titles.setFlags(QCommandLineOption::HiddenFromHelp);
    parser->addOption(titles);
    int exitCode = 0;
    if (!CliParse(*parser, args, exitCode))
        return exitCode;
    CliSession session;
    if (!session.Open(CliSession::Access::Read))
        return 1;
    SubscriptionStore& model = session.Subscriptions();
    // Tested before --json and returns on its own, so --titles wins when both are given.
    if (parser->isSet(titles)) {
        QByteArray lines;
        for (const auto& record : model.Channels()) {
            // A channel may have no entry. It is left out here, while the full listing shows it
            // with an empty address.
            if (record->entry)
                lines += (CliEscape(record->entry->title) + QLatin1Char('\n')).toUtf8();
        }
        CliOut(lines);
        return 0;
    }
    const bool asJson = parser->isSet(json);
    JsonWriter out(stdout);
    if (asJson)
        out.BeginArray();
    QByteArray text;
    for (const auto& record : model.Channels()) {
        // Status and title are asked of the store, not read from the entry, so they also work for
        // a record without one.
        const QString status = ChannelStatusName(model.ChannelStatus(record.get()));
        const QString title = model.DisplayTitle(record.get());
        const QString url = record->entry ? record->entry->xmlUrl : QString();
        if (asJson) {
            // In key order, as QJsonObject writes them.
            out.BeginObject();
            // A channel whose feed is not loaded counts 0 items, the same as one with an empty
            // feed.
            out.Member("items", record->feed ? int(record->feed->items.size()) : 0);
            out.Member("status", status);
            out.Member("sync", record->syncMark);
            out.Member("title", title);
            out.Member("xmlUrl", url);
            out.EndObject();
            continue;
        }
        // Pads the status to ten characters, so a six-letter status is followed by four spaces and
        // the titles start in one column.
        text += (status.leftJustified(10) + CliEscape(title) + QLatin1Char('\t') + CliEscape(url)
            + QLatin1Char('\n'))
                    .toUtf8();
    }
    if (asJson) {
        out.EndArray();
        out.Finish();
        std::fflush(stdout);
    } else {
        CliOut(text);
    }
    return 0;
}

// The window's "already exists" names no channel; here the one in the way
// is named, with the way round it.
QString TakenText(const UrlSubscription& subscription)
{
    // Without a channel in the way, or when it has no entry to name, the job's own error text is
    // used. That lets Subscribe call this for every failed start or outcome.
    const Channel* existing = subscription.Existing();
    if (!existing || !existing->entry)
        return subscription.ErrorText();
    // The same feed address means the user is already subscribed, and another title would not
    // help. Otherwise the clash is over the title, so the message ends by suggesting a different
    // one.
    if (SameFeedUrl(existing->entry->xmlUrl, subscription.Url()))
        return QStringLiteral("podcasts-cli subscribe: ")
            + CliText(platform::StringId::CliSubscribedAlreadyAs,
                {CliEscape(subscription.Url()), CliEscape(existing->entry->title)});
    return QStringLiteral("podcasts-cli subscribe: ")
        + FormatText(platform::Strings::Get(platform::StringId::ChannelTitleTaken),
            {existing->entry->title, existing->entry->xmlUrl})
        + QLatin1Char(' ') + CliText(platform::StringId::CliGiveAnotherTitle);
}

int Subscribe(const QStringList& args)
{
    std::unique_ptr<QCommandLineParser> parser(MakeParser(QStringLiteral("Subscribes to the feed at URL.")));
    parser->addPositionalArgument(QStringLiteral("URL"), QStringLiteral("The feed's address."));
    const QCommandLineOption title(QStringLiteral("title"),
        QStringLiteral("Subscribe under this title instead of the feed's own (for a feed whose title "
                       "another channel has)."),
        QStringLiteral("NAME"));
    parser->addOption(title);
    int exitCode = 0;
    if (!CliParse(*parser, args, exitCode))
        return exitCode;
    if (parser->positionalArguments().size() != 1) {
        CliError(QStringLiteral("podcasts-cli subscribe: ") + CliText(platform::StringId::CliGiveOneUrl));
        return 2;
    }
    CliSession session;
    if (!session.Open(CliSession::Access::Write))
        return 1;

    UrlSubscription subscription(
        session.Core().Channels(), session.Core().Settings(), session.Core().Connections());
    // Start() only begins the job; the listener's callback quits this loop when it is done, and
    // the outcome is read after that.
    QEventLoop loop;
    JobCallbacks<UrlSubscription> listener([&](UrlSubscription&) { loop.quit(); });
    subscription.SetListener(&listener);
    // isSet() tells an empty --title from none at all: a blank name is an error, while leaving the
    // option out keeps the feed's own title. The title has to be set before Start().
    if (parser->isSet(title)) {
        if (parser->value(title).trimmed().isEmpty()) {
            CliError(
                QStringLiteral("podcasts-cli subscribe: ") + CliText(platform::StringId::CliTitleTakesName));
            return 2;
        }
        subscription.SetTitle(parser->value(title));
    }
    // A job can fail in two places: here, before anything runs, and after the loop, when the
    // outcome is not Added. Only the second needs the wait.
    if (subscription.Start(parser->positionalArguments().first()) != UrlSubscription::Begin::Started) {
        CliError(TakenText(subscription));
        return 1;
    }
    loop.exec();
    if (subscription.LastOutcome() != UrlSubscription::Outcome::Added) {
        CliError(TakenText(subscription));
        return 1;
    }
    const std::vector<Channel*> added = session.Subscriptions().AddNewChannels(subscription.NewChannels());
    subscription.NewChannels().clear();
    // Nothing was taken into the store, so the command leaves before Save() and the stored
    // subscriptions are not rewritten.
    if (added.empty()) {
        CliError(QStringLiteral("podcasts-cli: ") + CliText(platform::StringId::CliChannelNotAdded));
        return 1;
    }
    if (!session.Save())
        return 1;
    // One URL gives one new channel, hence the first element and the count of 1.
    CliOutText(SubscriptionStore::AddedChannelsText(added.front(), 1) + QLatin1Char('\n'));
    return 0;
}

int Delete(const QStringList& args)
{
    std::unique_ptr<QCommandLineParser> parser(
        MakeParser(QStringLiteral("Deletes a channel, its cached feed and its subscription.")));
    parser->addPositionalArgument(
        QStringLiteral("TITLE"), QStringLiteral("The channel's title or feed address."));
    int exitCode = 0;
    if (!CliParse(*parser, args, exitCode))
        return exitCode;
    if (parser->positionalArguments().size() != 1) {
        CliError(QStringLiteral("podcasts-cli delete: ") + CliText(platform::StringId::CliGiveOneTitle));
        return 2;
    }
    CliSession session;
    if (!session.Open(CliSession::Access::Write))
        return 1;
    Channel* record = session.FindChannel(parser->positionalArguments().first());
    if (!record)
        return 2;
    // Worked out while the record still exists. DeleteChannel() takes the channel away, and the
    // key is needed afterwards to drop its states.
    const QString statesKey = EpisodeStateStore::ChannelKey(*record);
    if (!session.Subscriptions().DeleteChannel(record)) {
        CliError(QStringLiteral("podcasts-cli: ") + CliText(platform::StringId::CliChannelNotDeleted));
        return 1;
    }
    // Saving comes before the states are dropped: if it fails, the stored subscription remains and
    // its episode states must remain with it.
    if (!session.Save())
        return 1;
    // Its episode states go with it; the downloaded files stay.
    session.Core().EpisodeStates().ReloadIfChanged();
    // Follows the reload, so the channel is removed from the current states and not from an older
    // copy in memory.
    session.Core().EpisodeStates().DropChannel(statesKey);
    return 0;
}

int SyncMark(const QStringList& args)
{
    std::unique_ptr<QCommandLineParser> parser(
        MakeParser(QStringLiteral("Sets or clears a channel's Sync Check mark.")));
    parser->addPositionalArgument(
        QStringLiteral("TITLE"), QStringLiteral("The channel's title or feed address."));
    parser->addPositionalArgument(QStringLiteral("on|off"), QStringLiteral("The new mark."));
    int exitCode = 0;
    if (!CliParse(*parser, args, exitCode))
        return exitCode;
    const QStringList pos = parser->positionalArguments();
    // The size is tested first, so pos[1] is read only when it exists. The words must be lower
    // case: "On" is refused.
    if (pos.size() != 2 || (pos[1] != QLatin1String("on") && pos[1] != QLatin1String("off"))) {
        CliError(
            QStringLiteral("podcasts-cli sync-mark: ") + CliText(platform::StringId::CliGiveTitleAndOnOff));
        return 2;
    }
    CliSession session;
    if (!session.Open(CliSession::Access::Write))
        return 1;
    Channel* record = session.FindChannel(pos[0]);
    if (!record)
        return 2;
    // The check above left only "on" and "off", so anything that is not "on" here clears the mark.
    session.Subscriptions().SetSyncMark(record, pos[1] == QLatin1String("on"));
    return session.Save() ? 0 : 1;
}

const CliCommand listCommand("list", "List the subscribed channels with their status", List);
const CliCommand subscribeCommand("subscribe", "Subscribe to a feed by its URL", Subscribe);
const CliCommand deleteCommand("delete", "Delete a channel", Delete);
const CliCommand syncMarkCommand("sync-mark", "Set a channel's Sync Check mark on or off", SyncMark);

} // namespace
