// SPDX-License-Identifier: MIT
#include "feeds/FeedJson.h"

#include "util/DigitText.h"
#include "util/JsonWriter.h"

#include <QJsonArray>

namespace {

// Turns a parsed feed into JSON by two routes that share the status and calendar texts. One builds
// a QJsonObject tree; the other sends members straight to a JsonWriter, in sorted key order so
// that both give the same layout. For items that arrive one at a time, FeedItemsJson writes each
// with a writer of its own and collects the bytes in pieces, which the last WriteFeedJson flushes
// and splices into the feed's items array. A field added to one route has to be added to the other
// as well.
QString StatusName(DateTimeStatus status)
{
    switch (status) {
    case DateTimeStatus::Valid:
        return QStringLiteral("valid");
    case DateTimeStatus::Invalid:
        return QStringLiteral("invalid");
    case DateTimeStatus::Null:
        return QStringLiteral("null");
    }
    return QString();
}

QString CalendarText(const DateTime& value)
{
    // A null or invalid value still carries a day number; showing its
    // calendar date tells a reader what a screen would fall back to.
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, dayOfWeek = 0;
    // The status is replaced by Valid because the split is meant for valid values.
    // DateTime::Null() has day number 0 and so reads "1899-12-30T00:00:00".
    if (!SplitDateTime(
            DateTime {value.days, DateTimeStatus::Valid}, year, month, day, hour, minute, second, dayOfWeek))
        return QString();
    // Checks widths, not calendar rules: four digits for the year and two for each other field
    // fill the 19 characters of the buffer below exactly. A negative or five-digit year needs the
    // formatter, whose result may be longer.
    const bool plain = year >= 0 && year <= 9999 && month >= 0 && month <= 99 && day >= 0 && day <= 99
        && hour >= 0 && hour <= 99 && minute >= 0 && minute <= 99 && second >= 0 && second <= 99;
    if (!plain)
        return QString::asprintf("%04d-%02d-%02dT%02d:%02d:%02d", year, month, day, hour, minute, second);
    // The same text without the formatter, which was most of a date's cost.
    char text[19];
    WriteIsoDateTime(text, year, month, day, hour, minute, second);
    // The length is passed because 19 characters leave no room in the buffer for a terminating
    // zero.
    return QString::fromLatin1(text, 19);
}

// The members below go in key order, as a QJsonObject keeps them.
void WriteDateTime(JsonWriter& out, std::string_view key, const DateTime& value)
{
    out.Key(key);
    out.BeginObject();
    out.Member("calendar", CalendarText(value));
    out.Member("days", value.days);
    out.Member("status", StatusName(value.status));
    out.EndObject();
}

// Writes one complete object, the streamed counterpart of FeedItemToJson. A new member has to go
// in at its sorted place, since the order of these calls is the order of the output.
void WriteItem(JsonWriter& out, const FeedItem& item)
{
    out.BeginObject();
    out.Member("author", item.author);
    out.Member("category", item.category);
    out.Member("content", item.content);
    WriteDateTime(out, "date", item.date);
    out.Member("description", item.description);
    out.Member("downloaded", item.downloaded);
    out.Key("enclosure");
    out.BeginObject();
    out.Member("length", item.enclosure.length);
    out.Member("type", item.enclosure.type);
    out.Member("url", item.enclosure.url);
    out.EndObject();
    out.Member("encodedContent", item.encodedContent);
    out.Member("link", item.link);
    out.Member("localFileName", item.localFileName);
    out.Member("mediaKind", item.mediaKind);
    out.Member("sourceName", item.sourceName);
    out.Member("sourceUrl", item.sourceUrl);
    out.Member("title", item.title);
    out.EndObject();
}

} // namespace

// The order of the entries here is free, as QJsonObject sorts its keys itself.
QJsonObject DateTimeToJson(const DateTime& value)
{
    return QJsonObject {
        {QStringLiteral("days"), value.days},
        {QStringLiteral("status"), StatusName(value.status)},
        {QStringLiteral("calendar"), CalendarText(value)},
    };
}

QJsonObject FeedItemToJson(const FeedItem& item)
{
    const QJsonObject enclosure {
        {QStringLiteral("url"), item.enclosure.url},
        {QStringLiteral("type"), item.enclosure.type},
        {QStringLiteral("length"), item.enclosure.length},
    };
    return QJsonObject {
        {QStringLiteral("title"), item.title},
        {QStringLiteral("link"), item.link},
        {QStringLiteral("description"), item.description},
        {QStringLiteral("content"), item.content},
        {QStringLiteral("encodedContent"), item.encodedContent},
        {QStringLiteral("author"), item.author},
        {QStringLiteral("category"), item.category},
        {QStringLiteral("date"), DateTimeToJson(item.date)},
        {QStringLiteral("sourceUrl"), item.sourceUrl},
        {QStringLiteral("sourceName"), item.sourceName},
        {QStringLiteral("enclosure"), enclosure},
        {QStringLiteral("mediaKind"), item.mediaKind},
        {QStringLiteral("downloaded"), item.downloaded},
        {QStringLiteral("localFileName"), item.localFileName},
    };
}

