// SPDX-License-Identifier: MIT
// The episode list reads its channel's feed from the cache, and an update it
// runs hands it the new feed or, after a 304, leaves its own alone: what the
// rows and Properties show is what a fresh parse of the cached file gives.
#include "screens/episodes/CEpisodeListDlg.h"

#include "episodes/EpisodeFiles.h"
#include "feeds/Feed.h"
#include "feeds/FeedParser.h"
#include "helpers/LoopbackServer.h"
#include "helpers/OverwriteKeepingStamp.h"
#include "helpers/TempDevice.h"
#include "helpers/TestSession.h"
#include "helpers/WaitUntil.h"
#include "net/CConnectionManager.h"
#include "screens/frame/ProgramScreens.h"
#include "screens/shared/ChannelSelection.h"
#include "screens/shared/PropertiesScreen.h"
#include "screens/update/CUpdateFeedDlg.h"
#include "settings/CSettings.h"
#include "subscriptions/SubscriptionStore.h"
#include "ui/ListViewControl.h"
#include "ui/ScreenProbe.h"
#include "util/TextUtil.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <atomic>

using namespace ui;

namespace {

std::string Rss(int version)
{
    std::string body = "<?xml version=\"1.0\"?><rss version=\"2.0\"><channel><title>Show</title>";
    for (int i = 0; i < 4; ++i) {
        const std::string n = std::to_string(i) + " v" + std::to_string(version);
        body += "<item><title>Episode " + n + "</title><link>http://127.0.0.1/e/" + n + "</link><author>Ann "
            + n + "</author><description><![CDATA[<p>Notes <b>" + n + "</b></p>]]></description>"
            + "<enclosure url=\"http://127.0.0.1/m/" + std::to_string(i) + ".mp3\" length=\""
            + std::to_string(2000000 + i) + "\" type=\"audio/mpeg\"/></item>";
    }
    return body + "</channel></rss>";
}

class EpisodeListFeedReadingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(session.Settings().Load());
        ASSERT_TRUE(model.LoadTree(QString()));
        session.Connections().OnReachabilityChanged(Reachability::Online);
        server.Http().Get("/show", [this](const httplib::Request& q, httplib::Response& r) {
            const std::string etag = "\"v" + std::to_string(version.load()) + "\"";
            r.set_header("ETag", etag);
            if (q.get_header_value("If-None-Match") == etag) {
                r.status = 304;
                return;
            }
            r.set_content(Rss(version), "application/rss+xml");
        });
        ASSERT_TRUE(server.Start());
        show = session.AddChannel(QStringLiteral("Show"), server.Url(QStringLiteral("/show")));
        current.Set(show);
    }

    /// The rows, then Properties of the second row, as a fresh parse of the
    /// cached file makes them.
    QStringList Expected() const
    {
        std::unique_ptr<Feed> feed = ParseFeedFile(show->CachePath(), nullptr, show->entry->xmlUrl);
        QStringList lines;
        if (!feed || feed->items.size() < 2)
            return lines;
        for (const auto& item : feed->items)
            lines << EpisodeRowText(*item);
        const FeedItem& item = *feed->items[1];
        return lines << QStringList {QStringLiteral("Title"), item.title, QStringLiteral("Link"), item.link,
                   QStringLiteral("Author"), item.author, QStringLiteral("Description"),
                   Summarize(item.description, 300)};
    }

    /// What the screen shows: its rows, then Properties of the second row.
    QStringList Shown(CEpisodeListDlg& s)
    {
        QStringList lines;
        // The feed's fields, not the episode states: a new episode's mark goes.
        for (int i = 0; i < s.List()->RowCount(); ++i)
            lines << s.List()->RowText(i).remove(QRegularExpression(QStringLiteral("^\u25CF ")));
        s.List()->SelectRow(1);
        properties.clear();
        s.Dispatch(platform::WM_COMMAND, ID_PROPERTIES, 0);
        return lines << properties;
    }

    TempDevice temp;
    TestSession session {temp};
    SubscriptionStore& model = session.Subscriptions();
    ChannelSelection current {session.Subscriptions()};
    ProgramScreens screens {session};
    ShownDevice device;
    LoopbackServer server;
    std::atomic<int> version {1};
    Channel* show = nullptr;
    QStringList properties;
};

} // namespace

TEST_F(EpisodeListFeedReadingTest, RowsAndPropertiesMatchTheCacheThroughUpdatesAnd304s)
{
    // The window's update of every channel: no screen shows this one, so its
    // feed is not kept.
    {
        std::unique_ptr<CUpdateFeedDlg> all = CUpdateFeedDlg::ForAllChannels(session);
        ScopedStartHook hook([&](ScreenFrame& s) {
            WaitUntil([&] { return all->Update().IsFinished(); });
            s.EndScreen(ID_DONE);
        });
        all->Run(&device);
        ASSERT_EQ(all->Update().Changed(), 1);
    }
    EXPECT_FALSE(show->feed);

    int step = 0;
    QStringList opened;
    QStringList changed;
    QStringList expectedChanged;
    QStringList unchanged;
    CEpisodeListDlg screen(session, current, screens);
    ScopedStartHook hook([&](ScreenFrame& s) {
        if (auto* shown = dynamic_cast<PropertiesScreen*>(&s)) {
            properties = shown->Texts();
            s.EndScreen(ID_DONE);
            return;
        }
        if (auto* update = dynamic_cast<CUpdateFeedDlg*>(&s)) {
            WaitUntil([&] { return update->Update().IsFinished(); });
            EXPECT_EQ(update->Update().Updated(), 1) << update->Update().FailureLine().toStdString();
            s.EndScreen(ID_DONE);
            return;
        }
        if (&s != &screen || step++ > 0)
            return;
        opened = Shown(screen);
        // The episode list's Update: the channel it shows gets the new feed.
        version = 2;
        screen.Dispatch(platform::WM_COMMAND, ID_UPDATE, 0);
        changed = Shown(screen);
        expectedChanged = Expected();
        // Nothing new: a 304 leaves the feed on screen as it was, unread.
        const Feed* feed = show->feed.get();
        ASSERT_TRUE(OverwriteKeepingStamp(temp.Host(show->CachePath())));
        screen.Dispatch(platform::WM_COMMAND, ID_UPDATE, 0);
        EXPECT_EQ(show->feed.get(), feed);
        unchanged = Shown(screen);
        s.EndScreen(-2);
    });
    const QStringList first = Expected();
    screen.Run(&device);
    ASSERT_EQ(first.size(), 12);
    EXPECT_EQ(opened, first);
    EXPECT_TRUE(changed[0].startsWith(QStringLiteral("Episode 0 v2"))) << changed[0].toStdString();
    EXPECT_EQ(changed, expectedChanged);
    EXPECT_EQ(unchanged, expectedChanged);
}
