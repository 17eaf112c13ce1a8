// SPDX-License-Identifier: MIT
#include "episodes/DownloadQueue.h"

#include "episodes/EpisodeFiles.h"
#include "episodes/PartialRecord.h"
#include "helpers/RangeServer.h"
#include "helpers/ScopedEnv.h"
#include "helpers/TempDevice.h"
#include "helpers/TestSession.h"
#include "helpers/WaitUntil.h"
#include "net/CConnectionManager.h"
#include "platform/FileSystem.h"
#include "platform/Registry.h"
#include "settings/CSettings.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QUrl>

#include <gtest/gtest.h>

#include <memory>

namespace {

using State = DownloadQueue::State;

// Runs the download queue against two local HTTP servers and checks its limits on parallel
// downloads, its restart from the stored list, and stopping, resuming and removing an entry. A
// callback on every change of the queue records how many entries ran at once, in total and per
// host, and the tests compare those peaks after waiting for the downloads. The partial file and
// its record carry a download across a stop or a restart. The servers' logged range headers then
// show that it went on instead of starting over.
constexpr std::int64_t kSize = 400 * 1000;

class QueueTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(session.Settings().Load());
        session.Connections().OnReachabilityChanged(Reachability::Online);
        // A second loopback address makes this a second host for the queue. The peaks are counted
        // by host name without the port, so two servers on one address would count as one.
        hostB.SetAddress("127.0.0.2");
        for (RangeServer* server : {&hostA, &hostB}) {
            // Each server fills its file with its own letter, so the content of a finished file
            // shows where it came from. The quoted text is the entity tag that a resumed request
            // sends back.
            server->SetFile(std::string(size_t(kSize), server == &hostA ? 'a' : 'b'), "\"q1\"");
            server->SetRate(2 * 1000 * 1000);
            ASSERT_TRUE(server->Start());
        }
    }

    static FeedItem Item(const RangeServer& server, int n)
    {
        return server.Episode(QStringLiteral("Episode %1").arg(n), QStringLiteral("/e%1.mp3").arg(n));
    }

    std::unique_ptr<DownloadQueue> NewQueue()
    {
        auto queue = std::make_unique<DownloadQueue>(session.Settings(), session.Connections());
        queue->SetRetryDelays({});
        // Every change is looked at: never two on one host, never more than the setting.
        queue->SetChangedCallback([this, q = queue.get()] {
            // Counts afresh from the whole list on each change. The callback holds the raw pointer
            // because the unique_ptr is moved out to the caller while the queue itself stays where
            // it is.
            QMap<QString, int> perHost;
            int running = 0;
            for (const DownloadQueue::Entry& e : q->Entries()) {
                if (e.state != State::Running)
                    continue;
                ++running;
                ++perHost[QUrl(e.item.enclosure.url).host()];
            }
            // The peaks belong to the fixture and only grow, so they cover every queue a test
            // creates, including the one after a restart.
            maxRunning = std::max(maxRunning, running);
            for (int n : perHost)
                maxPerHost = std::max(maxPerHost, n);
        });
        return queue;
    }

    static int Count(const DownloadQueue& queue, State state)
    {
        return int(std::count_if(queue.Entries().begin(), queue.Entries().end(),
            [state](const DownloadQueue::Entry& e) { return e.state == state; }));
    }

    // A file that can't be opened reads as empty, so a missing download fails the comparison of
    // contents.
    QByteArray Read(const QString& devicePath) const
    {
        QFile f(device.Host(devicePath));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QString Target(int n)
    {
        return session.Settings().GetDownloadRoot(QStringLiteral("Show\\Episode %1.mp3").arg(n));
    }

    // Comes first so that it is in effect before the session exists: requests to the two loopback
    // addresses must not go through a proxy set in the environment.
    ScopedEnv noProxy {"no_proxy", "127.0.0.1,127.0.0.2"};
    TempDevice device;
    TestSession session {device};
    RangeServer hostA;
    RangeServer hostB;
    int maxRunning = 0;
    int maxPerHost = 0;
};

} // namespace

