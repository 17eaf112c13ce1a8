// SPDX-License-Identifier: MIT
#include "net/NormalizeUrl.h"

#include <gtest/gtest.h>

namespace {

struct NormalizeCase {
    const char* typed;
    const char* normalized;
};

class NormalizeUrlTest : public ::testing::TestWithParam<NormalizeCase> { };

TEST_P(NormalizeUrlTest, FoldsSlashesOfThePathOnly)
{
    EXPECT_EQ(NormalizeUrl(QString::fromUtf8(GetParam().typed)), QString::fromUtf8(GetParam().normalized));
}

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
        NormalizeCase {"just some words", "just some words"}, NormalizeCase {"", ""}));

} // namespace
