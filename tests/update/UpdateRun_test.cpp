// SPDX-License-Identifier: MIT
#include "helpers/LoopbackServer.h"
#include "helpers/TempDevice.h"
#include "platform/FileSystem.h"
#include "platform/Messages.h"
#include "platform/Strings.h"
#include "settings/CSettings.h"
#include "subscriptions/ChannelFileName.h"
#include "subscriptions/Channel.h"
#include "subscriptions/ChannelEntry.h"
#include "update/UpdateRun.h"
#include "util/TextUtil.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <gtest/gtest.h>

using platform::FileSystem;

namespace {

QByteArray Rss(const QString& title, int items)
{
    QByteArray body
        = "<?xml version=\"1.0\"?><rss version=\"2.0\"><channel><title>" + title.toUtf8() + "</title>";
    for (int i = 0; i < items; ++i)
        body += "<item><title>Episode " + QByteArray::number(i) + "</title></item>";
    return body + "</channel></rss>";
}

QString Closing(int id, int updated, int total)
{
    return FormatText(platform::Strings::Get(id), {QString::number(updated), QString::number(total)});
}

/// A run with its owner window, which hands every message to the run's route
/// as the screen and the command do.
class RunHarness {
public:
    RunHarness()
        : window([this](std::uint32_t m, platform::WPARAM, platform::LPARAM) {
            const UpdateRun::Routed routed = run.Route(m);
            if (routed == UpdateRun::Routed::Block)
                ++progressMessages;
            else if (routed == UpdateRun::Routed::Finished)
                finished = true;
            return platform::LRESULT(0);
        })
    {
        run.SetOwnerWindow(window.Handle());
    }

    bool RunToEnd(const std::function<void()>& whileRunning = {})
    {
        if (!run.StartWorker())
            return false;
        QDeadlineTimer deadline(20000);
        while (!finished && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            if (whileRunning)
                whileRunning();
        }
        run.Wait();
        return finished;
    }

    UpdateRun run;
    platform::MessageWindow window;
    bool finished = false;
    int progressMessages = 0;
};

class UpdateRunTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(CSettings::CreateAndLoad());
        server.Http().Get("/ok1", [](const httplib::Request&, httplib::Response& r) {
            r.set_content(Rss(QStringLiteral("First"), 3).toStdString(), "application/rss+xml");
        });
        server.Http().Get("/ok2", [](const httplib::Request&, httplib::Response& r) {
            r.set_content(Rss(QStringLiteral("Second"), 1).toStdString(), "application/rss+xml");
        });
        server.Http().Get("/big", [](const httplib::Request&, httplib::Response& r) {
            r.set_content(Rss(QStringLiteral("Big"), 400).toStdString(), "application/rss+xml");
        });
        server.Http().Get("/missing", [](const httplib::Request&, httplib::Response& r) { r.status = 404; });
        server.Http().Get("/html", [](const httplib::Request&, httplib::Response& r) {
            r.set_content("<html><head><title>Not a feed</title></head><body>x</body></html>", "text/html");
        });
        server.Http().Get("/stall", [this](const httplib::Request&, httplib::Response& r) {
            ++stalled;
            server.Stall(10000);
            r.set_content(Rss(QStringLiteral("Late"), 1).toStdString(), "application/rss+xml");
        });
        ASSERT_TRUE(server.Start());
    }
    void TearDown() override { CSettings::SaveAndDestroy(); }

    Channel* AddChannel(const QString& title, const QString& path, const QString& flags = QString())
    {
        auto entry = std::make_unique<ChannelEntry>();
        entry->title = title;
        entry->text = title;
        entry->xmlUrl = server.Url(path);
        entry->kind = EntryKindChannel;
        entry->flags = flags;
        records.push_back(Channel::ForNewEntry(std::move(entry)));
        list.push_back(records.back().get());
        return records.back().get();
    }

    bool TempFileLeft() const
    {
        return FileSystem::Exists(TempFeedCachePath());
    }

    TempDevice device;
    LoopbackServer server;
    std::atomic<int> stalled {0};
    std::vector<std::unique_ptr<Channel>> records;
    std::vector<Channel*> list;
};

} // namespace

TEST_F(UpdateRunTest, EmptyListEndsAtOnceWithZeroOfZero)
{
    RunHarness h;
    h.run.SetChannels(&list);
    ASSERT_TRUE(h.RunToEnd());
    EXPECT_EQ(h.run.Position(), UpdateRun::kProgressRange);
    EXPECT_EQ(h.run.ClosingText(), Closing(21071, 0, 0));
    EXPECT_EQ(server.Hits(), 0);
}

TEST_F(UpdateRunTest, OneFailingChannelReadsStoppedAndKeepsItsOldFeed)
{
    Channel* c = AddChannel(QStringLiteral("Gone"), QStringLiteral("/missing"), QStringLiteral("invalid;"));
    device.WriteFile(CSettings::GetFeedCachePath(c->fileName), Rss(QStringLiteral("Gone"), 2));
    RunHarness h;
    h.run.SetChannels(&list);
    ASSERT_TRUE(h.RunToEnd());
    EXPECT_EQ(h.run.ClosingText(), Closing(21072, 0, 1));
    EXPECT_EQ(h.run.Failed(), 1);
    EXPECT_EQ(FileSystem::ReadAll(CSettings::GetFeedCachePath(c->fileName)).value(),
        Rss(QStringLiteral("Gone"), 2));
    EXPECT_EQ(c->entry->flags, QStringLiteral("invalid;")); // validity unchanged by a failure
    EXPECT_FALSE(TempFileLeft());
}