TEST_F(QueueTest, FiveEpisodesOnTwoHostsAllFinishAcrossARestartOfTheProgram)
{
    // The second host is slower: when the first host's first episode is
    // done, the other's is under way, and stops there.
    hostB.SetRate(500 * 1000);
    {
        std::unique_ptr<DownloadQueue> queue = NewQueue();
        // Episodes 1 to 3 come from the first host, 4 and 5 from the second.
        for (int n = 1; n <= 5; ++n)
            EXPECT_GT(queue->Enqueue(QStringLiteral("Show"), Item(n <= 3 ? hostA : hostB, n)), 0);
        // Mid-queue: the first is done and the next ones are under way.
        ASSERT_TRUE(WaitUntil([&] {
            // Waits for one finished entry and another with some bytes but less than half of its
            // 400000. The queue is then destroyed in the middle of a transfer, with a partial to
            // resume.
            return Count(*queue, State::Done) >= 1
                && std::any_of(
                    queue->Entries().begin(), queue->Entries().end(), [](const DownloadQueue::Entry& e) {
                        return e.state == State::Running && e.received > 0 && e.received < kSize / 2;
                    });
        }));
        // One per host, although five entries were waiting.
        EXPECT_EQ(maxRunning, 2);
    } // the program ends: what runs stops and is stored as queued

    // This queue is created only to ask for the path of the stored list.
    const QJsonArray stored
        = QJsonDocument::fromJson(Read(DownloadQueue(session.Settings(), session.Connections()).StorePath()))
              .object()
              .value(QLatin1String("downloads"))
              .toArray();
    // Finished entries are not stored. At least one of the five was done, so at most four remain,
    // and the one caught under way makes at least one.
    EXPECT_GE(stored.size(), 1);
    EXPECT_LE(stored.size(), 4);
    for (const QJsonValue& row : stored)
        EXPECT_EQ(row.toObject().value(QLatin1String("state")).toString(), QStringLiteral("queued"));

    std::unique_ptr<DownloadQueue> queue = NewQueue();
    queue->Load();
    EXPECT_EQ(int(queue->Entries().size()), int(stored.size()));
    // Load brings the entries back and Pump then sets them going.
    queue->Pump();
    ASSERT_TRUE(WaitUntil([&] { return Count(*queue, State::Done) == int(stored.size()); }, 30000));
    // Comparing every byte also shows that a resumed file has no gap or repeat where the two parts
    // meet.
    for (int n = 1; n <= 5; ++n)
        EXPECT_EQ(Read(Target(n)), QByteArray(int(kSize), n <= 3 ? 'a' : 'b')) << n;
    EXPECT_EQ(maxPerHost, 1);
    EXPECT_LE(maxRunning, 2);
    // What stopped went on from its partial.
    bool resumed = false;
    // A request that continues a partial has a Range header, and its If-Range repeats the entity
    // tag so that the rest is sent only if the file is unchanged.
    for (RangeServer* server : {&hostA, &hostB})
        for (const auto& [range, ifRange] : server->RangeHeaders())
            resumed = resumed || (!range.empty() && ifRange == "\"q1\"");
    EXPECT_TRUE(resumed);
}

TEST_F(QueueTest, StopResumeAndRemoveOneEntry)
{
    std::unique_ptr<DownloadQueue> queue = NewQueue();
    hostA.SetRate(300 * 1000);
    const int id = queue->Enqueue(QStringLiteral("Show"), Item(hostA, 1));
    ASSERT_GT(id, 0);
    // The same episode again is refused with 0, while a real id is above 0.
    EXPECT_EQ(queue->Enqueue(QStringLiteral("Show"), Item(hostA, 1)), 0); // once is enough
    // Waiting for some bytes makes sure that there is a partial when Stop is called.
    ASSERT_TRUE(WaitUntil([&] { return queue->Find(id)->received > 50000; }));
    queue->Stop(id);
    // Stop is only a request here, so the state is waited for before the cause and the partial are
    // looked at.
    ASSERT_TRUE(WaitUntil([&] { return queue->Find(id)->state == State::Stopped; }));
    EXPECT_TRUE(queue->Find(id)->cause.startsWith(QStringLiteral("Download stopped.")));
    const QString partial
        = EpisodeDownload::PartialPathFor(session.Settings(), QStringLiteral("Show"), Item(hostA, 1));
    EXPECT_TRUE(PartialRecord::Load(partial));

    hostA.SetRate(0);
    queue->Resume(id);
    ASSERT_TRUE(WaitUntil([&] { return queue->Find(id)->state == State::Done; }));
    // The last request carried the entity tag, so the download went on from the partial.
    EXPECT_EQ(hostA.RangeHeaders().back().second, "\"q1\"");
    EXPECT_EQ(Read(Target(1)), QByteArray(int(kSize), 'a'));

    // A stopped entry taken off the list leaves nothing behind.
    hostA.SetRate(300 * 1000);
    const int second = queue->Enqueue(QStringLiteral("Show"), Item(hostA, 2));
    ASSERT_TRUE(WaitUntil([&] { return queue->Find(second)->received > 50000; }));
    // No Stop comes before this. The entry, its partial and the partial's record are all expected
    // to be gone as soon as Remove returns.
    queue->Remove(second);
    EXPECT_EQ(queue->Find(second), nullptr);
    const QString secondPartial
        = EpisodeDownload::PartialPathFor(session.Settings(), QStringLiteral("Show"), Item(hostA, 2));
    EXPECT_FALSE(platform::FileSystem::Exists(secondPartial));
    EXPECT_FALSE(platform::FileSystem::Exists(PartialRecord::PathOf(secondPartial)));
}

TEST_F(QueueTest, ParallelDownloadsOfOneRunsThemOneAfterAnother)
{
    // Set before the queue is created. The two episodes are on different hosts, so the limit per
    // host would let both run and only this setting keeps them apart.
    session.Registry().SetDword(platform::Hive::CurrentUser,
        QStringLiteral("Software\\norvale\\TobrinPlayer\\Settings"), QStringLiteral("ParallelDownloads"), 1);
    std::unique_ptr<DownloadQueue> queue = NewQueue();
    queue->Enqueue(QStringLiteral("Show"), Item(hostA, 1));
    queue->Enqueue(QStringLiteral("Show"), Item(hostB, 2));
    ASSERT_TRUE(WaitUntil([&] { return Count(*queue, State::Done) == 2; }));
    EXPECT_EQ(maxRunning, 1);
}
