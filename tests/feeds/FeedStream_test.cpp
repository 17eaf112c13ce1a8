// SPDX-License-Identifier: MIT
// A feed read an item at a time must give what the whole tree gives: the
// same fields, the same failure, the same JSON, for every shape of file.
#include "feeds/FeedFixture.h"
#include "feeds/FeedJson.h"
#include "feeds/FeedParser.h"
#include "feeds/FeedStream.h"
#include "util/JsonWriter.h"

#include <QDirIterator>
#include <QTemporaryFile>

#include <gtest/gtest.h>

namespace {

// Checks that reading a feed an item at a time gives the same result as building the whole XML
// tree first. ReadBothWays does the comparing: it takes one file through the public entry, the
// whole-tree entry, the entry that turns items into JSON as they are read, and the streaming
// reader itself, and holds each against the whole tree. Results are compared as JSON text, so a
// difference shows only if it reaches the JSON. One test feeds it the files on disk, the other a
// table of small documents that also says which of them must stream.
QByteArray Json(const Feed& feed)
{
    return JsonBytes([&feed](JsonWriter& out) { WriteFeedJson(out, feed); });
}

// The json stays empty when there is no feed, so two failed readings have equal json and the
// failure codes have to tell them apart.
struct Reading {
    FeedParseFailure failure = FeedParseFailure::None;
    QByteArray json;
    std::unique_ptr<Feed> feed;
};

Reading Read(const QString& path, const QString& feedUrl, bool whole)
{
    Reading reading;
    reading.feed = whole ? ParseFeedHostFileWhole(path, &reading.failure, feedUrl)
                         : ParseFeedHostFile(path, &reading.failure, feedUrl);
    if (reading.feed)
        reading.json = Json(*reading.feed);
    return reading;
}

// The public reading of path, after checking it against the whole tree's;
// streamed tells whether the streaming reader took the document on.
Reading ReadBothWays(const QString& path, const QString& feedUrl = {}, bool* streamed = nullptr)
{
    Reading reading = Read(path, feedUrl, false);
    const Reading whole = Read(path, feedUrl, true);
    EXPECT_EQ(int(reading.failure), int(whole.failure)) << path.toStdString();
    EXPECT_EQ(reading.json, whole.json) << path.toStdString();
    // The items as JSON as they are read, as parse-feed writes them.
    FeedItemsJson items;
    // A variable of its own, so that this reading's failure is compared with the whole tree's even
    // when no header comes back.
    FeedParseFailure failure = FeedParseFailure::None;
    if (const std::unique_ptr<Feed> header = ParseFeedHostFileItems(path, items, &failure, feedUrl)) {
        // The items went to the FeedItemsJson, so the header must hold none. WriteFeedJson joins
        // the two again, and the result must match the JSON of a feed that kept its items.
        EXPECT_TRUE(header->items.empty());
        EXPECT_EQ(JsonBytes([&](JsonWriter& out) { WriteFeedJson(out, *header, items); }), whole.json)
            << path.toStdString();
    }
    EXPECT_EQ(int(failure), int(whole.failure)) << path.toStdString();

    Feed feed;
    // False means the reader did not take the document on; nothing in feed is looked at then. This
    // direct call is needed because the public entry's result does not show which way the document
    // was read.
    const bool took = StreamFeed(ReadXmlInput(path), feed, feedUrl);
    // StreamFeed gets the opened input and not the path, so sourcePath is filled in here before
    // the two are compared.
    if (took) {
        // A document it takes on is read exactly as the tree reads it.
        feed.sourcePath = path;
        // Taking a document on does not promise a feed. For <rss><channel/></rss> the reader
        // returns true with an empty title, and the whole tree must then have failed with NoTitle
        // and for no other reason.
        if (whole.feed)
            EXPECT_EQ(Json(feed), whole.json) << path.toStdString();
        else
            EXPECT_TRUE(feed.title.isEmpty() && whole.failure == FeedParseFailure::NoTitle)
                << path.toStdString();
    }
    if (streamed)
        *streamed = took;
    return reading;
}

} // namespace

