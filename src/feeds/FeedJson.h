// SPDX-License-Identifier: MIT
// The parsed feed as JSON, for podcasts-cli and the tools that read its output.
#pragma once

#include "feeds/DateTime.h"
#include "feeds/Feed.h"

#include <QByteArray>
#include <QJsonObject>

#include <memory>
#include <vector>

class JsonWriter;

/// {"days", "status": "valid" | "invalid" | "null", "calendar": "yyyy-MM-ddTHH:mm:ss"};
/// the calendar text is that of the day number whatever the status, empty
/// when the number names no calendar date.
QJsonObject DateTimeToJson(const DateTime& value);
QJsonObject FeedItemToJson(const FeedItem& item);
/// Every field of the feed and of each item, keyed by the field names.
QJsonObject FeedToJson(const Feed& feed);

/// The same JSON as FeedToJson, written as it goes: the feed's items are
/// never all held as JSON values at once.
void WriteFeedJson(JsonWriter& out, const Feed& feed);

/// Items written as JSON as they are read, for WriteFeedJson to put in
/// their place: a feed's items need not all be held at once.
class FeedItemsJson : public FeedItemSink {
public:
    FeedItemsJson();
    ~FeedItemsJson() override;
    void Item(const FeedItem& item) override;
    void Restart() override;

private:
    friend void WriteFeedJson(JsonWriter& out, const Feed& feed, FeedItemsJson& items);
    // In the pieces the writer gives: one growing buffer would be copied
    // whole each time it doubles.
    std::vector<QByteArray> m_pieces;
    qsizetype m_count = 0;
    std::unique_ptr<JsonWriter> m_writer;
};

/// The JSON WriteFeedJson gives for feed with the items that went to items
/// in place of its own.
void WriteFeedJson(JsonWriter& out, const Feed& feed, FeedItemsJson& items);
