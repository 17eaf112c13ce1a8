// SPDX-License-Identifier: MIT
#include "episodes/AutoDownload.h"

#include "episodes/ChannelEpisodes.h"
#include "episodes/EpisodeFiles.h"
#include "episodes/EpisodeStateStore.h"
#include "episodes/UpdateSchedule.h"
#include "feeds/Feed.h"
#include "helpers/TempDevice.h"
#include "helpers/TestSession.h"
#include "subscriptions/Channel.h"
#include "subscriptions/SubscriptionStore.h"

#include <QSet>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace {

// Checks which new episodes are queued after an update, what deleting a channel's downloads
// removes, when the interval schedule fires, and how episodes of one title get separate file
// names. The queueing tests share a fixture with one channel of three media episodes and one item
// without media. They store episode states, write settings into the registry and call AfterUpdate,
// whose enqueue callback only records what it is handed, so no download starts. The schedule test
// drives a clock of its own, and the naming test works on a bare Feed.
const QString kSettingsKey = QStringLiteral("Software\\norvale\\TobrinPlayer\\Settings");

std::unique_ptr<FeedItem> Episode(const QString& title, const QString& guid, const DateTime& date = {})
{
    auto item = std::make_unique<FeedItem>();
    item->title = title;
    item->guid = guid;
    item->date = date;
    item->enclosure.url = QStringLiteral("http://127.0.0.1/%1.mp3").arg(guid);
    item->enclosure.type = QStringLiteral("audio/mpeg");
    return item;
}

class AutoDownloadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(session.Settings().Load());
        entry.title = QStringLiteral("Show");
        entry.xmlUrl = QStringLiteral("http://127.0.0.1/show.xml");
        channel.entry = &entry;
        channel.fileName = QStringLiteral("Show");
        channel.feed = std::make_unique<Feed>();
        for (const char* guid : {"a", "b", "c"})
            channel.feed->items.push_back(Episode(QString::fromLatin1(guid), QString::fromLatin1(guid)));
        // Without media: never queued.
        channel.feed->items.push_back(std::make_unique<FeedItem>());
        // This item has no enclosure, yet it still counts as a new episode, which is why the count
        // of new ones can exceed the number queued.
        channel.feed->items.back()->title = QStringLiteral("Notes only");
    }
    // Writes straight to the registry after SetUp has loaded the settings. The tests rely on the
    // code under test picking the value up without another Load.
    void SetDword(const QString& name, std::uint32_t value)
    {
        session.Registry().SetDword(platform::Hive::CurrentUser, kSettingsKey, name, value);
    }

    // The device comes before the session that is built on it, so it is also destroyed after it.
    // In the same way the entry comes before the channel that points to it.
    TempDevice device;
    TestSession session {device};
    ChannelEntry entry;
    Channel channel;
};

} // namespace

TEST_F(AutoDownloadTest, QueuesTheNewEpisodesWithMediaAndNoFileOnlyWhenSwitchedOn)
{
    EpisodeStateStore& states = session.EpisodeStates();
    // Marking b does two things: it takes b out of the new episodes, and it gives the channel a
    // stored state. Without any state the channel would count as never listed and queue nothing.
    ASSERT_TRUE(
        states.SetState(EpisodeStateStore::ChannelKey(channel), *channel.feed->items[1], EpisodeState::Seen));
    // c gets its local file name here, and the file written next under the channel's folder makes
    // it a downloaded episode.
    ClassifyEpisode(*channel.feed->items[2]);
    device.WriteFile(session.Settings().GetMyDevicePath() + QStringLiteral("\\Show\\c.mp3"), "x");

    std::vector<std::pair<std::uint64_t, QString>> queued;
    session.AutoDownloads().SetEnqueue(
        [&](std::uint64_t id, FeedItem& episode) { queued.emplace_back(id, episode.title); });
    EXPECT_EQ(session.AutoDownloads().AfterUpdate(session.Settings(), states, {&channel}), 0);
    EXPECT_TRUE(queued.empty());

    SetDword(QStringLiteral("AutoDownloadNew"), 1);
    // Of the four items only a is left: b is seen, c has its file and the last one has no media.
    EXPECT_EQ(session.AutoDownloads().AfterUpdate(session.Settings(), states, {&channel}), 1);
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0], std::make_pair(channel.id, QStringLiteral("a")));
    // Only b is missing from the four. Queueing a did not change its state, so the count stays at
    // 3 although one episode was handed over.
    EXPECT_EQ(NewEpisodeCount(states, &channel), 3); // a, c (downloaded, still new) and the notes
    EXPECT_EQ(ChannelRowTitle(QStringLiteral("Show"), 3), QStringLiteral("Show (3)"));
    EXPECT_EQ(ChannelRowTitle(QStringLiteral("Show"), 0), QStringLiteral("Show"));
}

