// SPDX-License-Identifier: MIT
#include "feeds/FeedFixture.h"
#include "feeds/RssReader.h"
#include "helpers/TempDevice.h"
#include "util/TextUtil.h"

#include <gtest/gtest.h>

namespace {

// Pins down which value each field of a parsed RSS feed ends up with when elements repeat, are
// empty, are missing or run too long. Tests load a fixture, or write a long document to a
// temporary device, and compare the resulting Feed with literals; the enclosure length table calls
// its number parser directly. Expected dates come from the date parsers themselves, and SameDate
// compares day value and status together, so an unset date differs from a set one. Null and count
// assertions come first where later lines index the items.
bool SameDate(const DateTime& a, const DateTime& b) { return a.days == b.days && a.status == b.status; }

} // namespace

TEST(RssReader, ReadsEveryChannelField)
{
    const std::unique_ptr<Feed> feed = ParseFixture("rss_channel_fields.xml");
    ASSERT_NE(feed, nullptr);
    // Decoded one level, inner line break kept.
    EXPECT_EQ(feed->title, QStringLiteral("Line one\nLine two &amp; more"));
    EXPECT_EQ(feed->link, QStringLiteral("http://example.com/"));
    EXPECT_EQ(feed->description, QStringLiteral("<p>The <b>whole</b> channel description</p>"));
    EXPECT_EQ(feed->language, QStringLiteral("en-gb"));
    EXPECT_EQ(feed->copyright, QStringLiteral("Copyright 2024 Example"));
    EXPECT_EQ(feed->managingEditor, QStringLiteral("editor@example.com (Ed)"));
    EXPECT_EQ(feed->webMaster, QStringLiteral("web@example.com"));
    EXPECT_EQ(feed->category, QStringLiteral("Arts")); // the last one
    EXPECT_EQ(feed->docs, QStringLiteral("http://example.org/rss-format-notes"));
    EXPECT_EQ(feed->cloud, QString()); // attributes only
    EXPECT_EQ(feed->ttl, QStringLiteral("60"));
    // Both sides go through date parsing, so this shows that the right element reached the field,
    // not that the calendar value is right.
    EXPECT_TRUE(SameDate(feed->pubDate, ParseDateText(QStringLiteral("Tue, 10 Jun 2003 04:00:00 GMT"))));
    EXPECT_TRUE(
        SameDate(feed->lastBuildDate, ParseDateText(QStringLiteral("Wed, 11 Jun 2003 09:41:01 GMT"))));
    // Two dates that both failed to parse could compare equal above; this rules that out.
    EXPECT_TRUE(feed->pubDate.IsValid());
    // The two dates differ, so swapping pubDate and lastBuildDate would be noticed.
    EXPECT_NE(feed->pubDate.days, feed->lastBuildDate.days);
    // A channel without items still yields a feed, with an empty list rather than a null result.
    EXPECT_TRUE(feed->items.empty());
}

TEST(RssReader, ReadsEveryItemField)
{
    const std::unique_ptr<Feed> feed = ParseFixture("rss_item_fields.xml");
    ASSERT_NE(feed, nullptr);
    ASSERT_EQ(feed->items.size(), 3u);
    const FeedItem& a = *feed->items[0];
    // One line, decoded once: "&amp;amp;lt;" is the text "&amp;lt;".
    EXPECT_EQ(a.title, QStringLiteral("Two lines &amp;lt; here"));
    EXPECT_EQ(a.link, QStringLiteral("http://example.com/1"));
    EXPECT_EQ(a.description, QStringLiteral("Short <i>one</i>")); // not decoded
    EXPECT_EQ(a.encodedContent, QStringLiteral("<p>Full body</p>"));
    EXPECT_EQ(a.author, QStringLiteral("host@example.com (Host)"));
    EXPECT_EQ(a.category, QStringLiteral("Second"));
    EXPECT_EQ(a.sourceUrl, QStringLiteral("http://other.example.com/last.xml")); // last "url", any case
    EXPECT_EQ(a.sourceName, QStringLiteral("  Other Feed  ")); // untrimmed
    EXPECT_EQ(a.enclosure.url, QStringLiteral("http://example.com/1.mp3"));
    EXPECT_EQ(a.enclosure.type, QStringLiteral("audio/mpeg"));
    EXPECT_EQ(a.enclosure.length, 12345678);
    EXPECT_EQ(a.mediaKind, 0);
    EXPECT_FALSE(a.downloaded);
    // A default DateTime is what an item holds when no date was read into it.
    EXPECT_TRUE(SameDate(a.date, DateTime {}));

    const FeedItem& b = *feed->items[1];
    EXPECT_EQ(b.encodedContent, QStringLiteral("Bare encoded element"));
    // Address and name of the source are filled independently: this item has a name without an
    // address, the next one an address without a name.
    EXPECT_EQ(b.sourceUrl, QString());
    EXPECT_EQ(b.sourceName, QStringLiteral("No url"));

    const FeedItem& c = *feed->items[2];
    EXPECT_EQ(c.link, QString()); // an empty later link overwrites
    EXPECT_EQ(c.sourceUrl, QStringLiteral("http://other.example.com/"));
    EXPECT_EQ(c.sourceName, QString()); // first child is markup
}

