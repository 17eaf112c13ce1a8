// SPDX-License-Identifier: MIT
#include "episodes/EpisodeStateStore.h"

#include "episodes/EpisodeDetails.h"
#include "episodes/EpisodeFiles.h"
#include "feeds/Duration.h"
#include "feeds/Feed.h"
#include "feeds/FeedParser.h"
#include "helpers/TempDevice.h"
#include "helpers/TestSession.h"
#include "platform/Device.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

// The store files its states under the feed's address, not under the channel's title.
const QString kChannel = QStringLiteral("http://127.0.0.1/feed.xml");

// Builds the least an episode needs here. An empty title falls back to the guid. ClassifyEpisode
// runs last, when the enclosure's address and type are already in place.
std::unique_ptr<FeedItem> Episode(const QString& guid, const QString& title = QStringLiteral("Episode"))
{
    auto item = std::make_unique<FeedItem>();
    item->guid = guid;
    item->title = title.isEmpty() ? guid : title;
    item->enclosure.url = QStringLiteral("http://127.0.0.1/%1.mp3").arg(guid);
    item->enclosure.type = QStringLiteral("audio/mpeg");
    ClassifyEpisode(*item);
    return item;
}

// The guid serves as title too, so the download of episode "kept" is named kept.mp3, which a test
// below relies on.
Feed FeedOf(const QStringList& guids)
{
    Feed feed;
    for (const QString& guid : guids)
        feed.items.push_back(Episode(guid, guid));
    return feed;
}

// The tests read the state file through fresh stores over the same settings, so they see what was
// written and not what the first store remembers. Some also change the file itself, by way of
// StateFileHost().
class EpisodeStates : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(session.Settings().Load()); }
    QString StateFileHost() { return device.Host(session.EpisodeStates().FilePath()); }

    TempDevice device;
    TestSession session {device};
};

} // namespace

TEST_F(EpisodeStates, NewUntilShownThenOnlyWhatAnUpdateAddsAndPlayedSurvivesARestart)
{
    EpisodeStateStore& store = session.EpisodeStates();
    ASSERT_TRUE(store.Load());
    Feed feed = FeedOf({QStringLiteral("a"), QStringLiteral("b")});
    EXPECT_EQ(store.NewCount(kChannel, feed), 2);
    // The last argument tells whether an episode's file is still there. It is left empty because
    // each known episode is in this feed.
    ASSERT_TRUE(store.MarkSeen(kChannel, feed, {}));
    EXPECT_EQ(store.NewCount(kChannel, feed), 0);

    // The feed grows with an update: only the newcomer is new.
    feed.items.push_back(Episode(QStringLiteral("c"), QStringLiteral("c")));
    // An episode without a stored state counts as new, so nothing has to be written when a feed
    // grows.
    EXPECT_EQ(store.NewCount(kChannel, feed), 1);
    EXPECT_EQ(store.StateOf(kChannel, *feed.items[2]), EpisodeState::New);
    ASSERT_TRUE(store.SetState(kChannel, *feed.items[0], EpisodeState::Played));

    // Another process (a restart) reads what was written.
    EpisodeStateStore again(session.Settings());
    ASSERT_TRUE(again.Load());
    EXPECT_TRUE(again.LoadNotice().isEmpty());
    EXPECT_EQ(again.StateOf(kChannel, *feed.items[0]), EpisodeState::Played);
    EXPECT_EQ(again.StateOf(kChannel, *feed.items[1]), EpisodeState::Seen);
    EXPECT_EQ(again.StateOf(kChannel, *feed.items[2]), EpisodeState::New);
    // The previous generation stays beside the file.
    EXPECT_TRUE(QFile::exists(StateFileHost() + QStringLiteral(".bak")));

    // Changes the file behind the first store's back. That store still has b as Seen and c as New
    // until ReloadIfChanged reads the file again.
    ASSERT_TRUE(again.SetState(kChannel, *feed.items[0], EpisodeState::New));
    ASSERT_TRUE(again.MarkAllPlayed(kChannel, feed));
    // The first store sees the other's change before its own next one.
    store.ReloadIfChanged();
    for (const auto& item : feed.items)
        EXPECT_EQ(store.StateOf(kChannel, *item), EpisodeState::Played);
}