// A channel whose episodes were never listed has all of them new: its
// back catalogue is not fetched by itself, only what comes after a listing.
TEST_F(AutoDownloadTest, AChannelNeverListedQueuesNothingUntilItsEpisodesWereSeen)
{
    SetDword(QStringLiteral("AutoDownloadNew"), 1);
    EpisodeStateStore& states = session.EpisodeStates();
    QStringList queued;
    session.AutoDownloads().SetEnqueue([&](std::uint64_t, FeedItem& episode) { queued << episode.title; });
    EXPECT_EQ(session.AutoDownloads().AfterUpdate(session.Settings(), states, {&channel}), 0);

    // This stores a state for the items present now. d is appended afterwards, so it is the only
    // one without a state and the next update queues just that one.
    ASSERT_TRUE(states.MarkSeen(
        EpisodeStateStore::ChannelKey(channel), *channel.feed, [](const QString&) { return false; }));
    channel.feed->items.push_back(Episode(QStringLiteral("d"), QStringLiteral("d")));
    EXPECT_EQ(session.AutoDownloads().AfterUpdate(session.Settings(), states, {&channel}), 1);
    EXPECT_EQ(queued, QStringList {QStringLiteral("d")});
}

// With the setting off, a channel marked on its own still queues its new ones.
TEST_F(AutoDownloadTest, AChannelMarkedToDownloadQueuesWithTheSettingOff)
{
    EpisodeStateStore& states = session.EpisodeStates();
    // One stored state is enough for the channel to count as listed, which leaves a and c as new
    // episodes with media.
    ASSERT_TRUE(
        states.SetState(EpisodeStateStore::ChannelKey(channel), *channel.feed->items[1], EpisodeState::Seen));
    QStringList queued;
    session.AutoDownloads().SetEnqueue([&](std::uint64_t, FeedItem& episode) { queued << episode.title; });
    EXPECT_EQ(session.AutoDownloads().AfterUpdate(session.Settings(), states, {&channel}), 0);
    // The mark lives in the entry's flags text, with a semicolon closing the word.
    entry.SetAutoDownload(true);
    EXPECT_EQ(entry.flags, QStringLiteral("autodownload;"));
    // Two here against one in the first test: no c.mp3 was written to the device, so c is queued
    // as well.
    EXPECT_EQ(session.AutoDownloads().AfterUpdate(session.Settings(), states, {&channel}), 2);
    EXPECT_EQ(queued, (QStringList {QStringLiteral("a"), QStringLiteral("c")}));
}

