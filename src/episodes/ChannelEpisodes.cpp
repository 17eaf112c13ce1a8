// SPDX-License-Identifier: MIT
#include "episodes/ChannelEpisodes.h"

#include "episodes/EpisodeFiles.h"
#include "episodes/EpisodeStateStore.h"
#include "feeds/Feed.h"
#include "feeds/FeedParser.h"
#include "platform/AtomicFile.h"
#include "platform/Device.h"
#include "platform/FileSystem.h"
#include "settings/CSettings.h"
#include "subscriptions/Channel.h"
#include "subscriptions/ParsedFeedCache.h"
#include "subscriptions/SubscriptionStore.h"

#include <QSet>

namespace {

Feed* FeedOf(Channel* channel)
{
    if (channel && !channel->feed)
        SubscriptionStore::LoadFeed(channel);
    return channel ? channel->feed.get() : nullptr;
}

} // namespace

int NewEpisodeCount(EpisodeStateStore& states, Channel* channel)
{
    if (!channel)
        return 0;
    const QString key = EpisodeStateStore::ChannelKey(*channel);
    if (channel->feed)
        return states.NewCount(key, *channel->feed);
    // No screen holds the feed: its keys, read once per version of the cached
    // file, and the parsed feed let go again.
    const QString path = channel->CachePath();
    if (path.isEmpty() || channel->fileName.isEmpty())
        return 0;
    const platform::FileStamp stamp = platform::FileStamp::Of(platform::Device::ToHostPath(path));
    if (!stamp.exists)
        return 0;
    if (stamp.size != channel->cachedKeysSize || stamp.mtimeNs != channel->cachedKeysMtimeNs) {
        channel->cachedEpisodeKeys.clear();
        const QString url = channel->entry ? channel->entry->xmlUrl : QString();
        // The parsed form the update keeps beside the file reads several
        // times faster than the XML; without one, the XML is parsed and
        // nothing is written for a mere count.
        std::unique_ptr<Feed> feed = ParsedFeedCache::Read(path, url);
        if (!feed)
            feed = ParseFeedFile(path, nullptr, url);
        if (feed) {
            channel->cachedEpisodeKeys.reserve(feed->items.size());
            for (const auto& item : feed->items)
                channel->cachedEpisodeKeys.push_back(EpisodeStateStore::EpisodeKey(*item).toUtf8());
        }
        channel->cachedKeysSize = stamp.size;
        channel->cachedKeysMtimeNs = stamp.mtimeNs;
    }
    return states.NewCount(key, channel->cachedEpisodeKeys);
}

QString ChannelRowTitle(const QString& displayTitle, int newEpisodes)
{
    return newEpisodes > 0 ? QStringLiteral("%1 (%2)").arg(displayTitle).arg(newEpisodes) : displayTitle;
}

std::vector<FeedItem*> NewEpisodesToDownload(CSettings& settings, EpisodeStateStore& states, Channel* channel)
{
    std::vector<FeedItem*> wanted;
    Feed* feed = FeedOf(channel);
    if (!feed)
        return wanted;
    const QString key = EpisodeStateStore::ChannelKey(*channel);
    QSet<QString> taken;
    for (const auto& item : feed->items) {
        if (states.StateOf(key, *item) != EpisodeState::New)
            continue;
        ClassifyEpisode(*item);
        if (EpisodePicture(*item) == EpisodePictureNone)
            continue;
        // One download per file name, and none for a file that is there.
        if (taken.contains(item->localFileName)
            || !RefreshDownloaded(settings, channel->fileName, *item, true).isEmpty())
            continue;
        taken.insert(item->localFileName);
        wanted.push_back(item.get());
    }
    return wanted;
}

int DeleteChannelDownloads(CSettings& settings, EpisodeStateStore& states, Channel* channel)
{
    if (!channel || channel->fileName.isEmpty())
        return 0;
    QSet<QString> names;
    for (const QString& name : states.FileNames(EpisodeStateStore::ChannelKey(*channel)))
        names.insert(name);
    if (Feed* feed = FeedOf(channel)) {
        for (const auto& item : feed->items) {
            ClassifyEpisode(*item);
            if (!item->localFileName.isEmpty())
                names.insert(item->localFileName);
        }
    }
    int deleted = 0;
    for (const QString& name : names) {
        // A file may lie on more than one storage; each is found in turn.
        for (int storage = 0; storage < 3; ++storage) {
            const QString path = FindEpisodeFile(settings, channel->fileName, name, true);
            if (path.isEmpty() || !platform::FileSystem::DeleteFile(path))
                break;
            ++deleted;
        }
    }
    for (const QString& root :
        {settings.GetMyDevicePath(), settings.GetStorageCardPath(), settings.GetInternalStoragePath()}) {
        if (!root.isEmpty())
            platform::FileSystem::RemoveFolder(root + QLatin1Char('\\') + channel->fileName);
    }
    return deleted;
}