TEST(RssReader, ReadsContentEncodedWithAnUndeclaredPrefix)
{
    const std::unique_ptr<Feed> feed = ParseFixture("rss_encoded_undeclared_prefix.xml");
    ASSERT_NE(feed, nullptr);
    EXPECT_EQ(feed->items.at(0)->encodedContent, QStringLiteral("Encoded without a declaration"));
}

TEST(RssReader, NamesUntitledItemsAfterTheirDescription)
{
    const std::unique_ptr<Feed> feed = ParseFixture("rss_title_fallback.xml");
    ASSERT_NE(feed, nullptr);
    ASSERT_EQ(feed->items.size(), 4u);
    // Cut at fifty characters, even inside a word, and then given three dots, which makes the 53
    // checked next.
    EXPECT_EQ(feed->items[0]->title, QStringLiteral("This paragraph is rather long: it runs on and on s..."));
    EXPECT_EQ(feed->items[0]->title.size(), 53);
    // The boundary case: exactly fifty characters fit, so nothing is cut and no dots are added.
    EXPECT_EQ(feed->items[1]->title, QStringLiteral("Exactly fifty characters of text, not more or less"));
    // With nothing to build a title from, it stays empty; no placeholder is put in.
    EXPECT_EQ(feed->items[2]->title, QString());
    // Taken as stored: not decoded a second time.
    EXPECT_EQ(feed->items[3]->title, QStringLiteral("Title element empty &amp; so taken from here"));
}

TEST(RssReader, LaterDateElementWins)
{
    const std::unique_ptr<Feed> feed = ParseFixture("rss_date_order.xml");
    ASSERT_NE(feed, nullptr);
    ASSERT_EQ(feed->items.size(), 4u);
    const DateTime rfc = ParseDateText(QStringLiteral("Mon, 01 Jan 2018 10:00:00 GMT"));
    DateTime iso;
    ParseIsoDateText(QStringLiteral("2019-02-03T04:05:06Z"), iso);
    // If the two reference dates were equal, the checks below could not tell which element had
    // won.
    ASSERT_NE(rfc.days, iso.days);
    // The first item ends with the ISO date and the second with the RFC one, so neither format has
    // priority over the other.
    EXPECT_TRUE(SameDate(feed->items[0]->date, iso));
    EXPECT_TRUE(SameDate(feed->items[1]->date, rfc));
    EXPECT_TRUE(SameDate(feed->items[2]->date, rfc)); // a two-character dc:date changes nothing
    EXPECT_TRUE(SameDate(feed->items[3]->date, iso)); // an empty pubDate changes nothing
}

TEST(RssReader, LaterEnclosureOverwritesOnlyTheAttributesItHas)
{
    const std::unique_ptr<Feed> feed = ParseFixture("rss_two_enclosures.xml");
    ASSERT_NE(feed, nullptr);
    const Enclosure& e = feed->items.at(0)->enclosure;
    // Attributes are overwritten one at a time, so the address can come from the later enclosure
    // while a value it lacks stays from the earlier one.
    EXPECT_EQ(e.url, QStringLiteral("http://example.com/second.mp3"));
    EXPECT_EQ(e.type, QStringLiteral("audio/mpeg"));
    EXPECT_EQ(e.length, 1000);
}

TEST(RssReader, TakesAnEnclosureThatIsTheFirstChildOfPubDate)
{
    const std::unique_ptr<Feed> feed = ParseFixture("rss_enclosure_inside_pubdate.xml");
    ASSERT_NE(feed, nullptr);
    ASSERT_EQ(feed->items.size(), 2u);
    const FeedItem& inside = *feed->items[0];
    EXPECT_EQ(inside.enclosure.url, QStringLiteral("http://example.com/in.mp3"));
    EXPECT_EQ(inside.enclosure.length, 77);
    EXPECT_TRUE(SameDate(inside.date, DateTime {})); // the pubDate value was empty
    // White space before it makes the element the second child.
    EXPECT_EQ(feed->items[1]->enclosure.url, QString());
}