TEST(FeedStream, ReadsEveryRealFileAsTheWholeTreeDoes)
{
    int files = 0;
    int feeds = 0;
    int streamed = 0;
    // These folders are walked in full, so files that are no feeds at all are read too, and their
    // failures must agree as well.
    for (const QString& folder : {QStringLiteral(TEST_DATA_DIR), QStringLiteral(PEER_DATA_DIR)}) {
        QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            ++files;
            // With a base as well, since relative addresses resolve through
            // the ancestors of each item.
            bool took = false;
            feeds += ReadBothWays(path, {}, &took).feed != nullptr;
            // Can also count a document without a title, which streams but adds nothing to feeds.
            streamed += took;
            // This second reading is left out of the counts, so each file is counted once.
            ReadBothWays(path, QStringLiteral("http://example.com/shows/feed.xml"));
        }
    }
    // The lower bounds keep the test from passing on missing or empty folders, where the loop
    // would have nothing to compare.
    EXPECT_GT(files, 500);
    EXPECT_GT(feeds, 100);
    // Most real feeds are read an item at a time.
    EXPECT_GT(streamed, feeds / 2);
}

namespace {

// With a null title the fields from description to firstEnclosure are not compared. The document
// is a QByteArray because the UTF-16 row contains zero bytes, where a plain char pointer would
// end.
struct Shape {
    const char* name;
    QByteArray xml;
    const char* title; ///< the feed's title read, or null for a failure
    const char* description; ///< the channel's description
    int items;
    const char* firstEnclosure; ///< the first item's enclosure address
    bool streams; ///< read an item at a time, not by the whole tree
};

// ASCII text as UTF-16 little-endian behind its byte-order mark.
QByteArray Utf16Le(const char* text)
{
    QByteArray bytes("\xFF\xFE", 2);
    // Each character becomes its code followed by a zero byte, low byte first, so W is written as
    // 57 00. The NUL that ends the text is not copied.
    for (const char* c = text; *c; ++c)
        bytes.append(*c).append('\0');
    return bytes;
}

// Only the opening tag: the rows close it themselves, or leave it open to test a broken document.
constexpr char kRss[] = "<rss version=\"2.0\" xmlns:itunes=\"http://www.itunes.com/dtds/podcast-1.0.dtd\">";

const Shape kShapes[] = {
    {"channel fields after the items",
        QByteArray(kRss)
            + "<channel><item><title>A</title></item><title>Late</title>"
              "<itunes:summary>Summary</itunes:summary><category>C</category></channel></rss>",
        "Late", "Summary", 1, "", true},
    {"a description after the summary it outranks",
        QByteArray(kRss)
            + "<channel><title>T</title><itunes:summary>Summary</itunes:summary><item/>"
              "<description>Own</description></channel></rss>",
        "T", "Own", 1, "", true},
    {"xml:base on the channel and the item",
        QByteArray(kRss)
            + "<channel xml:base=\"http://cdn.example.org/a/\"><title>T</title>"
              "<item xml:base=\"b/\"><enclosure url=\"e.mp3\" type=\"audio/mpeg\"/></item></channel></rss>",
        "T", "", 1, "http://cdn.example.org/a/b/e.mp3", true},
    {"namespaces declared on the item",
        "<rss><channel><title>T</title><item xmlns:m=\"http://search.yahoo.com/mrss/\">"
        "<m:content url=\"http://x.org/m.mp3\" medium=\"audio\"/></item></channel></rss>",
        "T", "", 1, "http://x.org/m.mp3", true},
    {"a second channel is not read",
        "<rss><channel><title>One</title><item/></channel><channel><title>Two</title><item/><item/>"
        "</channel></rss>",
        "One", "", 1, "", true},
    {"the channel inside another element",
        "<rss><head><channel><title>Deep</title><item/></channel></head></rss>", "Deep", "", 1, "", false},
    {"an empty channel", "<rss><channel/></rss>", nullptr, "", 0, "", true},
    {"an rss element inside an Atom entry is the feed",
        "<feed xmlns=\"http://www.w3.org/2005/Atom\"><title>Atom</title><entry><title>E</title>"
        "<content type=\"xhtml\"><rss><channel><title>Inner</title></channel></rss></content></entry></feed>",
        "Inner", "", 0, "", false},
    {"an rss element after the RSS 1.0 channel is the feed",
        "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\" "
        "xmlns=\"http://purl.org/rss/1.0/\">"
        "<channel><title>Rdf</title></channel><item><title>I</title><rss><channel><title>Rss</title>"
        "</channel></rss></item></rdf:RDF>",
        "Rss", "", 0, "", false},
    {"RSS 1.0 items beside the channel",
        "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\" "
        "xmlns=\"http://purl.org/rss/1.0/\">"
        "<item><title>First</title></item><channel><title>Rdf</title></channel><item><title>I</title></item>"
        "</rdf:RDF>",
        "Rdf", "", 2, "", true},
    {"Atom entries and feed fields in any order",
        "<feed xmlns=\"http://www.w3.org/2005/Atom\"><entry><title>E</title><link rel=\"enclosure\" "
        "href=\"/e.mp3\"/></entry><title type=\"html\">A &amp;amp; B</title></feed>",
        "A & B", "", 1, "/e.mp3", true},
    {"cut off inside an item",
        QByteArray(kRss) + "<channel><title>T</title><item><title>A</title></item><item><title>B", "T", "", 2,
        "", false},
    {"an element left open before the end",
        QByteArray(kRss)
            + "<channel><title>T</title><item><title>A</item><description>D</description></channel>",
        "T", "", 1, "", false},
    {"entities of a document type",
        "<?xml version=\"1.0\"?><!DOCTYPE rss [<!ENTITY show \"The Show\">]>"
        "<rss><channel><title>&show;</title><item/></channel></rss>",
        "The Show", "", 1, "", false},
    {"a UTF-8 mark", "\xEF\xBB\xBF<rss><channel><title>Marked \xC3\xA9</title><item/></channel></rss>",
        "Marked \xC3\xA9", "", 1, "", true},
    {"windows-1252 bytes under a UTF-8 label",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><rss><channel><title>Caf\xE9</title></channel></rss>",
        "Caf\xC3\xA9", "", 0, "", true},
    {"UTF-16 with a mark", Utf16Le("<rss><channel><title>W</title></channel></rss>"), "W", "", 0, "", true},
    {"an HTML entity in a value", "<rss><channel><title>A&nbsp;B &eacute;</title></channel></rss>",
        "A\xC2\xA0"
        "B \xC3\xA9",
        "", 0, "", true},
    {"no feed element", "<html><body>Not a feed</body></html>", nullptr, "", 0, "", false},
};

class FeedStreamShape : public testing::TestWithParam<Shape> { };

} // namespace

