// SPDX-License-Identifier: MIT
// The parsed feed as JSON, for podcasts-cli and the tools that read its output.
#pragma once

#include "feeds/DateTime.h"
#include "feeds/Feed.h"

#include <QJsonObject>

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