TEST(RssReader, EnclosureAttributesFromTheDocument)
{
    const std::unique_ptr<Feed> feed = ParseFixture("rss_enclosure_lengths.xml");
    ASSERT_NE(feed, nullptr);
    ASSERT_EQ(feed->items.size(), 6u);
    // One length per item, in document order. 2147483647 is the largest signed 32-bit value, where
    // too large a number stops instead of wrapping.
    const std::int32_t expected[] = {2147483647, 2147483647, 42, 0, 0, 5};
    for (size_t i = 0; i < 6; ++i)
        EXPECT_EQ(feed->items[i]->enclosure.length, expected[i]) << qPrintable(feed->items[i]->title);
    EXPECT_EQ(feed->items[5]->enclosure.url, QStringLiteral("http://example.com/up.mp3"));
    EXPECT_EQ(feed->items[5]->enclosure.type, QStringLiteral("audio/mpeg"));
}

struct LengthCase {
    const char* text;
    std::int32_t length;
};
// Adds nothing of its own; it exists to hand each LengthCase to the test body.
class EnclosureLength : public ::testing::TestWithParam<LengthCase> { };
TEST_P(EnclosureLength, LeadingDigitsSaturatingAt32Bits)
{
    EXPECT_EQ(ParseEnclosureLength(QString::fromUtf8(GetParam().text)), GetParam().length) << GetParam().text;
}
INSTANTIATE_TEST_SUITE_P(Texts, EnclosureLength,
    ::testing::Values(LengthCase {"0", 0}, LengthCase {"2147483647", 2147483647},
        LengthCase {"2147483648", 2147483647}, LengthCase {"99999999999999999999999", 2147483647},
        LengthCase {"-2147483648", -2147483647 - 1}, LengthCase {"-99999999999", -2147483647 - 1},
        LengthCase {" \t\n+12", 12}, LengthCase {"-7", -7}, LengthCase {"12.5 MB", 12}, LengthCase {"", 0},
        LengthCase {"abc", 0}, LengthCase {"+", 0}, LengthCase {"- 5", 0},
        LengthCase {"\u00a05", 0})); // a no-break space is not a blank

TEST(RssReader, CutsDescriptionsButKeepsEncodedContentWhole)
{
    TempDevice device;
    QString body;
    // Each word takes six characters, so the loop ends after 834 turns with 5004 of them.
    for (int i = 0; body.size() < 5000; ++i)
        body += QStringLiteral("word%1 ").arg(i % 10);
    // Drops the last four characters, so the text ends in "wo" and not in a blank.
    body.truncate(5000);
    // A pair that straddles the limit is dropped whole.
    QString straddling
        = QString(3071, QLatin1Char('y')) + QString::fromUtf16(u"\U0001F3A7") + QStringLiteral("z");
    // The same body fills both description and content:encoded, so a difference between the two
    // can only come from the reader. The first item has no title element and must take its title
    // from the description.
    const QString xml = QStringLiteral(
        "<rss xmlns:content=\"http://purl.org/rss/1.0/modules/content/\"><channel><title>Long</title>"
        "<item><description>%1</description><content:encoded>%1</content:encoded></item>"
        "<item><title>Pair</title><description>%2</description></item></channel></rss>")
                            .arg(body, straddling);
    device.WriteFile(QStringLiteral("\\My Documents\\long.xml"), xml.toUtf8());
    const std::unique_ptr<Feed> feed = ParseFeedFile(QStringLiteral("\\My Documents\\long.xml"));
    ASSERT_NE(feed, nullptr);
    ASSERT_EQ(feed->items.size(), 2u);
    // The limit is 3072 UTF-16 units and applies to the description alone; the encoded content
    // next to it keeps all 5000.
    EXPECT_EQ(feed->items[0]->description, body.left(3072));
    EXPECT_EQ(feed->items[0]->encodedContent, body);
    EXPECT_EQ(feed->items[0]->title, StripTags(body).left(50) + QStringLiteral("..."));
    // The 3071 letters fill units 0 to 3070 and the pair takes 3071 and 3072. A plain cut at 3072
    // would keep half a character, so the result is one unit shorter than the limit.
    EXPECT_EQ(feed->items[1]->description, QString(3071, QLatin1Char('y')));
}