TEST_F(EpisodeStates, ADamagedFileIsKeptAsideAndEveryEpisodeIsNewAgain)
{
    Feed feed = FeedOf({QStringLiteral("a"), QStringLiteral("b")});
    ASSERT_TRUE(session.EpisodeStates().MarkSeen(kChannel, feed, {}));
    QFile file(StateFileHost());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The sound bytes stay unchanged as the source of each damage; the insert below works on a
    // copy.
    const QByteArray whole = file.readAll();
    file.close();

    // Cut short (the end line lost), an unknown line, a wrong count.
    QByteArray wrongCount = whole;
    // The E line carries a count. Raising it from 2 to 3 without adding a record makes a file
    // whose lines all read well but do not add up. Cutting 4 bytes takes away just that line, "E",
    // tab, "2" and line end.
    wrongCount.replace("E\t2", "E\t3");
    for (const QByteArray& damaged : {whole.left(whole.size() - 4),
             QByteArray(whole).insert(whole.indexOf('\n') + 1, "X\tjunk\n"), wrongCount}) {
        device.WriteFile(session.EpisodeStates().FilePath(), damaged);
        EpisodeStateStore store(session.Settings());
        // Load succeeds on a damaged file as well. Only the notice tells of the damage, and the
        // store goes on without states, so both episodes are new.
        EXPECT_TRUE(store.Load());
        EXPECT_FALSE(store.LoadNotice().isEmpty());
        EXPECT_EQ(store.NewCount(kChannel, feed), 2);
        const QStringList copies
            = QDir(QFileInfo(StateFileHost()).absolutePath()).entryList({QStringLiteral("*.damaged-*")});
        EXPECT_FALSE(copies.isEmpty());
        // States start again and are written over the damaged file.
        ASSERT_TRUE(store.MarkSeen(kChannel, feed, {}));
        // A further store shows that the rewritten file reads without a notice and holds both
        // episodes as seen.
        EpisodeStateStore reread(session.Settings());
        EXPECT_TRUE(reread.Load());
        EXPECT_TRUE(reread.LoadNotice().isEmpty());
        EXPECT_EQ(reread.NewCount(kChannel, feed), 0);
    }
}

// Marking a feed as seen also sorts out states whose episodes are no longer in it. The callback
// decides which of them stay.
TEST_F(EpisodeStates, AnEpisodeGoneFromTheFeedKeepsItsStateOnlyWhileItsFileIsThere)
{
    EpisodeStateStore& store = session.EpisodeStates();
    Feed feed = FeedOf({QStringLiteral("kept"), QStringLiteral("gone")});
    ASSERT_TRUE(store.MarkAllPlayed(kChannel, feed));
    const auto kept = Episode(QStringLiteral("kept"), QStringLiteral("kept"));
    const auto gone = Episode(QStringLiteral("gone"), QStringLiteral("gone"));
    Feed later = FeedOf({QStringLiteral("newer")});
    // The later feed holds neither old episode. The callback knows only kept.mp3, so "kept" stays
    // Played, while "gone" loses its state and reads as New like any unknown episode.
    ASSERT_TRUE(store.MarkSeen(
        kChannel, later, [](const QString& fileName) { return fileName == QStringLiteral("kept.mp3"); }));
    EXPECT_EQ(store.StateOf(kChannel, *kept), EpisodeState::Played);
    EXPECT_EQ(store.StateOf(kChannel, *gone), EpisodeState::New);
}

