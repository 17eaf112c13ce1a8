// SPDX-License-Identifier: MIT
// The working record of one subscribed channel: its entry in the tree, its
// cached feed and its two marks.
#pragma once

#include "feeds/Feed.h"
#include "subscriptions/ChannelEntry.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

struct Channel {
    QString fileName; ///< ChannelFileName of the entry's title
    QString cacheFolder; ///< the feed cache folder (XmlPath) when the record was made
    ChannelEntry* entry = nullptr; ///< owned by the tree, or by detachedEntry
    std::unique_ptr<Feed> feed; ///< in the window, only while a screen holds it (HeldFeeds)
    bool syncMark = false;
    bool valid = true;
    /// The entry of a record made for a new subscription, owned here until
    /// the record is added to the model, which hands it to the tree.
    std::unique_ptr<ChannelEntry> detachedEntry;
    /// Never given to another record in this run, so what names a record by
    /// it (a list row) finds nothing once the record is gone.
    std::uint64_t id = NewId();
    /// Counts the feeds adopted, so what was read from an earlier feed (an
    /// episode row) can tell that the feed was replaced.
    std::uint64_t feedGeneration = 0;
    /// The episode keys of the cached feed file while no feed is held, with
    /// the file's size and time when they were read: the channel list counts
    /// new episodes from them without keeping every parsed feed.
    std::vector<QByteArray> cachedEpisodeKeys;
    std::int64_t cachedKeysSize = -1;
    std::int64_t cachedKeysMtimeNs = -1;

    static std::uint64_t NewId();
    /// The record with this id among `channels`; none when it is not there.
    static Channel* Find(const std::vector<std::unique_ptr<Channel>>& channels, std::uint64_t id);

    /// A record for a channel entry (kind 2, with a title and an xmlUrl), or
    /// none, whose feed is cached in the folder. Reads the marks from the
    /// flags; an "invalid;" marker is dropped from the flags when the
    /// channel's cached feed file exists.
    static std::unique_ptr<Channel> ForEntry(ChannelEntry* entry, const QString& cacheFolder);
    /// The same for an entry that the record is to own.
    static std::unique_ptr<Channel> ForNewEntry(
        std::unique_ptr<ChannelEntry> entry, const QString& cacheFolder);

    /// What adopting a feed does with an "invalid;" marker in the flags.
    enum class InvalidMarker {
        Keep, ///< loading the cached file, or a new subscription's first feed
        Remove, ///< a successful update: the channel is proved to work
    };
    /// Whether the episodes' file names and kinds are still to be set
    /// (DistinguishSameTitleEpisodes), or come set already, as a feed read
    /// through ParsedFeedCache does.
    enum class EpisodeNames { Derive, Given };
    /// Makes the parsed feed the channel's (the old one is freed) and the
    /// channel valid. False, and nothing changes, without a feed.
    bool AdoptFeed(
        std::unique_ptr<Feed> parsed, InvalidMarker marker, EpisodeNames names = EpisodeNames::Derive);

    /// The cache folder\<file name>.xml.
    QString CachePath() const;
    bool CacheFileExists() const;
};
