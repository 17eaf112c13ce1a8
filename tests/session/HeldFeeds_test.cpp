// SPDX-License-Identifier: MIT
#include "session/HeldFeeds.h"

#include "feeds/Feed.h"
#include "feeds/FeedParser.h"
#include "helpers/LoopbackServer.h"
#include "helpers/OverwriteKeepingStamp.h"
#include "helpers/TempDevice.h"
#include "helpers/TestSession.h"
#include "helpers/WaitUntil.h"
#include "settings/CSettings.h"
#include "subscriptions/SubscriptionStore.h"
#include "update/UpdateRun.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

/// A feed whose items carry every field the episode list and Properties
/// read, show notes with markup among them.
QByteArray Rss(const QString& title, int version)
{
    QByteArray body = "<?xml version=\"1.0\"?><rss version=\"2.0\"><channel><title>" + title.toUtf8() + " v"
        + QByteArray::number(version) + "</title><link>http://127.0.0.1/home</link>"
        + "<description>About the show</description>";
    for (int i = 0; i < 3; ++i) {
        const QByteArray n = QByteArray::number(i);
        body += "<item><title>Episode " + n + " v" + QByteArray::number(version)
            + "</title><link>http://127.0.0.1/e/" + n + "</link><author>Ann " + n
            + "</author><description><![CDATA[<p>Notes <b>" + n + "</b> &amp; more</p>]]></description>"
            + "<pubDate>Mon, 0" + QByteArray::number(i + 1) + " Jul 2024 10:00:00 GMT</pubDate>"
            + "<enclosure url=\"http://127.0.0.1/m/" + n + ".mp3\" length=\"" + QByteArray::number(1000 + i)
            + "\" type=\"audio/mpeg\"/></item>";
    }
    return body + "</channel></rss>";
}

/// What the screens read of a feed, one line per item after the feed's own.
QStringList Fields(const Feed* feed)
{
    if (!feed)
        return {QStringLiteral("(no feed)")};
    QStringList lines {feed->title + u'|' + feed->link + u'|' + feed->description};
    for (const auto& item : feed->items) {
        lines << QStringList {item->title, item->link, item->author, item->description,
            QString::number(item->date.days, 'f', 6), QString::number(int(item->date.status)),
            item->enclosure.url, item->enclosure.type, QString::number(item->enclosure.length)}
                     .join(u'|');
    }
    return lines;
}

class HeldFeedsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(session.Settings().Load());
        ASSERT_TRUE(model.LoadTree(QString()));
    }

    Channel* Add(const QString& title, const QString& url = {}) { return session.AddChannel(title, url); }

    /// A channel whose feed was cached by an earlier run.
    Channel* Cached(const QString& title) { return session.AddChannel(title, {}, Rss(title, 1)); }

    /// The cached file as a fresh parse reads it: what the screens saw when
    /// every feed stayed in memory.
    QStringList Parsed(const Channel* c) const { return Fields(ParseFeedFile(c->CachePath()).get()); }

    TempDevice device;
    TestSession session {device};
    SubscriptionStore& model = session.Subscriptions();
};

} // namespace

TEST_F(HeldFeedsTest, AFeedIsReadWhenHeldAndOnlyTheLastChannelsHeldKeepTheirs)
{
    Channel* a = Cached(QStringLiteral("A"));
    Channel* b = Cached(QStringLiteral("B"));
    Channel* c = Cached(QStringLiteral("C"));
    Channel* uncached = Add(QStringLiteral("Uncached"));
    HeldFeeds& feeds = session.Feeds();

    EXPECT_FALSE(a->feed) << "nothing is read before a screen asks";
    EXPECT_EQ(Fields(feeds.Hold(a)), Parsed(a));
    EXPECT_EQ(feeds.Hold(a), a->feed.get()) << "held: not read again";
    const std::uint64_t first = a->feedGeneration;
    EXPECT_EQ(Fields(feeds.Hold(b)), Parsed(b));
    EXPECT_TRUE(a->feed) << "the channel shown before stays";

    // A feed given by anything else (a new subscription's first one) goes too.
    c->feed = ParseFeedFile(c->CachePath());
    EXPECT_EQ(feeds.Hold(uncached), nullptr);
    EXPECT_FALSE(a->feed);
    EXPECT_FALSE(c->feed);
    EXPECT_TRUE(b->feed);

    // Read again, it is the same, and rows taken from the old one are stale.
    EXPECT_EQ(Fields(feeds.Hold(a)), Parsed(a));
    EXPECT_GT(a->feedGeneration, first);
    EXPECT_FALSE(b->feed);
}

