// SPDX-License-Identifier: MIT
// The parsed feed: plain records that own their texts and refer to nothing
// of the XML document they were read from.
#pragma once

#include "feeds/DateTime.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

struct Enclosure {
    QString url;
    QString type; ///< MIME type, unchanged
    std::int32_t length = 0;
};

/// One item or entry: an episode.
struct FeedItem {
    QString title;
    QString link;
    QString description;
    QString content;
    QString encodedContent;
    QString author;
    QString category;
    DateTime date;
    QString sourceUrl;
    QString sourceName;
    Enclosure enclosure;
    QString guid; ///< RSS guid or Atom id, trimmed; what names the episode across updates
    int durationSeconds = -1; ///< itunes:duration; -1 when the feed gives none
    int mediaKind = 0; ///< set by the episode list from the enclosure type
    bool downloaded = false; ///< set by the episode list
    QString localFileName; ///< set by the episode list
    /// Put after the title in the media file name when an earlier episode of
    /// the feed has the same one (DistinguishSameTitleEpisodes).
    QString fileNameSuffix;
};

struct Feed {
    QString sourcePath;
    QString title;
    QString link;
    QString description;
    QString language;
    QString copyright;
    QString managingEditor;
    QString webMaster;
    QString category;
    QString docs;
    QString cloud;
    QString ttl;
    DateTime pubDate;
    DateTime lastBuildDate;
    /// Owned items in document order; their addresses stay put, so screens may
    /// keep pointers to them while the feed lives.
    std::vector<std::unique_ptr<FeedItem>> items;
};

/// Where a reader puts each item as soon as it is read, in document order,
/// instead of keeping it in the feed: a large feed then never holds all of
/// its items at once.
class FeedItemSink {
public:
    virtual ~FeedItemSink() = default;
    virtual void Item(const FeedItem& item) = 0;
    /// Forget the items given so far: the document is read again from its start.
    virtual void Restart() = 0;
};

/// Hands the feed's items to sink, in order, and leaves the feed without them.
inline void GiveItems(Feed& feed, FeedItemSink& sink)
{
    for (const auto& item : feed.items)
        sink.Item(*item);
    feed.items.clear();
}