TEST_P(FeedStreamShape, ReadsAsTheWholeTreeDoes)
{
    const Shape& shape = GetParam();
    QTemporaryFile file;
    ASSERT_TRUE(file.open());
    ASSERT_EQ(file.write(shape.xml), shape.xml.size());
    // The reader opens the file by name, so bytes still in this object's buffer would be missing
    // from what it reads.
    ASSERT_TRUE(file.flush());
    bool took = false;
    const Reading streamed = ReadBothWays(file.fileName(), {}, &took);
    // Without this check a streaming reader that turned every document down would go unnoticed,
    // since the public entry would still give the right feed.
    EXPECT_EQ(took, shape.streams);
    if (!shape.title) {
        EXPECT_FALSE(streamed.feed);
        return;
    }
    ASSERT_TRUE(streamed.feed);
    const Feed& feed = *streamed.feed;
    EXPECT_EQ(feed.title, QString::fromUtf8(shape.title));
    EXPECT_EQ(feed.description, QString::fromUtf8(shape.description));
    ASSERT_EQ(int(feed.items.size()), shape.items);
    // Rows without items carry an empty address that is never compared, as there is no items[0] to
    // read.
    if (shape.items > 0) {
        EXPECT_EQ(feed.items[0]->enclosure.url, QString::fromUtf8(shape.firstEnclosure));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, FeedStreamShape, testing::ValuesIn(kShapes), [](const testing::TestParamInfo<Shape>& info) {
        // GoogleTest takes only letters, digits and underscores here, so "RSS 1.0 items beside the
        // channel" becomes RSS_1_0_items_beside_the_channel. Two names that differ only in
        // punctuation would collide. The cast is needed because std::isalnum is undefined for
        // negative char values.
        std::string name;
        for (const char* c = info.param.name; *c; ++c)
            name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
        return name;
    });
