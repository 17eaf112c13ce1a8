// SPDX-License-Identifier: MIT
// Relative addresses in feeds: against xml:base, nested, then the feed's own address.
#include "feeds/FeedFixture.h"
#include "feeds/XmlBase.h"

#include <gtest/gtest.h>

namespace {

// Checks how relative addresses in a feed become absolute: the innermost xml:base applies first,
// each one resolved against the base outside it, with the feed's own address outermost. A table
// row carries a whole document, the address it is said to come from and the two results expected;
// the parameterised test parses the document and compares enclosure and link of its single item. A
// last test covers the channel link and calls ResolveReference directly for references that must
// come back unchanged.
struct UrlCase {
    // Also becomes the suffix of the test's name, so it must be unique in the table and made of
    // letters and digits.
    const char* name;
    const char* document;
    // An empty string stands for a feed without a known address, which leaves xml:base as the only
    // base.
    const char* feedUrl;
    const char* enclosure;
    // Empty in the rows whose item has no link element.
    const char* link;
};
// GoogleTest finds this through the argument's namespace and prints the row's name in its messages
// instead of the raw contents of the struct.
void PrintTo(const UrlCase& c, std::ostream* os) { *os << c.name; }

} // namespace

class RelativeUrls : public ::testing::TestWithParam<UrlCase> { };
TEST_P(RelativeUrls, AreResolvedAgainstTheirBase)
{
    const UrlCase& c = GetParam();
    const std::unique_ptr<Feed> feed = ParseFeedText(QByteArray(c.document), QString::fromUtf8(c.feedUrl));
    ASSERT_NE(feed, nullptr);
    // Each document has exactly one item; the assertion keeps the two lines below from indexing an
    // empty list.
    ASSERT_EQ(feed->items.size(), 1u);
    EXPECT_EQ(feed->items[0]->enclosure.url, QString::fromUtf8(c.enclosure));
    EXPECT_EQ(feed->items[0]->link, QString::fromUtf8(c.link));
}
INSTANTIATE_TEST_SUITE_P(Cases, RelativeUrls,
    ::testing::Values(UrlCase {"NestedXmlBase",
                          "<rss><channel xml:base=\"https://cdn.example.org/shows/\"><title>S</title>"
                          "<item xml:base=\"indie/\"><title>T</title><link>ep/1200</link>"
                          "<enclosure url=\"audio/1200.mp3\"/></item></channel></rss>",
                          "", "https://cdn.example.org/shows/indie/audio/1200.mp3",
                          "https://cdn.example.org/shows/indie/ep/1200"},
        UrlCase {"AgainstTheFeedsAddress",
            "<rss><channel><title>S</title><item><title>T</title><link>/page?id=1</link>"
            "<enclosure url=\" audio/1.mp3\"/></item></channel></rss>",
            "http://example.com/feeds/show.xml", "http://example.com/feeds/audio/1.mp3",
            "http://example.com/page?id=1"},
        UrlCase {"RelativeXmlBaseOnTheFeedsAddress",
            "<rss xml:base=\"media/\"><channel><title>S</title><item><title>T</title>"
            "<enclosure url=\"../a.mp3\"/></item></channel></rss>",
            "http://example.com/x/feed.xml", "http://example.com/x/a.mp3", ""},
        UrlCase {"ProtocolRelative",
            "<rss><channel><title>S</title><item><title>T</title>"
            "<enclosure url=\"//cdn.example.com/a.mp3\"/></item></channel></rss>",
            "https://example.com/feed", "https://cdn.example.com/a.mp3", ""},
        UrlCase {"AbsoluteAddressesStayAsWritten",
            "<rss xml:base=\"http://other.example/\"><channel><title>S</title><item><title>T</title>"
            "<link>HTTP://Example.com/A B</link><enclosure url=\"https://e.example/a%20b.mp3\"/></item>"
            "</channel></rss>",
            "http://example.com/", "https://e.example/a%20b.mp3", "HTTP://Example.com/A B"},
        UrlCase {"NoBaseKeepsThemRelative",
            "<rss><channel><title>S</title><item><title>T</title><link>p/1</link>"
            "<enclosure url=\"a/1.mp3\"/></item></channel></rss>",
            "", "a/1.mp3", "p/1"},
        UrlCase {"AtomHrefs",
            "<feed xmlns=\"http://www.w3.org/2005/Atom\" "
            "xml:base=\"http://example.org/blog/\"><title>S</title>"
            "<entry xml:base=\"2024/\"><title>T</title><link href=\"post.html\"/>"
            "<link rel=\"enclosure\" href=\"ep.m4a\" type=\"audio/mp4\"/></entry></feed>",
            "", "http://example.org/blog/2024/ep.m4a", "http://example.org/blog/2024/post.html"}),
    [](const ::testing::TestParamInfo<UrlCase>& info) { return std::string(info.param.name); });

TEST(XmlBase, FeedLinkAndSpacesInResolvedAddresses)
{
    const std::unique_ptr<Feed> feed
        = ParseFeedText("<rss><channel><title>S</title><link>../</link><item><title>T</title>"
                        "<enclosure url=\"my file.mp3\"/></item></channel></rss>",
            QStringLiteral("https://example.com/shows/feed.rss"));
    ASSERT_NE(feed, nullptr);
    // The base directory is /shows/, since the file name does not count, so "../" leads to the
    // root of the host.
    EXPECT_EQ(feed->link, QStringLiteral("https://example.com/"));
    // A resolved address is one a download can use as it is.
    EXPECT_EQ(feed->items.at(0)->enclosure.url, QStringLiteral("https://example.com/shows/my%20file.mp3"));
    // A base that is itself relative cannot make the address absolute, so the reference comes back
    // alone and not as "shows/a.mp3".
    EXPECT_EQ(ResolveReference(QStringLiteral("a.mp3"), QStringLiteral("shows/")), QStringLiteral("a.mp3"));
    // Anything with a scheme of its own is already absolute, even without slashes after the
    // scheme.
    EXPECT_EQ(ResolveReference(QStringLiteral("mailto:x@example.com"), QStringLiteral("http://e/")),
        QStringLiteral("mailto:x@example.com"));
}
