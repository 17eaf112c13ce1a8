// SPDX-License-Identifier: MIT
#include "net/NormalizeUrl.h"

#include <gtest/gtest.h>

namespace {

// Pins down two functions on feed addresses: NormalizeUrl, which rewrites typed text into one
// form, and SameFeedUrl, which compares two addresses. Each pair becomes its own test, which
// normalizes the first string and expects the second. SameFeedUrl runs on fixed pairs and takes
// the same view of case: scheme and host fold, the rest counts.
struct NormalizeCase {
    const char* typed;
    const char* normalized;
};

class NormalizeUrlTest : public ::testing::TestWithParam<NormalizeCase> { };

TEST_P(NormalizeUrlTest, FoldsSlashesOfThePathOnly)
{
    // QString compares null and empty as equal, so the empty pair accepts either as the result.
    EXPECT_EQ(NormalizeUrl(QString::fromUtf8(GetParam().typed)), QString::fromUtf8(GetParam().normalized));
}

// Five slashes show the limit of a run: in b/////c the first four become one and the fifth stays,
// which gives b//c.
INSTANTIATE_TEST_SUITE_P(Cases, NormalizeUrlTest,
    ::testing::Values(NormalizeCase {"http://feeds.example.com//shows///weekly.xml",
                          "http://feeds.example.com/shows/weekly.xml"},
        NormalizeCase {"http://feeds.example.com", "http://feeds.example.com/"},
        // Runs of up to four slashes become one; the query keeps its own.
        NormalizeCase {
            "http://a.example////b////c.xml?next=//x#//y", "http://a.example/b/c.xml?next=//x#//y"},
        NormalizeCase {"http://a.example/b/////c", "http://a.example/b//c"},
        // Port and user name name the server, so they stay.
        NormalizeCase {"https://me:pw@a.example:8443//feed", "https://me:pw@a.example:8443/feed"},
        NormalizeCase {"file:///home/feeds//show.xml", "file://home/feeds/show.xml"},
        NormalizeCase {"feeds.example.com/show.xml", "feeds.example.com/show.xml"},
        NormalizeCase {"just some words", "just some words"}, NormalizeCase {"", ""},
        // Scheme and host name the same server in any case; the rest is exact.
        NormalizeCase {"HTTP://Example.ORG//Shows/X.rss?Q=A", "http://example.org/Shows/X.rss?Q=A"},
        NormalizeCase {"HTTPS://Me:PW@Example.org:8443/F", "https://Me:PW@example.org:8443/F"}));

TEST(SameFeedUrl, FoldsOnlySchemeAndHost)
{
    EXPECT_TRUE(
        SameFeedUrl(QStringLiteral("HTTP://Example.org/x.rss"), QStringLiteral("http://example.org/x.rss")));
    EXPECT_FALSE(
        SameFeedUrl(QStringLiteral("http://example.org/X.rss"), QStringLiteral("http://example.org/x.rss")));
    // The user name stands before the host but keeps its case, so Me and me make two different
    // addresses.
    EXPECT_FALSE(
        SameFeedUrl(QStringLiteral("http://Me@example.org/x"), QStringLiteral("http://me@example.org/x")));
    EXPECT_TRUE(
        SameFeedUrl(QStringLiteral("http://me@EXAMPLE.org/x"), QStringLiteral("http://me@example.org/x")));
    EXPECT_FALSE(
        SameFeedUrl(QStringLiteral("http://example.org/x?a=B"), QStringLiteral("http://example.org/x?a=b")));
}

} // namespace
