// SPDX-License-Identifier: MIT
#include "subscriptions/Channel.h"

#include "episodes/EpisodeFiles.h"
#include "platform/FileSystem.h"
#include "subscriptions/ChannelFileName.h"

#include <atomic>

// Makes channel records from subscription entries, attaches parsed feeds to them and locates their
// cached feed files. The file name comes from the entry's title and is stored with the folder when
// the record is made, so a later title change does not move CachePath by itself. AdoptFeed then
// replaces the feed.
std::unique_ptr<Channel> Channel::ForEntry(ChannelEntry* entry, const QString& cacheFolder)
{
    if (!entry || entry->kind != EntryKindChannel || entry->title.isEmpty() || entry->xmlUrl.isEmpty())
        return nullptr;
    auto record = std::make_unique<Channel>();
    record->entry = entry;
    record->cacheFolder = cacheFolder;
    record->fileName = ChannelFileName(entry->title);
    record->syncMark = entry->IsSyncMarked();
    // The cache check reads cacheFolder and fileName, so both must be set before it.
    if (entry->IsInvalid()) {
        // A cached feed proves the channel was fetched after all.
        if (record->CacheFileExists())
            entry->SetInvalid(false);
        else
            record->valid = false;
    }
    return record;
}

std::unique_ptr<Channel> Channel::ForNewEntry(std::unique_ptr<ChannelEntry> entry, const QString& cacheFolder)
{
    // The record keeps a raw pointer, which stays valid when ownership moves below; a refused
    // entry is freed on return.
    auto record = ForEntry(entry.get(), cacheFolder);
    if (record)
        record->detachedEntry = std::move(entry);
    return record;
}

bool Channel::AdoptFeed(std::unique_ptr<Feed> parsed, InvalidMarker marker, EpisodeNames names)
{
    if (!parsed)
        return false;
    feed = std::move(parsed);
    // Every reader of the channel's episodes sees the same file names.
    if (names == EpisodeNames::Derive)
        DistinguishSameTitleEpisodes(*feed);
    // The first feed makes this 1, its replacement 2, so a row that remembered 1 is stale.
    ++feedGeneration;
    valid = true;
    if (marker == InvalidMarker::Remove && entry)
        entry->SetInvalid(false);
    return true;
}

std::uint64_t Channel::NewId()
{
    // Records are made on worker threads too (a subscription's fetch).
    static std::atomic<std::uint64_t> last {0};
    // The atomic increment hands concurrent callers different ids, starting at 1.
    return ++last;
}

Channel* Channel::Find(const std::vector<std::unique_ptr<Channel>>& channels, std::uint64_t id)
{
    for (const auto& record : channels) {
        if (record->id == id)
            return record.get();
    }
    return nullptr;
}

QString Channel::CachePath() const { return FeedCachePath(cacheFolder, fileName); }

bool Channel::CacheFileExists() const
{
    const QString path = CachePath();
    return !fileName.isEmpty() && !path.isEmpty() && platform::FileSystem::IsFile(path);
}
