// SPDX-License-Identifier: MIT
// parse-feed writes its JSON as it goes; the bytes must stay those of the
// whole-document JSON that scripts already read.
#include "feeds/FeedFixture.h"
#include "feeds/FeedJson.h"
#include "feeds/FeedParser.h"
#include "util/JsonWriter.h"

#include <QDirIterator>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Checks that a feed written piece by piece through JsonWriter has the same bytes as a
// QJsonDocument built whole and printed indented. Both helpers take the same Feed, so a difference
// can only come from the writing and not from the parsing. Files on disk are compared first, then
// feeds filled by hand with values that are awkward in JSON.
QByteArray Streamed(const Feed& feed)
{
    return JsonBytes([&feed](JsonWriter& out) { WriteFeedJson(out, feed); });
}

QByteArray Whole(const Feed& feed) { return QJsonDocument(FeedToJson(feed)).toJson(QJsonDocument::Indented); }

} // namespace

TEST(FeedJsonStream, EqualsTheWholeDocumentByteForByteOverRealFeeds)
{
    int compared = 0;
    for (const QString& folder :
        {QStringLiteral(TEST_DATA_DIR "/feeds"), QStringLiteral(PEER_DATA_DIR "/podcastparser/tests/data"),
            QStringLiteral(PEER_DATA_DIR "/feedparser/tests/encoding"),
            QStringLiteral(PEER_DATA_DIR "/feedparser/tests/entities"),
            QStringLiteral(PEER_DATA_DIR "/newsboat")}) {
        QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            const std::unique_ptr<Feed> feed = ParseFeedHostFile(path);
            // A file that gives no feed has nothing to print, so it is neither compared nor
            // counted.
            if (!feed)
                continue;
            ++compared;
            EXPECT_EQ(Streamed(*feed), Whole(*feed)) << path.toStdString();
        }
    }
    // Guards against a pass with nothing compared: a missing folder just yields no files, and the
    // loop would end without a failure.
    EXPECT_GT(compared, 50);
}

TEST(FeedJsonStream, EqualsTheWholeDocumentForEmptyAndOddValues)
{
    Feed empty;
    EXPECT_EQ(Streamed(empty), Whole(empty));

    Feed feed;
    feed.title = QStringLiteral("Tabs\tquotes \" and \\ \u2026 \U0001F600");
    feed.pubDate = DateTime {45290.123456789, DateTimeStatus::Valid};
    // JSON has no NaN, so both writers must put the same thing in its place.
    feed.lastBuildDate = DateTime {std::nan(""), DateTimeStatus::Invalid};
    for (const DateTime date : {DateTime {0.0, DateTimeStatus::Null},
             DateTime {-1e9, DateTimeStatus::Invalid}, DateTime {1.5, DateTimeStatus::Valid}}) {
        auto item = std::make_unique<FeedItem>();
        // U+0001 may only appear escaped in a JSON string, and a lone U+D800 is half a surrogate
        // pair with no valid UTF-8 form.
        item->title = QString(QChar(0x01)) + QChar(0xD800);
        item->date = date;
        item->enclosure.length = -1;
        item->mediaKind = 2;
        item->downloaded = true;
        feed.items.push_back(std::move(item));
    }
    EXPECT_EQ(Streamed(feed), Whole(feed));
}