TEST_F(EpisodeStates, ChannelsKeepTheirStatesOverANewAddressAndLoseThemWhenDeleted)
{
    EpisodeStateStore& store = session.EpisodeStates();
    Feed feed = FeedOf({QStringLiteral("a")});
    ASSERT_TRUE(store.MarkAllPlayed(kChannel, feed));
    // Tab, line end and backslash are the signs that could upset a file of tab-parted lines. The
    // address must come back from the file unchanged for the new store to find the state under it.
    const QString moved = QStringLiteral("https://127.0.0.1/moved\tfeed\n\\x");
    ASSERT_TRUE(store.MoveChannel(kChannel, moved));
    EpisodeStateStore reread(session.Settings());
    ASSERT_TRUE(reread.Load());
    EXPECT_EQ(reread.StateOf(moved, *feed.items[0]), EpisodeState::Played);
    EXPECT_EQ(reread.StateOf(kChannel, *feed.items[0]), EpisodeState::New);
    ASSERT_TRUE(reread.DropChannel(moved));
    // Size 0 after the drop also shows that the move left no copy under the old address.
    EXPECT_EQ(reread.Size(), 0);
}

// The key names its source by a prefix: g: for the guid, u: for the enclosure's address, t: for
// title and date. The next source is used only when the one before it is missing.
TEST(EpisodeKeys, GuidThenEnclosureThenTitleAndDateFromARealFeed)
{
    const auto feed = ParseFeedHostFile(QStringLiteral(TEST_DATA_DIR "/feeds/rss_episode_keys.xml"));
    ASSERT_TRUE(feed);
    // Fatal, because the lines below index four items.
    ASSERT_EQ(feed->items.size(), 4u);
    EXPECT_EQ(EpisodeStateStore::EpisodeKey(*feed->items[0]), QStringLiteral("g:ep-1"));
    EXPECT_EQ(EpisodeStateStore::EpisodeKey(*feed->items[1]), QStringLiteral("u:http://127.0.0.1/b.mp3"));
    // The same title apart by date.
    const QString dated = EpisodeStateStore::EpisodeKey(*feed->items[2]);
    const QString undated = EpisodeStateStore::EpisodeKey(*feed->items[3]);
    EXPECT_TRUE(dated.startsWith(QStringLiteral("t:Title only")));
    EXPECT_NE(dated, undated);

    // 3723 is 1:02:03, 3600 + 120 + 3. An item without a usable duration has -1, which keeps it
    // apart from a real 0.
    EXPECT_EQ(feed->items[0]->durationSeconds, 3723);
    EXPECT_EQ(feed->items[1]->durationSeconds, 2530);
    EXPECT_EQ(feed->items[2]->durationSeconds, 95);
    EXPECT_EQ(feed->items[3]->durationSeconds, -1);
    EXPECT_EQ(ShowNotesText(*feed->items[0]), QStringLiteral("First & best\nSecond line"));
    EXPECT_EQ(IsoUtcDate(feed->items[0]->date), QStringLiteral("2024-05-01T09:30:00Z"));
    EXPECT_TRUE(IsoUtcDate(feed->items[3]->date).isEmpty());
}

TEST(EpisodeDuration, FeedFormsParseAndFormat)
{
    // With two parts the first may pass 59: 90:00 is 5400 seconds and shows as 1:30:00. Seconds
    // may not, so 1:60 is refused. Spaces around the text and a fraction of a second are dropped.
    // Four parts, a sign, words or a number too large for an int give -1.
    const struct {
        const char* text;
        int seconds;
        const char* shown;
    } cases[] = {
        {"1:02:03", 3723, "1:02:03"},
        {"00:42:00", 2520, "42:00"},
        {"42:10", 2530, "42:10"},
        {"90:00", 5400, "1:30:00"},
        {" 95 ", 95, "1:35"},
        {"3723.5", 3723, "1:02:03"},
        {"0", 0, "0:00"},
        {"1:60", -1, ""},
        {"1:2:3:4", -1, ""},
        {"-5", -1, ""},
        {"", -1, ""},
        {"12 min", -1, ""},
        {"99999999999", -1, ""},
    };
    for (const auto& c : cases) {
        const int seconds = ParseDurationText(QString::fromUtf8(c.text));
        EXPECT_EQ(seconds, c.seconds) << c.text;
        // Formats the parsed value, so a refused text also checks that -1 shows as nothing, while
        // 0 shows as 0:00.
        EXPECT_EQ(FormatDuration(seconds), QString::fromUtf8(c.shown)) << c.text;
    }
}
