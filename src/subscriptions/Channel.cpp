// SPDX-License-Identifier: MIT
#include "subscriptions/Channel.h"

#include "platform/FileSystem.h"
#include "subscriptions/ChannelFileName.h"

std::unique_ptr<Channel> Channel::ForEntry(ChannelEntry* entry, const QString& cacheFolder)
{
    if (!entry || entry->kind != EntryKindChannel || entry->title.isEmpty() || entry->xmlUrl.isEmpty())
        return nullptr;
    auto record = std::make_unique<Channel>();
    record->entry = entry;
    record->cacheFolder = cacheFolder;
    record->fileName = ChannelFileName(entry->title);
    record->syncMark = entry->IsSyncMarked();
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
    auto record = ForEntry(entry.get(), cacheFolder);
    if (record)
        record->detachedEntry = std::move(entry);
    return record;
}

bool Channel::AdoptFeed(std::unique_ptr<Feed> parsed, InvalidMarker marker)
{
    if (!parsed)
        return false;
    feed = std::move(parsed);
    valid = true;
    if (marker == InvalidMarker::Remove && entry)
        entry->SetInvalid(false);
    return true;
}

QString Channel::CachePath() const { return FeedCachePath(cacheFolder, fileName); }

bool Channel::CacheFileExists() const
{
    const QString path = CachePath();
    return !fileName.isEmpty() && !path.isEmpty() && platform::FileSystem::IsFile(path);
}