TEST_F(HeldFeedsTest, AChannelThatLeftTheListIsNeverTouched)
{
    Channel* a = Cached(QStringLiteral("A"));
    Channel* b = Cached(QStringLiteral("B"));
    Channel* c = Cached(QStringLiteral("C"));
    HeldFeeds& feeds = session.Feeds();
    feeds.Hold(a);
    ASSERT_TRUE(model.DeleteChannel(a));
    // Its id is still among the last held; the records that remain are found by theirs.
    feeds.Hold(b);
    feeds.Hold(c);
    EXPECT_TRUE(b->feed);
    EXPECT_TRUE(c->feed);
}

namespace {

/// The window's update over loopback: every feed has an ETag and is answered
/// 304 when asked with it.
class WindowUpdateTest : public HeldFeedsTest {
protected:
    void SetUp() override
    {
        HeldFeedsTest::SetUp();
        server.Http().Get(R"(/(\w+))", [this](const httplib::Request& q, httplib::Response& r) {
            const QString title = QString::fromStdString(q.matches[1]);
            const int version = (title == QLatin1String("Held") ? heldVersion : coldVersion).load();
            const std::string etag = "\"" + title.toStdString() + std::to_string(version) + "\"";
            r.set_header("ETag", etag);
            if (q.get_header_value("If-None-Match") == etag) {
                r.status = 304;
                return;
            }
            r.set_content(Rss(title, version).toStdString(), "application/rss+xml");
        });
        ASSERT_TRUE(server.Start());
        held = Add(QStringLiteral("Held"), server.Url(QStringLiteral("/Held")));
        cold = Add(QStringLiteral("Cold"), server.Url(QStringLiteral("/Cold")));
    }

    /// One update of both channels as the update screen runs it.
    void Update()
    {
        UpdateRun run(session.Settings(), session.Connections());
        bool finished = false;
        JobCallbacks<UpdateRun> listener([&](UpdateRun&) { finished = true; });
        run.SetListener(&listener);
        std::vector<Channel*> channels {held, cold};
        UpdateRun::Request request;
        request.channels = &channels;
        request.startDelayMs = 0;
        ASSERT_TRUE(run.StartWorker(request));
        ASSERT_TRUE(WaitUntil([&] { return finished; }));
        EXPECT_EQ(run.Updated(), 2) << run.FailureLine().toStdString();
        changed = run.Changed();
        unchanged = run.Unchanged();
    }

    /// A damaged cache its validators still trust: only a parse would tell.
    void Damage(const Channel* c)
    {
        ASSERT_TRUE(OverwriteKeepingStamp(device.Host(c->CachePath())));
        ASSERT_EQ(ParseFeedFile(c->CachePath()), nullptr);
    }

    LoopbackServer server;
    std::atomic<int> heldVersion {1};
    std::atomic<int> coldVersion {1};
    Channel* held = nullptr;
    Channel* cold = nullptr;
    int changed = 0;
    int unchanged = 0;
};

} // namespace

TEST_F(WindowUpdateTest, OnlyAHeldFeedIsReplacedAndA304ReadsNothing)
{
    Update();
    EXPECT_EQ(changed, 2);
    EXPECT_FALSE(held->feed) << "no screen shows either: neither keeps a parsed feed";
    EXPECT_FALSE(cold->feed);
    EXPECT_EQ(Fields(session.Feeds().Hold(held)), Fields(ParseFeedFile(held->CachePath()).get()));
    EXPECT_EQ(held->feed->title, QStringLiteral("Held v1"));

    // Both change: the held feed is replaced at once, the other only cached.
    heldVersion = 2;
    coldVersion = 2;
    const std::uint64_t before = held->feedGeneration;
    Update();
    EXPECT_EQ(changed, 2);
    ASSERT_TRUE(held->feed);
    EXPECT_GT(held->feedGeneration, before);
    EXPECT_EQ(Fields(held->feed.get()), Parsed(held));
    EXPECT_EQ(held->feed->items[0]->title, QStringLiteral("Episode 0 v2"));
    EXPECT_FALSE(cold->feed);
    const QStringList coldCached = Parsed(cold);
    EXPECT_EQ(coldCached[1].section(u'|', 0, 0), QStringLiteral("Episode 0 v2"));

    // Nothing changes: 304s. Neither cache is parsed (both would fail now),
    // and the held feed is the same one.
    const Feed* shown = held->feed.get();
    const std::uint64_t generation = held->feedGeneration;
    Damage(held);
    Damage(cold);
    Update();
    EXPECT_EQ(unchanged, 2);
    EXPECT_EQ(held->feed.get(), shown);
    EXPECT_EQ(held->feedGeneration, generation);
    EXPECT_FALSE(cold->feed);
}
