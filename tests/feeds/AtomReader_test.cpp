// SPDX-License-Identifier: MIT
#include "feeds/FeedFixture.h"

#include <gtest/gtest.h>

namespace {

// Parses small RDF and Atom fixture files into feeds and compares the fields with expected values.
// Each test loads one fixture, stops if no feed came back, and checks the item count before
// indexing into the items. Expected dates are written as ISO text and read by the project's own
// parser, then compared here by day number and status together, so an invalid date cannot pass for
// a valid one with the same number. Qt treats null and empty strings as equal, so comparing with
// QString() accepts either.
bool SameDate(const DateTime& a, const DateTime& b) { return a.days == b.days && a.status == b.status; }

// The text passes through the same conversion to the device clock that a feed date ending in Z
// gets, which lets the tests compare dates without fixing a time zone.
DateTime Iso(const char* text)
{
    DateTime value;
    ParseIsoDateText(QString::fromUtf8(text), value);
    return value;
}

} // namespace

TEST(RdfReader, ReadsTheChannelAndItsSiblingItemsInDocumentOrder)
{
    const std::unique_ptr<Feed> feed = ParseFixture("rdf_channel_then_items.xml");
    ASSERT_NE(feed, nullptr);
    EXPECT_EQ(feed->title, QStringLiteral("RDF Show"));
    EXPECT_EQ(feed->link, QStringLiteral("http://example.com/"));
    EXPECT_EQ(feed->description, QStringLiteral("RSS 1.0"));
    ASSERT_EQ(feed->items.size(), 3u);
    // In RSS 1.0 the items are siblings of the channel element, not children, so one may stand
    // ahead of it. It must be kept, and kept first.
    EXPECT_EQ(feed->items[0]->title, QStringLiteral("Before the channel"));
    EXPECT_EQ(feed->items[1]->title, QStringLiteral("One"));
    EXPECT_EQ(feed->items[2]->link, QStringLiteral("http://example.com/2"));
    EXPECT_TRUE(SameDate(feed->items[1]->date, Iso("2004-05-06T07:08:09Z")));
}

TEST(AtomReader, LastLinkWithHrefWinsWhateverItsRel)
{
    const std::unique_ptr<Feed> feed = ParseFixture("atom_links.xml");
    ASSERT_NE(feed, nullptr);
    EXPECT_EQ(feed->link, QStringLiteral("http://example.com/atom.xml"));
    ASSERT_EQ(feed->items.size(), 2u);
    EXPECT_EQ(feed->items[0]->link, QStringLiteral("http://example.com/1.mp3"));
    EXPECT_EQ(feed->items[1]->link, QStringLiteral("http://example.com/2.html"));
    for (const auto& item : feed->items) {
        // Even an entry whose link is an .mp3 gets no enclosure: the address stays in link, and
        // the enclosure keeps its empty defaults.
        EXPECT_EQ(item->enclosure.url, QString());
        EXPECT_EQ(item->enclosure.length, 0);
    }
}

TEST(AtomReader, SummaryIsTheDescriptionAndContentStandsInForIt)
{
    const std::unique_ptr<Feed> feed = ParseFixture("atom_summary_and_content.xml");
    ASSERT_NE(feed, nullptr);
    ASSERT_EQ(feed->items.size(), 4u);
    // With both elements present, each fills its own field.
    EXPECT_EQ(feed->items[0]->description, QStringLiteral("The summary"));
    EXPECT_EQ(feed->items[0]->content, QStringLiteral("<p>The content</p>"));

    const FeedItem& contentOnly = *feed->items[1];
    // When content stands in for the summary it moves rather than being copied, so the content
    // field ends up empty. The text has 3000 + 72 = 3072 characters, or 3144 bytes in UTF-8
    // because é takes two, so shortening it or splitting a character would show.
    EXPECT_EQ(contentOnly.description, QString(3000, QLatin1Char('x')) + QString(72, QChar(0xe9)));
    EXPECT_EQ(contentOnly.content, QString());

    // xhtml content starts with an element: no text at all.
    EXPECT_EQ(feed->items[2]->description, QString());
    EXPECT_EQ(feed->items[2]->content, QString());

    const FeedItem& emptySummary = *feed->items[3];
    EXPECT_EQ(emptySummary.title, QStringLiteral("Line\nbreak")); // no clean-up for Atom titles
    // A summary that is present but empty counts as none, so the content takes its place.
    EXPECT_EQ(emptySummary.description, QStringLiteral("Empty summary gives way"));
    EXPECT_EQ(emptySummary.content, QString());
}

TEST(AtomReader, AuthorIsTheNameChild)
{
    const std::unique_ptr<Feed> feed = ParseFixture("atom_author.xml");
    ASSERT_NE(feed, nullptr);
    ASSERT_EQ(feed->items.size(), 3u);
    EXPECT_EQ(feed->items[0]->author, QStringLiteral(" Ann Author ")); // untrimmed
    EXPECT_EQ(feed->items[1]->author, QStringLiteral("First")); // an empty name is skipped
    EXPECT_EQ(feed->items[2]->author, QString()); // the feed's author is not inherited
}

struct AtomDateCase {
    const char* file;
    const char* feedDate;
    const char* entryDate;
    const char* copyright;
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// AtomDateCase. Failures then show the fixture's name instead of raw bytes.
void PrintTo(const AtomDateCase& c, std::ostream* os) { *os << c.file; }
class AtomDates : public ::testing::TestWithParam<AtomDateCase> { };
TEST_P(AtomDates, PublishedThenUpdatedSetTheDates)
{
    const AtomDateCase& c = GetParam();
    const std::unique_ptr<Feed> feed = ParseFixture(c.file);
    ASSERT_NE(feed, nullptr);
    EXPECT_TRUE(SameDate(feed->pubDate, Iso(c.feedDate)));
    // An Atom feed's date goes to pubDate; lastBuildDate must keep its default value.
    EXPECT_TRUE(SameDate(feed->lastBuildDate, DateTime {}));
    ASSERT_EQ(feed->items.size(), 1u);
    EXPECT_TRUE(SameDate(feed->items[0]->date, Iso(c.entryDate)));
    EXPECT_EQ(feed->copyright, QString::fromUtf8(c.copyright));
    EXPECT_EQ(feed->description, QString());
}
// No name generator is given, so the cases are numbered from 0 in this order, and inserting one
// renumbers those after it.
INSTANTIATE_TEST_SUITE_P(Fixtures, AtomDates,
    // An entry's published (issued) date beats its updated (modified) one.
    ::testing::Values(AtomDateCase {"atom10_updated.xml", "2005-07-31T12:29:29Z", "2005-07-01T00:00:00Z", ""},
        AtomDateCase {
            "atom03_modified.xml", "2004-01-02T03:04:05Z", "2003-12-31T00:00:00Z", "Copyright 2004"},
        // An empty updated after a full one leaves the value.
        AtomDateCase {"atom_empty_updated.xml", "2005-07-31T12:29:29Z", "2005-07-30T10:00:00Z", ""},
        AtomDateCase {"atom_published_only.xml", "2005-07-31T12:29:29Z", "2005-07-01T00:00:00Z", ""},
        AtomDateCase {"atom_published_unreadable.xml", "2005-07-31T12:29:29Z", "2005-07-30T10:00:00Z", ""}));
