// SPDX-License-Identifier: MIT
// Feed fixtures of tests/data/feeds, parsed through the host-path entry.
#pragma once

#include "feeds/FeedParser.h"
#include "util/JsonWriter.h"

#include <QByteArray>
#include <QString>
#include <QTemporaryFile>

#include <memory>

inline QString FeedFixturePath(const char* name)
{
    return QStringLiteral(TEST_DATA_DIR "/feeds/") + QString::fromUtf8(name);
}

inline std::unique_ptr<Feed> ParseFixture(const char* name, FeedParseFailure* failure = nullptr)
{
    return ParseFeedHostFile(FeedFixturePath(name), failure);
}

/// Parses a document held in the test, through a file as every feed is read.
inline std::unique_ptr<Feed> ParseFeedText(const QByteArray& xml, const QString& feedUrl = QString())
{
    QTemporaryFile file;
    if (!file.open() || file.write(xml) != xml.size() || !file.flush())
        return nullptr;
    return ParseFeedHostFile(file.fileName(), nullptr, feedUrl);
}

/// An RSS 2.0 document around a channel's children, with the namespaces
/// podcast feeds declare.
inline QByteArray RssDocument(const QByteArray& channelChildren)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<rss version=\"2.0\" xmlns:itunes=\"http://www.itunes.com/dtds/podcast-1.0.dtd\""
           " xmlns:media=\"http://search.yahoo.com/mrss/\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\""
           " xmlns:content=\"http://purl.org/rss/1.0/modules/content/\""
           " xmlns:googleplay=\"http://www.google.com/schemas/play-podcasts/1.0\""
           " xmlns:atom=\"http://www.w3.org/2005/Atom\" "
           "xmlns:podcast=\"https://podcastindex.org/namespace/1.0\">"
           "<channel><title>Show</title>"
        + channelChildren + "</channel></rss>\n";
}

/// An Atom 1.0 document around a feed's children.
inline QByteArray AtomDocument(const QByteArray& feedChildren)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<feed xmlns=\"http://www.w3.org/2005/Atom\" xmlns:media=\"http://search.yahoo.com/mrss/\""
           " xmlns:itunes=\"http://www.itunes.com/dtds/podcast-1.0.dtd\"><title>Show</title>"
        + feedChildren + "</feed>\n";
}

/// The bytes a JsonWriter gives for what write writes to it, as parse-feed
/// prints them.
template <typename Write> QByteArray JsonBytes(Write write)
{
    QByteArray bytes;
    JsonWriter out([&bytes](const char* data, size_t size) { bytes.append(data, qsizetype(size)); });
    write(out);
    out.Finish();
    return bytes;
}
