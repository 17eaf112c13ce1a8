// SPDX-License-Identifier: MIT
#include "subscriptions/Channel.h"

#include <gtest/gtest.h>

namespace {

// Tests Channel::AdoptFeed, which hands a channel a newly read feed. The same channel is first
// offered no feed, which must change nothing, and then a real one, which replaces the old feed and
// makes the channel valid. The marker argument decides if the invalid markers are also taken out
// of the entry's flags.
std::unique_ptr<Feed> FeedTitled(const char* title)
{
    auto feed = std::make_unique<Feed>();
    feed->title = QString::fromLatin1(title);
    return feed;
}

struct AdoptCase {
    const char* name;
    Channel::InvalidMarker marker;
    const char* flagsAfter;
};

class ChannelAdoptFeed : public ::testing::TestWithParam<AdoptCase> { };

} // namespace

TEST_P(ChannelAdoptFeed, ReplacesTheFeedAndMakesTheChannelValid)
{
    ChannelEntry entry;
    entry.flags = QStringLiteral("invalid;sync;invalid;");
    Channel channel;
    // The channel holds a plain pointer, so entry is declared first and outlives it.
    channel.entry = &entry;
    channel.valid = false;
    channel.syncMark = true;
    channel.feed = FeedTitled("Old");

    EXPECT_FALSE(channel.AdoptFeed(nullptr, GetParam().marker));
    EXPECT_EQ(channel.feed->title, QStringLiteral("Old")) << "no feed changes nothing";
    EXPECT_FALSE(channel.valid);
    EXPECT_EQ(entry.flags, QStringLiteral("invalid;sync;invalid;"));

    ASSERT_TRUE(channel.AdoptFeed(FeedTitled("New"), GetParam().marker));
    ASSERT_TRUE(channel.feed);
    EXPECT_EQ(channel.feed->title, QStringLiteral("New"));
    EXPECT_TRUE(channel.valid);
    EXPECT_TRUE(channel.syncMark);
    // With Keep the text still says invalid; although valid is now true: the two are separate.
    EXPECT_EQ(entry.flags, QString::fromLatin1(GetParam().flagsAfter));
}

INSTANTIATE_TEST_SUITE_P(Markers, ChannelAdoptFeed,
    ::testing::Values(AdoptCase {"Keep", Channel::InvalidMarker::Keep, "invalid;sync;invalid;"},
        AdoptCase {"Remove", Channel::InvalidMarker::Remove, "sync;"}),
    [](const ::testing::TestParamInfo<AdoptCase>& info) { return std::string(info.param.name); });