TEST_F(UpdateRunTest, AllChannelsWithFailuresReadUpdatedAndReplaceCachedFiles)
{
    Channel* first = AddChannel(
        QStringLiteral("First: the show"), QStringLiteral("/ok1"), QStringLiteral("sync;invalid;"));
    AddChannel(QStringLiteral("Missing"), QStringLiteral("/missing"));
    Channel* second = AddChannel(QStringLiteral("Second"), QStringLiteral("/ok2"));
    AddChannel(QStringLiteral("Html"), QStringLiteral("/html"));
    Channel* big = AddChannel(QStringLiteral("Big"), QStringLiteral("/big"));
    const QString firstCache = CSettings::GetFeedCachePath(first->fileName);
    EXPECT_EQ(first->fileName, QStringLiteral("First_ the show"));
    device.WriteFile(firstCache, "old document");

    RunHarness h;
    h.run.SetChannels(&list);
    h.run.SetAllChannels(true);
    ASSERT_TRUE(h.RunToEnd());
    EXPECT_EQ(h.run.ClosingText(), Closing(21071, 3, 5));
    EXPECT_EQ(h.run.Updated(), 3);
    EXPECT_EQ(h.run.Failed(), 2);
    EXPECT_FALSE(h.run.IsDisconnected());
    EXPECT_GT(h.progressMessages, 0);
    EXPECT_EQ(h.run.Position(), UpdateRun::kProgressRange);

    EXPECT_EQ(
        FileSystem::ReadAll(firstCache).value(), Rss(QStringLiteral("First"), 3)); // as the server sent it
    ASSERT_TRUE(first->feed);
    EXPECT_EQ(first->feed->items.size(), 3u);
    EXPECT_EQ(first->entry->flags, QStringLiteral("sync;")); // the invalid marker goes
    EXPECT_EQ(second->feed->title, QStringLiteral("Second"));
    EXPECT_EQ(big->feed->items.size(), 400u);
    EXPECT_FALSE(FileSystem::Exists(CSettings::GetFeedCachePath(QStringLiteral("Missing"))));
    EXPECT_FALSE(FileSystem::Exists(CSettings::GetFeedCachePath(QStringLiteral("Html"))));
    EXPECT_FALSE(TempFileLeft());
}

TEST_F(UpdateRunTest, ACacheThatCannotBeReplacedCountsAsFailedAndKeepsTheOldFeed)
{
    Channel* c = AddChannel(QStringLiteral("Blocked"), QStringLiteral("/ok1"), QStringLiteral("invalid;"));
    // A folder in the way of the cached file: the rename onto it fails.
    device.MakeFolder(CSettings::GetFeedCachePath(c->fileName));
    RunHarness h;
    h.run.SetChannels(&list);
    ASSERT_TRUE(h.RunToEnd());
    EXPECT_EQ(h.run.ClosingText(), Closing(21072, 0, 1));
    EXPECT_EQ(h.run.Failed(), 1);
    EXPECT_FALSE(c->feed) << "the disk holds no new feed, so neither does the channel";
    EXPECT_EQ(c->entry->flags, QStringLiteral("invalid;"));
    EXPECT_FALSE(TempFileLeft());
}

TEST_F(UpdateRunTest, CancelDuringTheThirdOfFiveChannels)
{
    AddChannel(QStringLiteral("A"), QStringLiteral("/ok1"));
    AddChannel(QStringLiteral("B"), QStringLiteral("/ok2"));
    AddChannel(QStringLiteral("C"), QStringLiteral("/stall"));
    AddChannel(QStringLiteral("D"), QStringLiteral("/ok1"));
    AddChannel(QStringLiteral("E"), QStringLiteral("/ok2"));
    RunHarness h;
    h.run.SetChannels(&list);
    h.run.SetAllChannels(true);
    ASSERT_TRUE(h.RunToEnd([&] {
        if (stalled > 0)
            h.run.Stop();
    }));
    EXPECT_EQ(h.run.ClosingText(), Closing(21072, 2, 5));
    EXPECT_EQ(h.run.Failed(), 1); // the channels not reached count neither way
    EXPECT_FALSE(records[2]->feed);
    EXPECT_FALSE(records[3]->feed);
    EXPECT_FALSE(TempFileLeft());
}

TEST_F(UpdateRunTest, NetworkLostInTheMiddleStopsWithTheUpdatedText)
{
    AddChannel(QStringLiteral("A"), QStringLiteral("/ok1"));
    AddChannel(QStringLiteral("B"), QStringLiteral("/stall"));
    AddChannel(QStringLiteral("C"), QStringLiteral("/ok2"));
    RunHarness h;
    h.run.SetChannels(&list);
    // Before any transfer runs there is nothing to stop.
    EXPECT_EQ(h.run.Route(platform::WM_NETWORK_LOST), UpdateRun::Routed::Nothing);
    bool lost = false;
    ASSERT_TRUE(h.RunToEnd([&] {
        if (stalled > 0 && !lost)
            lost = h.run.Route(platform::WM_NETWORK_LOST) == UpdateRun::Routed::Stopping;
    }));
    EXPECT_TRUE(lost);
    EXPECT_TRUE(h.run.IsDisconnected());
    EXPECT_EQ(h.run.ClosingText(), Closing(21071, 1, 3)); // the screen then shows 21119
    EXPECT_FALSE(records[2]->feed);
    // Nothing runs any more, and messages of others stay theirs.
    EXPECT_EQ(h.run.Route(platform::WM_NETWORK_LOST), UpdateRun::Routed::Nothing);
    EXPECT_EQ(h.run.Route(platform::WM_DOWNLOAD_DONE), UpdateRun::Routed::NotOurs);
}
