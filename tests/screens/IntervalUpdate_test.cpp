// SPDX-License-Identifier: MIT
// The window's update every UpdateIntervalMinutes, through the real frame and
// its quiet update screen, against a feed on loopback that grows; the new
// episode is then fetched by the download queue.
#include "AppFixture.h"
#include "helpers/LoopbackServer.h"
#include "helpers/ScopedEnv.h"
#include "helpers/WaitUntil.h"

#include "episodes/DownloadQueue.h"
#include "episodes/EpisodeStateStore.h"
#include "net/CConnectionManager.h"
#include "platform/FileSystem.h"
#include "screens/frame/CMainFrame.h"
#include "settings/CSettings.h"
#include "subscriptions/Channel.h"
#include "subscriptions/ChannelEntry.h"
#include "subscriptions/SubscriptionStore.h"

#include <QDateTime>

#include <atomic>

namespace {

const QString kSettingsKey = QStringLiteral("Software\\norvale\\TobrinPlayer\\Settings");

class IntervalUpdateTest : public AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        server.Http().Get("/show", [this](const httplib::Request&, httplib::Response& r) {
            ++feedHits;
            std::string body = "<?xml version=\"1.0\"?><rss version=\"2.0\"><channel><title>Show</title>";
            for (int i = 0; i < episodes.load(); ++i)
                body += "<item><title>Episode " + std::to_string(i) + "</title><guid>e" + std::to_string(i)
                    + "</guid><enclosure url=\"" + server.Url(QStringLiteral("/e.mp3")).toStdString()
                    + "?n=" + std::to_string(i) + "\" type=\"audio/mpeg\" length=\"4\"/></item>";
            r.set_content(body + "</channel></rss>", "application/rss+xml");
        });
        server.Http().Get("/e.mp3",
            [](const httplib::Request&, httplib::Response& r) { r.set_content("ID3x", "audio/mpeg"); });
        ASSERT_TRUE(server.Start());
        ASSERT_TRUE(session.Settings().Load());
        session.Settings().Save();
        device.WriteFile(session.Settings().GetSubscriptionFilePath(),
            "<?xml version=\"1.0\"?><opml version=\"1.0\"><head/><body/></opml>");
        ASSERT_TRUE(session.Subscriptions().LoadTree(QString()));
        ASSERT_TRUE(session.AddChannel(QStringLiteral("Show"), server.Url(QStringLiteral("/show"))));
        ASSERT_TRUE(session.Subscriptions().SaveTree());
    }
    void SetDword(const QString& name, std::uint32_t value)
    {
        session.Registry().SetDword(platform::Hive::CurrentUser, kSettingsKey, name, value);
    }

    LoopbackServer server;
    std::atomic<int> episodes {1};
    std::atomic<int> feedHits {0};
    /// The channel's record as the store holds it now: the main view loads
    /// the subscription file again when it starts, making new records.
    Channel* Show()
    {
        const auto& channels = session.Subscriptions().Channels();
        return channels.empty() ? nullptr : channels.front().get();
    }
    QDateTime now = QDateTime(QDate(2026, 12, 26), QTime(9, 0), Qt::UTC);
};

} // namespace

TEST_F(IntervalUpdateTest, UpdatesAfterEachIntervalAndQueuesWhatIsNew)
{
    ScopedEnv noProxy("no_proxy", "127.0.0.1");
    auto frame = std::make_unique<CMainFrame>(session);
    ASSERT_TRUE(frame->Create());
    session.Connections().OnReachabilityChanged(Reachability::Online);
    frame->show();
    frame->SetUpdateClock([this] { return now; });

    // Off by default: no update however long the window runs.
    now = now.addDays(1);
    EXPECT_FALSE(frame->TickIntervalUpdate());
    SetDword(QStringLiteral("UpdateIntervalMinutes"), 30);
    SetDword(QStringLiteral("AutoDownloadNew"), 1);
    frame->SetUpdateClock([this] { return now; });
    now = now.addSecs(29 * 60);
    EXPECT_FALSE(frame->TickIntervalUpdate());
    EXPECT_EQ(feedHits.load(), 0);

    now = now.addSecs(60);
    ASSERT_TRUE(frame->TickIntervalUpdate());
    EXPECT_EQ(feedHits.load(), 1);
    ASSERT_TRUE(Show());
    ASSERT_TRUE(platform::FileSystem::Exists(Show()->CachePath()));
    // Never listed: its one episode is new, but a back catalogue is not fetched.
    EXPECT_TRUE(session.Downloads().Entries().empty());

    // Listed once; then the feed grows and the next interval fetches the new one.
    Channel* show = Show();
    ASSERT_TRUE(SubscriptionStore::LoadFeed(show));
    ASSERT_TRUE(session.EpisodeStates().MarkSeen(
        EpisodeStateStore::ChannelKey(*show), *show->feed, [](const QString&) { return false; }));
    episodes = 2;
    now = now.addSecs(10 * 60);
    EXPECT_FALSE(frame->TickIntervalUpdate()); // the interval counts from the last update
    now = now.addSecs(20 * 60);
    ASSERT_TRUE(frame->TickIntervalUpdate());
    EXPECT_EQ(feedHits.load(), 2);
    ASSERT_EQ(session.Downloads().Entries().size(), 1u);
    EXPECT_EQ(session.Downloads().Entries()[0].item.title, QStringLiteral("Episode 1"));
    EXPECT_TRUE(WaitUntil(
        [&] { return session.Downloads().Entries()[0].state == DownloadQueue::State::Done; }, 10000));
    EXPECT_EQ(CloseAndRun(*frame), 0);
}
