// SPDX-License-Identifier: MIT
#include "feeds/FeedJson.h"

#include <QJsonArray>

namespace {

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

} // namespace

QJsonObject DateTimeToJson(const DateTime& value)
{
    // A null or invalid value still carries a day number; showing its
    // calendar date tells a reader what a screen would fall back to.
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, dayOfWeek = 0;
    QString calendar;
    if (SplitDateTime(
            DateTime {value.days, DateTimeStatus::Valid}, year, month, day, hour, minute, second, dayOfWeek))
        calendar = QString::asprintf("%04d-%02d-%02dT%02d:%02d:%02d", year, month, day, hour, minute, second);
    return QJsonObject {
        {QStringLiteral("days"), value.days},
        {QStringLiteral("status"), StatusName(value.status)},
        {QStringLiteral("calendar"), calendar},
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