// After an update over many channels, the window must not end up holding
// every known channel's feed: one read for the queue goes again, a feed a
// screen holds stays.
TEST_F(AutoDownloadTest, AFeedReadToQueueItsEpisodesIsLetGoAndAHeldOneStays)
{
    SetDword(QStringLiteral("AutoDownloadNew"), 1);
    EpisodeStateStore& states = session.EpisodeStates();
    ASSERT_TRUE(states.MarkSeen(
        EpisodeStateStore::ChannelKey(channel), *channel.feed, [](const QString&) { return false; }));
    ChannelEntry otherEntry;
    otherEntry.title = QStringLiteral("Other");
    otherEntry.xmlUrl = QStringLiteral("http://127.0.0.1/other.xml");
    Channel unheld;
    unheld.entry = &otherEntry;
    unheld.fileName = QStringLiteral("Other");
    // CachePath depends on this folder, so it is set before the cache file is written and loaded.
    unheld.cacheFolder = session.Settings().GetXmlPath();
    device.WriteFile(unheld.CachePath(),
        "<rss version=\"2.0\"><channel><title>Other</title>"
        "<item><title>old</title><guid>old</guid><enclosure url=\"http://127.0.0.1/old.mp3\" "
        "type=\"audio/mpeg\"/></item>"
        "</channel></rss>");
    // Loaded only so that "old" can be marked as seen. Without that step the channel would count
    // as never listed and "new" would not be queued.
    ASSERT_TRUE(SubscriptionStore::LoadFeed(&unheld));
    ASSERT_TRUE(states.MarkSeen(
        EpisodeStateStore::ChannelKey(unheld), *unheld.feed, [](const QString&) { return false; }));
    // From here the channel holds no feed, so AfterUpdate has to read the cache file itself.
    unheld.feed.reset();
    // Stands for the result of an update: the same cache file, now with an unseen episode ahead of
    // the seen one.
    device.WriteFile(unheld.CachePath(),
        "<rss version=\"2.0\"><channel><title>Other</title>"
        "<item><title>new</title><guid>new</guid><enclosure url=\"http://127.0.0.1/new.mp3\" "
        "type=\"audio/mpeg\"/></item>"
        "<item><title>old</title><guid>old</guid><enclosure url=\"http://127.0.0.1/old.mp3\" "
        "type=\"audio/mpeg\"/></item>"
        "</channel></rss>");
    channel.feed->items.push_back(Episode(QStringLiteral("d"), QStringLiteral("d")));

    QStringList queued;
    // The title is copied out during the call. The reference may point into a feed that
    // AfterUpdate drops before it returns, so it must not be kept.
    session.AutoDownloads().SetEnqueue([&](std::uint64_t, FeedItem& episode) { queued << episode.title; });
    // One episode from each channel, in the order the channels are passed: d from the feed in
    // memory, then "new" from the cache file.
    EXPECT_EQ(session.AutoDownloads().AfterUpdate(session.Settings(), states, {&channel, &unheld}), 2);
    EXPECT_EQ(queued, (QStringList {QStringLiteral("d"), QStringLiteral("new")}));
    EXPECT_TRUE(channel.feed);
    EXPECT_FALSE(unheld.feed);
}

TEST_F(AutoDownloadTest, DeletingTheChannelsDownloadsLeavesOtherFiles)
{
    const QString folder = session.Settings().GetMyDevicePath() + QStringLiteral("\\Show\\");
    device.WriteFile(folder + QStringLiteral("a.mp3"), "x");
    device.WriteFile(folder + QStringLiteral("mine.txt"), "keep");
    // An episode that left the feed is still known by the states.
    auto gone = Episode(QStringLiteral("gone"), QStringLiteral("gone"));
    // The episode is in no feed, so its file can be found only through what SetState stores. It is
    // classified first so that its file name is known by then.
    ClassifyEpisode(*gone);
    ASSERT_TRUE(session.EpisodeStates().SetState(
        EpisodeStateStore::ChannelKey(channel), *gone, EpisodeState::Played));
    device.WriteFile(folder + QStringLiteral("gone.mp3"), "x");
    // Counts a.mp3, whose episode is in the feed, and gone.mp3, known from the states. mine.txt
    // belongs to no episode and stays.
    EXPECT_EQ(DeleteChannelDownloads(session.Settings(), session.EpisodeStates(), &channel), 2);
    EXPECT_FALSE(QFile::exists(device.Host(folder + QStringLiteral("a.mp3"))));
    EXPECT_FALSE(QFile::exists(device.Host(folder + QStringLiteral("gone.mp3"))));
    EXPECT_TRUE(QFile::exists(device.Host(folder + QStringLiteral("mine.txt"))));
}

TEST_F(AutoDownloadTest, TheIntervalUpdateWaitsItsTimeAndForWhatRunsAndFollowsTheSetting)
{
    QDateTime now = QDateTime(QDate(2024, 1, 1), QTime(12, 0), QTimeZone::utc());
    bool busy = false;
    int runs = 0;
    // The schedule gets the clock, a check whether it may run now, and the action. The lambdas
    // capture by reference, so changing now or busy steers the next Tick.
    UpdateSchedule schedule(
        session.Registry(), [&] { return now; }, [&] { return !busy; }, [&] { ++runs; });
    schedule.Start();
    now = now.addSecs(3600);
    EXPECT_FALSE(schedule.Tick()); // 0: off
    SetDword(QStringLiteral("UpdateIntervalMinutes"), 30);
    EXPECT_TRUE(schedule.Tick()); // an hour since the start
    now = now.addSecs(29 * 60);
    EXPECT_FALSE(schedule.Tick());
    now = now.addSecs(60);
    busy = true; // another update or a download
    EXPECT_FALSE(schedule.Tick());
    busy = false;
    // The time came at 13:30 while busy. The refused Tick did not use it up, so the update runs as
    // soon as nothing else does.
    EXPECT_TRUE(schedule.Tick());
    // An update by hand counts; a clock set back starts again.
    now = now.addSecs(20 * 60);
    schedule.NoteUpdate();
    now = now.addSecs(20 * 60);
    // It is 14:10, 40 minutes after the last run but only 20 after the update noted at 13:50, and
    // the later one counts.
    EXPECT_FALSE(schedule.Tick());
    now = now.addSecs(-3600);
    // The clock now reads 13:10, before the update noted at 13:50. Waiting starts anew from this
    // Tick.
    EXPECT_FALSE(schedule.Tick());
    now = now.addSecs(30 * 60);
    // 13:40 is 30 minutes after the restart at 13:10. Measured from 13:50 it would not be due yet.
    EXPECT_TRUE(schedule.Tick());
    SetDword(QStringLiteral("UpdateIntervalMinutes"), 99999999); // beyond the limit: off
    now = now.addDays(30);
    EXPECT_FALSE(schedule.Tick());
    // The runs came at 13:00, at 13:30 and at 13:40 on the clock that was set back.
    EXPECT_EQ(runs, 3);
}

