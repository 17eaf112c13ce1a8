// SPDX-License-Identifier: MIT
// episodes TITLE [--json]: a channel's episodes in feed order, as the episode
// list shows them, with whether and where each one's file is on the device.
#include "cli/CliCommand.h"
#include "cli/CliSession.h"
#include "episodes/EpisodeFiles.h"
#include "feeds/Feed.h"
#include "platform/Device.h"
#include "subscriptions/Channel.h"

#include <QCommandLineParser>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

QString KindName(int mediaKind)
{
    switch (mediaKind) {
    case 1:
        return QStringLiteral("audio");
    case 2:
        return QStringLiteral("video");
    default:
        return QStringLiteral("none");
    }
}

int Episodes(const QStringList& args)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Lists a channel's episodes in feed order."));
    parser.addHelpOption();
    const QCommandLineOption json(QStringLiteral("json"), QStringLiteral("Print JSON instead of text."));
    parser.addOption(json);
    parser.addPositionalArgument(
        QStringLiteral("TITLE"), QStringLiteral("The channel's title or feed address."));
    int exitCode = 0;
    if (!CliParse(parser, args, exitCode))
        return exitCode;
    if (parser.positionalArguments().size() != 1) {
        CliError(QStringLiteral("podcasts-cli episodes: give exactly one TITLE"));
        return 2;
    }
    CliSession session;
    if (!session.Open(CliSession::Access::Read))
        return 1;
    Channel* channel = session.FindChannel(parser.positionalArguments().first());
    if (!channel)
        return 2;
    Feed* feed = session.LoadFeed(channel);
    if (!feed)
        CliError(QStringLiteral("podcasts-cli episodes: the channel has no cached feed yet (update it)"));

    const bool searchAll = SearchAllStorages(session.Core().Registry());
    QJsonArray rows;
    QByteArray text;
    const size_t count = feed ? feed->items.size() : 0;
    for (size_t i = 0; i < count; ++i) {
        FeedItem& item = *feed->items[i];
        ClassifyEpisode(item);
        const QString path = RefreshDownloaded(session.Core().Settings(), channel->fileName, item, searchAll);
        const QString host = path.isEmpty() ? QString() : platform::Device::ToHostPath(path);
        rows.append(QJsonObject {
            {QStringLiteral("index"), int(i + 1)},
            {QStringLiteral("title"), item.title},
            {QStringLiteral("kind"), KindName(item.mediaKind)},
            {QStringLiteral("fileName"), item.localFileName},
            {QStringLiteral("length"), qint64(item.enclosure.length)},
            {QStringLiteral("url"), item.enclosure.url},
            {QStringLiteral("downloaded"), item.downloaded},
            {QStringLiteral("path"), host.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(host)},
        });
        text += QStringLiteral("%1 %2 %3\n")
                    .arg(i + 1, 3)
                    .arg(item.downloaded ? QLatin1Char('*') : QLatin1Char(' '))
                    .arg(CliEscape(EpisodeRowText(item)))
                    .toUtf8();
    }
    CliOut(parser.isSet(json) ? QJsonDocument(rows).toJson(QJsonDocument::Indented) : text);
    return 0;
}

const CliCommand episodesCommand("episodes", "List a channel's episodes (--json for JSON)", Episodes);

} // namespace
