// SPDX-License-Identifier: MIT
#include "feeds/FeedFixture.h"
#include "feeds/RssReader.h"
#include "feeds/XmlNode.h"
#include "helpers/TempDevice.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

// Checks the parser from the file on disk to the fields of the Feed: which documents count as
// feeds, why others fail, how values are taken from elements, and how paths and character sets are
// handled. Most tests go through ParseFixture; the device test uses FixtureBytes to copy a fixture
// to a device path and gets empty bytes if the fixture cannot be opened. The XmlNode tests at the
// end work below the parser, on the libxml2 tree itself.
QByteArray FixtureBytes(const char* name)
{
    QFile file(FeedFixturePath(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// The title decides which half of a row counts: when it is null, only the failure and the absence
// of a feed are checked, and items and link are not looked at.
struct KindCase {
    const char* file;
    const char* title; ///< null: no feed
    FeedParseFailure failure;
    int items;
    const char* link;
};
void PrintTo(const KindCase& c, std::ostream* os) { *os << c.file; }

class KindDetection : public ::testing::TestWithParam<KindCase> { };

TEST_P(KindDetection, RecognisesTheDocumentAndDropsFeedsWithoutTitle)
{
    const KindCase& c = GetParam();
    // Starts as None, so a good parse passes whether it writes None or leaves the variable alone.
    FeedParseFailure failure = FeedParseFailure::None;
    const std::unique_ptr<Feed> feed = ParseFixture(c.file, &failure);
    EXPECT_EQ(failure, c.failure);
    if (!c.title) {
        EXPECT_EQ(feed, nullptr);
        return;
    }
    // Stops the test before the feed is dereferenced.
    ASSERT_NE(feed, nullptr);
    EXPECT_EQ(feed->title, QString::fromUtf8(c.title));
    EXPECT_EQ(feed->link, QString::fromUtf8(c.link));
    EXPECT_EQ(int(feed->items.size()), c.items);
    EXPECT_EQ(feed->sourcePath, FeedFixturePath(c.file));
}

// The failures mark how far a file got. NoDocument covers a missing file, an empty one and one
// that is not XML; UnknownKind is XML with no feed element in it; NoTitle is a feed that was
// recognised and then dropped for lack of a title. The padded row keeps the three spaces inside
// "Padded   Title", so inner runs of blanks are not collapsed.
INSTANTIATE_TEST_SUITE_P(Fixtures, KindDetection,
    ::testing::Values(KindCase {"rss_upper_case_root.xml", "Shouting Show", FeedParseFailure::None, 1,
                          "http://example.com/"},
        KindCase {"rss_nested_in_other_document.xml", "Wrapped", FeedParseFailure::None, 1, ""},
        KindCase {
            "rdf_declared_prefix.xml", "Declared RDF", FeedParseFailure::None, 1, "http://example.com/"},
        KindCase {
            "rdf_undeclared_prefix.xml", "Undeclared RDF", FeedParseFailure::None, 1, "http://example.com/"},
        KindCase {"atom_with_title.xml", "Atom Show", FeedParseFailure::None, 1, "http://example.com/"},
        // An atom:link is "link" to the reader, and has no text.
        KindCase {"rss_channel_second_link_empty.xml", "Two links", FeedParseFailure::None, 0, ""},
        KindCase {"rss_padded_values.xml", "Padded   Title", FeedParseFailure::None, 1,
            "http://example.com/padded"},
        // Recovery keeps what it can: a stray ampersand is text, both items stay.
        KindCase {"rss_malformed_recovered.xml", "Broken & Recovered", FeedParseFailure::None, 2, ""},
        KindCase {"rss_channel_without_title.xml", nullptr, FeedParseFailure::NoTitle, 0, ""},
        KindCase {"rss_channel_empty_title.xml", nullptr, FeedParseFailure::NoTitle, 0, ""},
        // The Atom feed inside is never tried once rss is found.
        KindCase {"rss_without_channel.xml", nullptr, FeedParseFailure::NoTitle, 0, ""},
        KindCase {"rdf_channel_without_title.xml", nullptr, FeedParseFailure::NoTitle, 0, ""},
        KindCase {"atom_without_title.xml", nullptr, FeedParseFailure::NoTitle, 0, ""},
        KindCase {"unknown_root.xml", nullptr, FeedParseFailure::UnknownKind, 0, ""},
        KindCase {"not_xml.txt", nullptr, FeedParseFailure::NoDocument, 0, ""},
        KindCase {"empty_file.xml", nullptr, FeedParseFailure::NoDocument, 0, ""},
        KindCase {"no_such_file.xml", nullptr, FeedParseFailure::NoDocument, 0, ""}));

// libxml2 splits an element's content into separate child nodes wherever a comment or a nested
// element stands, so a value ends at the first such break. If the first child is not text, the
// value is empty even when text follows.
TEST(FeedParser, ValuesComeFromTheFirstChildOnly)
{
    const std::unique_ptr<Feed> feed = ParseFixture("rss_first_child_only.xml");
    ASSERT_NE(feed, nullptr);
    EXPECT_EQ(feed->title, QStringLiteral("A")); // text A, a comment, text B
    ASSERT_EQ(feed->items.size(), 2u);
    EXPECT_EQ(feed->items[0]->description, QString()); // first child is a p element
    EXPECT_EQ(feed->items[1]->title, QString()); // first child is a comment
}

// The XML parse is the one decoding a title gets, in RSS as in Atom.
TEST(FeedParser, CdataTitleTextIsKeptAsWritten)
{
    // Inside CDATA the five characters of &amp; are plain text, so the XML parse hands them on
    // unchanged. A second decoding would turn "Q &amp; A" into "Q & A" and fail here.
    const std::unique_ptr<Feed> rss = ParseFixture("rss_cdata_title_entity.xml");
    ASSERT_NE(rss, nullptr);
    EXPECT_EQ(rss->title, QStringLiteral("Q &amp; A <b>Live</b>"));
    EXPECT_EQ(rss->items.at(0)->title, QStringLiteral("Tom &amp; Jerry"));

    const std::unique_ptr<Feed> atom = ParseFixture("atom_cdata_title_entity.xml");
    ASSERT_NE(atom, nullptr);
    EXPECT_EQ(atom->title, QStringLiteral("Q &amp; A"));
    EXPECT_EQ(atom->items.at(0)->title, QStringLiteral("Tom &amp; Jerry"));
}

TEST(FeedParser, ReadsDevicePathsAndKeepsThemAsSourcePath)
{
    TempDevice device;
    // The name mixes a space, accented and Japanese letters, # and %20. Code that treated the path
    // as a URL would cut it at the # or turn %20 into a space, and the file would not be found.
    const QString path = QStringLiteral("\\My Documents\\Podcasts\\Caf\u00e9 \u65e5\u672c #1%20.xml");
    device.WriteFile(path, FixtureBytes("atom_with_title.xml"));
    const std::unique_ptr<Feed> feed = ParseFeedFile(path);
    ASSERT_NE(feed, nullptr);
    EXPECT_EQ(feed->title, QStringLiteral("Atom Show"));
    EXPECT_EQ(feed->sourcePath, path);

    // One variable serves all the calls below, so the BadPath check passes only if the last call
    // overwrites the earlier NoDocument.
    FeedParseFailure failure = FeedParseFailure::None;
    EXPECT_EQ(ParseFeedFile(QStringLiteral("\\My Documents\\missing.xml"), &failure), nullptr);
    EXPECT_EQ(failure, FeedParseFailure::NoDocument);
    EXPECT_EQ(ParseFeedFile(QStringLiteral("\\My Documents"), &failure), nullptr); // a folder
    EXPECT_EQ(failure, FeedParseFailure::NoDocument);
    // A C string interface would stop at the NUL and look for a file named "a". BadPath instead of
    // NoDocument shows that the path itself was refused.
    EXPECT_EQ(
        ParseFeedFile(QStringLiteral("\\My Documents\\a") + QChar(0) + QStringLiteral("b.xml"), &failure),
        nullptr);
    EXPECT_EQ(failure, FeedParseFailure::BadPath);
}

struct CharsetCase {
    const char* file;
    const char16_t* title;
    const char16_t* itemTitle;
    const char16_t* description;
};
void PrintTo(const CharsetCase& c, std::ostream* os) { *os << c.file; }

class Charsets : public ::testing::TestWithParam<CharsetCase> { };

TEST_P(Charsets, DecodeToTheRightText)
{
    // Three fields are compared in each character set, so a decoder that got only the channel's
    // title right would still fail.
    const CharsetCase& c = GetParam();
    const std::unique_ptr<Feed> feed = ParseFixture(c.file);
    ASSERT_NE(feed, nullptr);
    EXPECT_EQ(feed->title, QString::fromUtf16(c.title));
    ASSERT_EQ(feed->items.size(), 1u);
    EXPECT_EQ(feed->items[0]->title, QString::fromUtf16(c.itemTitle));
    EXPECT_EQ(feed->items[0]->description, QString::fromUtf16(c.description));
}

// The second bytes of the Shift_JIS and Big5 texts include 0x5C, which a
// byte-wise reader would take for a backslash.
INSTANTIATE_TEST_SUITE_P(Fixtures, Charsets,
    ::testing::Values(CharsetCase {"charset_iso_8859_1.xml", u"Caf\u00e9 M\u00fcller",
                          u"Gr\u00fc\u00dfe aus K\u00f6ln", u"\u00bfSe\u00f1or? \u00bd \u00d7 \u00ff"},
        CharsetCase {"charset_euc_kr.xml", u"\ud55c\uad6d\uc5b4 \ubc29\uc1a1",
            u"\uccab \ubc88\uc9f8 \uc5d0\ud53c\uc18c\ub4dc", u"\uc624\ub298\uc758 \uc774\uc57c\uae30"},
        CharsetCase {"charset_shift_jis.xml", u"\u65e5\u672c\u8a9e\u306e\u756a\u7d44",
            u"\u30bd\u30d5\u30c8\u8868\u793a \u30dd\u30c3\u30c9\u30ad\u30e3\u30b9\u30c8",
            u"\u3053\u3093\u306b\u3061\u306f\u3001\u4e16\u754c"},
        CharsetCase {"charset_big5.xml", u"\u4e2d\u6587\u7bc0\u76ee", u"\u8a31\u529f\u84cb \u5ee3\u64ad",
            u"\u7e41\u9ad4\u4e2d\u6587\u8aaa\u660e"},
        CharsetCase {"charset_koi8_r.xml",
            u"\u0420\u0443\u0441\u0441\u043a\u0438\u0439 \u043f\u043e\u0434\u043a\u0430\u0441\u0442",
            u"\u041f\u0435\u0440\u0432\u044b\u0439 \u0432\u044b\u043f\u0443\u0441\u043a",
            u"\u0401\u0436\u0438\u043a \u0432 \u0442\u0443\u043c\u0430\u043d\u0435"}));

TEST(XmlNode, FindElementSearchesDepthFirstIgnoringCase)
{
    // The document owns the tree. The xmlNode pointers below are borrowed from it and are valid
    // only while it lives.
    const XmlDocument doc = ReadXmlDocument(FeedFixturePath("rss_nested_in_other_document.xml"));
    ASSERT_TRUE(doc);
    xmlNode* root = xmlDocGetRootElement(doc.get());
    // The start node is itself a candidate, so a search for the root's own name returns the root.
    EXPECT_EQ(FindElement(root, "ENVELOPE"), root);
    xmlNode* rss = FindElement(root, "Rss");
    ASSERT_NE(rss, nullptr);
    EXPECT_EQ(NodeName(rss), QStringLiteral("rss"));
    // The item title comes after the channel title in document order.
    xmlNode* title = FindElement(root, "title");
    EXPECT_EQ(ElementText(title), QStringLiteral("Wrapped"));
    // The search stays below its start node: header has no rss after it.
    EXPECT_EQ(FindElement(FindElement(root, "header"), "rss"), nullptr);
    // A null start gives null, so the result of one search can be passed straight to another.
    EXPECT_EQ(FindElement(nullptr, "rss"), nullptr);
    EXPECT_EQ(FindElement(root, "missing"), nullptr);
}

TEST(XmlNode, ReadersFreeWhatTheyReadOnlyWhenAsked)
{
    // Counts direct children only. The list also holds the text nodes between elements, so each
    // child's name has to be tested.
    const auto countItems = [](xmlNode* channel) {
        int n = 0;
        for (xmlNode* child = channel->children; child; child = child->next)
            n += ElementNameIs(child, "item") ? 1 : 0;
        return n;
    };
    for (const ReadTree mode : {ReadTree::Keep, ReadTree::Release}) {
        // Parsed afresh for each mode, because Release takes the items out of the tree and would
        // leave none for a second reading.
        const XmlDocument doc = ReadXmlDocument(FeedFixturePath("rss_item_fields.xml"));
        ASSERT_TRUE(doc);
        xmlNode* channel = FindElement(xmlDocGetRootElement(doc.get()), "channel");
        ASSERT_NE(channel, nullptr);
        Feed feed;
        ReadRssChannel(channel, feed, mode);
        // Both modes must deliver the same three items; only what is left in the tree differs.
        // With Release the nodes are already gone here, so the Feed must not depend on them.
        EXPECT_EQ(feed.items.size(), 3u);
        EXPECT_EQ(countItems(channel), mode == ReadTree::Keep ? 3 : 0);
        // The channel's own children stay either way.
        EXPECT_EQ(ElementText(FindElement(channel, "title")), QStringLiteral("Items"));
    }
}