TEST(SameTitleNames, TheFirstKeepsItsNameLaterOnesGetTheDateThenAHash)
{
    Feed feed;
    const DateTime may1 = DateTimeFromParts(2024, 5, 1, 9, 0, 0);
    feed.items.push_back(Episode(QStringLiteral("Weekly"), QStringLiteral("w1"), may1));
    feed.items.push_back(
        Episode(QStringLiteral("Weekly"), QStringLiteral("w2"), DateTimeFromParts(2024, 4, 24, 9, 0, 0)));
    feed.items.push_back(Episode(QStringLiteral("Weekly"), QStringLiteral("w3"), may1));
    feed.items.push_back(Episode(QStringLiteral("Weekly"), QStringLiteral("w4"), may1));
    feed.items.push_back(Episode(QStringLiteral("Weekly"), QStringLiteral("w5")));
    feed.items.push_back(Episode(QString(130, QLatin1Char('L')), QStringLiteral("l1")));
    feed.items.push_back(Episode(QString(130, QLatin1Char('L')), QStringLiteral("l2"), may1));
    feed.items.push_back(Episode(QStringLiteral("Other"), QStringLiteral("o1")));
    // Names are given in feed order, so w1 takes the plain title whatever its date.
    DistinguishSameTitleEpisodes(feed);
    QStringList names;
    for (const auto& item : feed.items)
        names << item->localFileName;
    EXPECT_EQ(names[0], QStringLiteral("Weekly.mp3"));
    EXPECT_EQ(names[1], QStringLiteral("Weekly 2024-04-24.mp3"));
    // w1 has the same date but does not carry it in its name, so w3 can still take it.
    EXPECT_EQ(names[2], QStringLiteral("Weekly 2024-05-01.mp3"));
    // The same date again, and no date: a hash of the guid.
    EXPECT_EQ(names[3].size(), QStringLiteral("Weekly 2024-05-01 12345678.mp3").size())
        << names[3].toStdString();
    // w3 already has the name with this date, so w4 adds eight characters of hash after it. Only
    // the length and the start are compared, not the hash itself.
    EXPECT_TRUE(names[3].startsWith(QStringLiteral("Weekly 2024-05-01 "))) << names[3].toStdString();
    EXPECT_EQ(names[4].size(), QStringLiteral("Weekly 12345678.mp3").size()) << names[4].toStdString();
    // The title of 130 characters is cut to 128 before the extension.
    EXPECT_EQ(names[5], QString(128, QLatin1Char('L')) + QStringLiteral(".mp3"));
    // A long title gives way to the suffix.
    EXPECT_EQ(names[6].size(), 128 + 4);
    // The limit of 128 includes the suffix: " 2024-05-01" takes 11 characters, which leaves 117 of
    // the title.
    EXPECT_TRUE(names[6].endsWith(QStringLiteral("L 2024-05-01.mp3"))) << names[6].toStdString();
    EXPECT_EQ(names[7], QStringLiteral("Other.mp3"));
    // A set drops duplicates, so equal sizes mean that all the names differ.
    EXPECT_EQ(QSet<QString>(names.begin(), names.end()).size(), names.size());
    // Classifying one item again keeps its name apart.
    ClassifyEpisode(*feed.items[1]);
    // ClassifyEpisode gets the item alone and cannot see the others of its title, so it has to
    // leave a name already made distinct as it is.
    EXPECT_EQ(feed.items[1]->localFileName, names[1]);
}