// Holds every item as a JSON value until the result is released; WriteFeedJson avoids that for
// large feeds.
QJsonObject FeedToJson(const Feed& feed)
{
    QJsonArray items;
    for (const auto& item : feed.items)
        items.append(FeedItemToJson(*item));
    return QJsonObject {
        {QStringLiteral("sourcePath"), feed.sourcePath},
        {QStringLiteral("title"), feed.title},
        {QStringLiteral("link"), feed.link},
        {QStringLiteral("description"), feed.description},
        {QStringLiteral("language"), feed.language},
        {QStringLiteral("copyright"), feed.copyright},
        {QStringLiteral("managingEditor"), feed.managingEditor},
        {QStringLiteral("webMaster"), feed.webMaster},
        {QStringLiteral("category"), feed.category},
        {QStringLiteral("docs"), feed.docs},
        {QStringLiteral("cloud"), feed.cloud},
        {QStringLiteral("ttl"), feed.ttl},
        {QStringLiteral("pubDate"), DateTimeToJson(feed.pubDate)},
        {QStringLiteral("lastBuildDate"), DateTimeToJson(feed.lastBuildDate)},
        {QStringLiteral("items"), items},
    };
}

namespace {

// Shared frame of both WriteFeedJson overloads. writeItems runs once, between the start and end of
// the items array, and must add array elements only.
template <typename WriteItems> void WriteFeed(JsonWriter& out, const Feed& feed, WriteItems writeItems)
{
    out.BeginObject();
    out.Member("category", feed.category);
    out.Member("cloud", feed.cloud);
    out.Member("copyright", feed.copyright);
    out.Member("description", feed.description);
    out.Member("docs", feed.docs);
    out.Key("items");
    out.BeginArray();
    writeItems();
    out.EndArray();
    out.Member("language", feed.language);
    WriteDateTime(out, "lastBuildDate", feed.lastBuildDate);
    out.Member("link", feed.link);
    out.Member("managingEditor", feed.managingEditor);
    WriteDateTime(out, "pubDate", feed.pubDate);
    out.Member("sourcePath", feed.sourcePath);
    out.Member("title", feed.title);
    out.Member("ttl", feed.ttl);
    out.Member("webMaster", feed.webMaster);
    out.EndObject();
}

// The items stand inside the feed's object and its items array.
constexpr size_t kItemDepth = 2;

} // namespace

void WriteFeedJson(JsonWriter& out, const Feed& feed)
{
    WriteFeed(out, feed, [&] {
        for (const auto& item : feed.items)
            WriteItem(out, *item);
    });
}

// Restart creates the first writer, so Item can rely on m_writer from the start.
FeedItemsJson::FeedItemsJson() { Restart(); }

// Defined here because the header only forward-declares JsonWriter, and destroying the unique_ptr
// needs the complete type.
FeedItemsJson::~FeedItemsJson() = default;

void FeedItemsJson::Item(const FeedItem& item)
{
    WriteItem(*m_writer, item);
    // Counted separately because pieces are cut where the writer hands over data, so their number
    // says nothing about the number of items.
    ++m_count;
}

void FeedItemsJson::Restart()
{
    // The old writer goes before the pieces are cleared, since its callback appends to them:
    // whatever it might still hand over is then dropped too.
    m_writer.reset();
    m_pieces.clear();
    m_count = 0;
    // The callback captures this, so the object must stay at its address while the writer lives;
    // the unique_ptr member already rules out copying.
    m_writer = std::make_unique<JsonWriter>(
        [this](const char* data, size_t size) { m_pieces.emplace_back(data, qsizetype(size)); });
    // Has to come before the first item, so that items are written for the depth at which they
    // will later stand.
    m_writer->Nest(kItemDepth);
}

// Items still in feed.items are ignored here; the array comes wholly from the collected pieces.
void WriteFeedJson(JsonWriter& out, const Feed& feed, FeedItemsJson& items)
{
    // Brings bytes the writer still holds into m_pieces; without this the end of the last items
    // could be absent from the splice.
    items.m_writer->Flush();
    WriteFeed(out, feed, [&] { out.Splice(items.m_pieces, items.m_count); });
}
