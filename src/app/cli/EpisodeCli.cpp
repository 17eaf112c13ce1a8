// SPDX-License-Identifier: MIT
#include "cli/EpisodeCli.h"
#include "cli/CliText.h"

#include "cli/CliCommand.h"
#include "cli/CliSession.h"
#include "episodes/EpisodeDetails.h"
#include "episodes/EpisodeFiles.h"
#include "feeds/Feed.h"
#include "platform/Device.h"
#include "platform/Registry.h"
#include "subscriptions/Channel.h"

#include <QJsonValue>

namespace {

// Builds the JSON row of one episode, hands out the episode state store after a reload check, and
// finds an episode by number or guid. EpisodeJson reads the state from the same store that
// CliEpisodeStates refreshes, so a command calls that one first to report current states.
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

// A default QJsonValue is null, so a missing text shows as null in the row and not as "".
QJsonValue OrNull(const QString& text) { return text.isEmpty() ? QJsonValue() : QJsonValue(text); }

} // namespace

EpisodeStateStore& CliEpisodeStates(CliSession& session)
{
    EpisodeStateStore& states = session.Core().EpisodeStates();
    // Copied before the reload so that only a notice the reload brought in is printed; one that
    // stood there already is not repeated.
    const QString before = states.LoadNotice();
    states.ReloadIfChanged();
    if (states.LoadNotice() != before && !states.LoadNotice().isEmpty())
        CliError(QStringLiteral("podcasts-cli: ") + CliEscape(states.LoadNotice()));
    return states;
}

QJsonObject EpisodeJson(CliSession& session, const Channel& channel, FeedItem& item, int index)
{
    // Classification and the file lookup stay ahead of the object below, which reads mediaKind,
    // localFileName and downloaded from the same item.
    ClassifyEpisode(item);
    const bool searchAll = SearchAllStorages(session.Core().Registry());
    const QString path = RefreshDownloaded(session.Core().Settings(), channel.fileName, item, searchAll);
    const QString host = path.isEmpty() ? QString() : platform::Device::ToHostPath(path);
    const EpisodeState state
        = session.Core().EpisodeStates().StateOf(EpisodeStateStore::ChannelKey(channel), item);
    // Path, guid and date turn null when empty, and a negative duration turns null while 0 stays
    // 0. Title, url and description stay strings even when empty.
    return QJsonObject {
        {QStringLiteral("index"), index},
        {QStringLiteral("title"), item.title},
        {QStringLiteral("kind"), KindName(item.mediaKind)},
        {QStringLiteral("fileName"), item.localFileName},
        {QStringLiteral("length"), qint64(item.enclosure.length)},
        {QStringLiteral("url"), item.enclosure.url},
        {QStringLiteral("downloaded"), item.downloaded},
        {QStringLiteral("path"), OrNull(host)},
        {QStringLiteral("guid"), OrNull(item.guid)},
        {QStringLiteral("date"), OrNull(IsoUtcDate(item.date))},
        {QStringLiteral("duration"),
            item.durationSeconds < 0 ? QJsonValue() : QJsonValue(item.durationSeconds)},
        {QStringLiteral("description"), ShowNotesText(item)},
        {QStringLiteral("state"), EpisodeStateName(state, item.downloaded)},
    };
}

FeedItem* CliFindEpisode(
    CliSession& session, Feed* feed, const QString& indexOrGuid, bool guid, int& exitCode)
{
    if (!guid)
        return session.FindEpisode(feed, indexOrGuid, exitCode);
    // The first item with the guid wins. A null feed ends in the same message and exit code 2 as
    // an unknown guid.
    if (feed) {
        for (const auto& item : feed->items) {
            if (item->guid == indexOrGuid)
                return item.get();
        }
    }
    CliError(QStringLiteral("podcasts-cli: ")
        + CliText(platform::StringId::CliNoEpisodeGuid, {CliEscape(indexOrGuid)}));
    exitCode = 2;
    return nullptr;
}

int EpisodeIndexOf(const Feed& feed, const FeedItem& item)
{
    // Compares addresses, not contents: the feed's first item gives 1, while a copy of it gives 0.
    for (size_t i = 0; i < feed.items.size(); ++i) {
        if (feed.items[i].get() == &item)
            return int(i + 1);
    }
    return 0;
}
