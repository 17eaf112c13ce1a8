// SPDX-License-Identifier: MIT
#include "helpers/LoopbackServer.h"
#include "helpers/NginxTlsServer.h"
#include "helpers/ScopedEnv.h"
#include "helpers/TempDevice.h"
#include "helpers/TestSession.h"
#include "helpers/WaitUntil.h"
#include "platform/FileSystem.h"
#include "platform/Registry.h"
#include "platform/StringIds.h"
#include "platform/Strings.h"
#include "settings/CSettings.h"
#include "subscriptions/Channel.h"
#include "subscriptions/ChannelEntry.h"
#include "subscriptions/ChannelFileName.h"
#include "subscriptions/SubscriptionStore.h"
#include "update/UpdateRun.h"
#include "util/TextUtil.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QSet>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <optional>

using platform::FileSystem;

namespace {

// Drives UpdateRun against local HTTP servers and checks its counts, closing text, cached files
// and the requests the servers saw. A test builds channels, gives a RunHarness the list of plain
// pointers and calls RunToEnd, which starts the worker and processes Qt events on the test thread
// until the run reports its end. Server handlers run on other threads, so the counters they share
// with a test are atomics. Runs within one test share the device, so the files and validators left
// by one decide what the next one asks for. Feeds are mostly inspected by loading them back from
// the cache.
QByteArray Rss(const QString& title, int items)
{
    // The bytes depend on nothing but the title and the count, so a test can call Rss again with
    // the same arguments and compare a cached file byte for byte.
    QByteArray body
        = "<?xml version=\"1.0\"?><rss version=\"2.0\"><channel><title>" + title.toUtf8() + "</title>";
    for (int i = 0; i < items; ++i)
        body += "<item><title>Episode " + QByteArray::number(i) + "</title></item>";
    return body + "</channel></rss>";
}

// Builds the expected text from the program's own string table, so tests pin the message id and
// the two numbers, not the wording. Closing(21071, 3, 5) is what a run with three of five channels
// updated must show.
QString Closing(int id, int updated, int total)
{
    return FormatText(platform::Strings::Get(id), {QString::number(updated), QString::number(total)});
}

/// A run with a listener that hears its reports as the screen and the
/// command do.
class RunHarness {
public:
    // Both callbacks capture this, and the run is given the listener's address, so a harness must
    // stay where it was built. Tests keep it as a local or behind a unique_ptr and never move it.
    RunHarness(CSettings& settings, CConnectionManager& connections)
        : run(settings, connections)
        , listener([this](UpdateRun&) { finished = true; },
              [this](UpdateRun&, const JobProgress&) { ++progressMessages; })
    {
        run.SetListener(&listener);
    }

    // Returns false when the worker does not start or when no finish report comes in time. The
    // hook runs on the test thread after each round of events, which lets a test stop the run or
    // sample its status midway.
    bool RunToEnd(const std::function<void()>& whileRunning = {})
    {
        if (!run.StartWorker(request))
            return false;
        QDeadlineTimer deadline(20000);
        while (!finished && !deadline.hasExpired()) {
            // Reports queued for this thread are delivered in here, so without this call finished
            // could stay false after the worker is done. The 5 ms cap keeps a steady flow of
            // events from starving the hook.
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            if (whileRunning)
                whileRunning();
        }
        // Reached on the timeout path too, so the worker is waited for before a caller reads the
        // run's counters.
        run.Wait();
        return finished;
    }

    // Filled in by the test before RunToEnd. Its channels member points to the test's own vector,
    // which must outlive the run.
    UpdateRun::Request request;
    UpdateRun run;
    JobCallbacks<UpdateRun> listener;
    // Never set back to false, so a harness is good for one run; a second run needs a new one.
    bool finished = false;
    int progressMessages = 0;
};

// One server with fixed paths for the outcomes a fetch can have: good feeds, a 404, a page that is
// no feed, and an answer that stalls. A test picks its outcome by the path it gives AddChannel,
// and may register more paths.
class UpdateRunTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(session.Settings().Load());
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
        // The request itself succeeds here, so the channel can fail only because the run looks at
        // the content.
        server.Http().Get("/html", [](const httplib::Request&, httplib::Response& r) {
            r.set_content("<html><head><title>Not a feed</title></head><body>x</body></html>", "text/html");
        });
        server.Http().Get("/stall", [this](const httplib::Request&, httplib::Response& r) {
            // Raised before the pause, so a test that sees it above zero knows that the transfer
            // is in flight and can interrupt it.
            ++stalled;
            server.Stall(10000);
            r.set_content(Rss(QStringLiteral("Late"), 1).toStdString(), "application/rss+xml");
        });
        ASSERT_TRUE(server.Start());
    }

    // The channel is owned by records, and list holds plain pointers in the order the run gets
    // them. The returned pointer stays valid when more channels are added, because a growing
    // vector moves the unique_ptrs and not the channels.
    Channel* AddChannel(const QString& title, const QString& path, const QString& flags = QString())
    {
        auto entry = std::make_unique<ChannelEntry>();
        entry->title = title;
        entry->text = title;
        entry->xmlUrl = server.Url(path);
        entry->kind = EntryKindChannel;
        entry->flags = flags;
        records.push_back(Channel::ForNewEntry(std::move(entry), session.Settings().GetXmlPath()));
        list.push_back(records.back().get());
        return records.back().get();
    }

    // Looks for the file a fetch writes before it replaces the cached one. Tests expect it gone
    // after success, failure and cancelling alike.
    bool TempFileLeft() { return FileSystem::Exists(TempFeedCachePath(session.Settings().GetXmlPath())); }

    TempDevice device;
    // Built from device, so it must be declared after it.
    TestSession session {device};
    LoopbackServer server;
    std::atomic<int> stalled {0};
    std::vector<std::unique_ptr<Channel>> records;
    std::vector<Channel*> list;
};

} // namespace

TEST_F(UpdateRunTest, EmptyListEndsAtOnceWithZeroOfZero)
{
    RunHarness h {session.Settings(), session.Connections()};
    h.request.channels = &list;
    ASSERT_TRUE(h.RunToEnd());
    // Progress ends at the full range even though there was nothing to fetch.
    EXPECT_EQ(h.run.Position(), UpdateRun::kProgressRange);
    EXPECT_EQ(h.run.ClosingText(), Closing(21071, 0, 0));
    EXPECT_EQ(server.Hits(), 0);
}

TEST_F(UpdateRunTest, OneFailingChannelReadsStoppedAndKeepsItsOldFeed)
{
    Channel* c = AddChannel(QStringLiteral("Gone"), QStringLiteral("/missing"), QStringLiteral("invalid;"));
    // Gives the failing fetch an older feed to lose. The comparison below rebuilds the same
    // two-item document.
    device.WriteFile(session.Settings().GetFeedCachePath(c->fileName), Rss(QStringLiteral("Gone"), 2));
    RunHarness h {session.Settings(), session.Connections()};
    h.request.channels = &list;
    ASSERT_TRUE(h.RunToEnd());
    EXPECT_EQ(h.run.ClosingText(), Closing(21072, 0, 1));
    EXPECT_EQ(h.run.Failed(), 1);
    EXPECT_EQ(FileSystem::ReadAll(session.Settings().GetFeedCachePath(c->fileName)).value(),
        Rss(QStringLiteral("Gone"), 2));
    EXPECT_EQ(c->entry->flags, QStringLiteral("invalid;")); // validity unchanged by a failure
    EXPECT_FALSE(TempFileLeft());
}

TEST_F(UpdateRunTest, AllChannelsWithFailuresReadUpdatedAndReplaceCachedFiles)
{
    // Carries two markers so the test can tell removing one from clearing the field:
    // "sync;invalid;" must become "sync;".
    Channel* first = AddChannel(
        QStringLiteral("First: the show"), QStringLiteral("/ok1"), QStringLiteral("sync;invalid;"));
    AddChannel(QStringLiteral("Missing"), QStringLiteral("/missing"));
    Channel* second = AddChannel(QStringLiteral("Second"), QStringLiteral("/ok2"));
    AddChannel(QStringLiteral("Html"), QStringLiteral("/html"));
    Channel* big = AddChannel(QStringLiteral("Big"), QStringLiteral("/big"));
    const QString firstCache = session.Settings().GetFeedCachePath(first->fileName);
    // The colon is replaced in the file name, so the cache path has to be built from fileName and
    // not from the title.
    EXPECT_EQ(first->fileName, QStringLiteral("First_ the show"));
    device.WriteFile(firstCache, "old document");

    RunHarness h {session.Settings(), session.Connections()};
    h.request.channels = &list;
    h.request.allChannels = true;
    ASSERT_TRUE(h.RunToEnd());
    // The 404 and the HTML page fail and the other three succeed, giving 3 of 5. Failures alone do
    // not turn the text of this run into 21072.
    EXPECT_EQ(h.run.ClosingText(), Closing(21071, 3, 5));
    EXPECT_EQ(h.run.Updated(), 3);
    EXPECT_EQ(h.run.Failed(), 2);
    // A refusal by the server is not a lost connection.
    EXPECT_FALSE(h.run.IsDisconnected());
    EXPECT_GT(h.progressMessages, 0);
    EXPECT_EQ(h.run.Position(), UpdateRun::kProgressRange);

    EXPECT_EQ(
        FileSystem::ReadAll(firstCache).value(), Rss(QStringLiteral("First"), 3)); // as the server sent it
    // No screen holds these feeds, so the run kept none: they are read from the cache.
    for (Channel* c : {first, second, big}) {
        EXPECT_FALSE(c->feed);
        ASSERT_TRUE(SubscriptionStore::LoadFeed(c));
    }
    EXPECT_EQ(first->feed->items.size(), 3u);
    EXPECT_EQ(first->entry->flags, QStringLiteral("sync;")); // the invalid marker goes
    EXPECT_EQ(second->feed->title, QStringLiteral("Second"));
    EXPECT_EQ(big->feed->items.size(), 400u);
    // These two had no cached file before, and a failure must not create one, even for the page
    // whose body arrived in full.
    EXPECT_FALSE(FileSystem::Exists(session.Settings().GetFeedCachePath(QStringLiteral("Missing"))));
    EXPECT_FALSE(FileSystem::Exists(session.Settings().GetFeedCachePath(QStringLiteral("Html"))));
    EXPECT_FALSE(TempFileLeft());
}

TEST_F(UpdateRunTest, ACacheThatCannotBeReplacedCountsAsFailedAndKeepsTheOldFeed)
{
    // The server's answer is good, so storing it is the one step that can fail. That has to count
    // like a failed fetch, and neither the marker nor the feed may change before the file is in
    // place.
    Channel* c = AddChannel(QStringLiteral("Blocked"), QStringLiteral("/ok1"), QStringLiteral("invalid;"));
    // A folder in the way of the cached file: the rename onto it fails.
    device.MakeFolder(session.Settings().GetFeedCachePath(c->fileName));
    RunHarness h {session.Settings(), session.Connections()};
    h.request.channels = &list;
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
    RunHarness h {session.Settings(), session.Connections()};
    h.request.channels = &list;
    h.request.allChannels = true;
    ASSERT_TRUE(h.RunToEnd([&] {
        // True on each later pass as well, so Stop is called again and again until the run ends
        // and has to tolerate that.
        if (stalled > 0)
            h.run.Stop();
    }));
    // All five channels are on one host, which is fetched one request at a time, so A and B are
    // done when C stalls. That gives 2 updated and 1 failed, with D and E in neither count.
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
    RunHarness h {session.Settings(), session.Connections()};
    h.request.channels = &list;
    // Before any transfer runs there is nothing to stop.
    EXPECT_FALSE(h.run.NetworkLost());
    bool lost = false;
    ASSERT_TRUE(h.RunToEnd([&] {
        // Keeps the first true answer. Asking again after the transfer has ended would return
        // false and overwrite it.
        if (stalled > 0 && !lost)
            lost = h.run.NetworkLost();
    }));
    EXPECT_TRUE(lost);
    EXPECT_TRUE(h.run.IsDisconnected());
    // A was updated, B was cut off and C never began, hence 1 of 3. A lost network closes with
    // 21071, where a stop by the user closes with 21072.
    EXPECT_EQ(h.run.ClosingText(), Closing(21071, 1, 3)); // the screen then shows 21119
    EXPECT_FALSE(records[2]->feed);
    // Nothing runs any more.
    EXPECT_FALSE(h.run.NetworkLost());
}

namespace {

/// Feeds that carry validators and answer 304 to a request that sends them
/// back exactly; the server records what each request asked.
class ConditionalUpdateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(session.Settings().Load());
        server.Http().Get("/tagged", [this](const httplib::Request& q, httplib::Response& r) {
            Record(q);
            // For version 1 this is W/"v1-\"q\"", a weak tag with quotes and backslashes inside.
            // If the client trimmed, unescaped or requoted it while storing it, the exact
            // comparison below would fail and the feed would be sent whole.
            const std::string etag = "W/\"v" + std::to_string(version) + "-\\\"q\\\"\"";
            r.set_header("ETag", etag);
            if (honour && q.get_header_value("If-None-Match") == etag) {
                r.status = 304;
                return;
            }
            r.set_content(
                Rss(QStringLiteral("Tagged %1").arg(version.load()), 3).toStdString(), "application/rss+xml");
        });
        server.Http().Get("/dated", [this](const httplib::Request& q, httplib::Response& r) {
            Record(q);
            // Compared as text, so the client has to send back the very string it received and not
            // a date it parsed and formatted again.
            const std::string date = "Wed, 21 Oct 2015 07:28:00 GMT";
            r.set_header("Last-Modified", date);
            if (honour && q.get_header_value("If-Modified-Since") == date) {
                r.status = 304;
                return;
            }
            r.set_content(Rss(QStringLiteral("Dated"), 2).toStdString(), "application/rss+xml");
        });
        server.Http().Get("/huge", [this](const httplib::Request& q, httplib::Response& r) {
            Record(q);
            // As servers do: a request header this long is refused.
            if (q.get_header_value("If-None-Match").size() > 1024) {
                r.status = 431;
                return;
            }
            // With its quotes the tag is 2,050 characters, so a client that stored it and sent it
            // back would exceed the 1,024 above and get 431 on each later update.
            r.set_header("ETag", "\"" + std::string(2048, 'e') + "\"");
            r.set_content(Rss(QStringLiteral("Huge"), 1).toStdString(), "application/rss+xml");
        });
        server.Http().Get("/refusing", [this](const httplib::Request& q, httplib::Response& r) {
            Record(q);
            r.set_header("ETag", "\"r1\"");
            // The presence of a validator alone picks the answer, whatever its value. A test
            // changes the two statuses between runs to make the server refuse one kind of request.
            r.status = q.has_header("If-None-Match") ? conditionalStatus.load() : plainStatus.load();
            if (r.status == 200)
                r.set_content(Rss(QStringLiteral("Refusing"), 2).toStdString(), "application/rss+xml");
        });
        ASSERT_TRUE(server.Start());
        for (const auto& [title, path] : {std::pair {"Tagged", "/tagged"}, std::pair {"Dated", "/dated"}}) {
            auto entry = std::make_unique<ChannelEntry>();
            entry->title = entry->text = QString::fromLatin1(title);
            entry->xmlUrl = server.Url(QString::fromLatin1(path));
            entry->kind = EntryKindChannel;
            // Set on both entries so that a successful update has a marker to remove.
            entry->flags = QStringLiteral("invalid;");
            entries.push_back(std::move(entry));
        }
    }

    // Writes one line per request, as path, space, If-None-Match, bar, If-Modified-Since. A
    // missing header reads as empty, so "/tagged |" is a request without validators.
    void Record(const httplib::Request& q)
    {
        std::lock_guard lock(mutex);
        asked.push_back(q.path + " " + q.get_header_value("If-None-Match") + "|"
            + q.get_header_value("If-Modified-Since"));
    }

    /// One run over fresh records (no feed in memory, as after a restart).
    std::unique_ptr<RunHarness> Run(std::vector<std::unique_ptr<Channel>>& records)
    {
        records.clear();
        std::vector<Channel*> list;
        for (const auto& entry : entries) {
            // The record refers to an entry that the fixture goes on owning, so changes a run
            // makes to the flags can still be read in entries, and carry over to the next run.
            records.push_back(Channel::ForEntry(entry.get(), session.Settings().GetXmlPath()));
            list.push_back(records.back().get());
        }
        auto h = std::make_unique<RunHarness>(session.Settings(), session.Connections());
        h->request.startDelayMs = 0;
        // This list ends with the function, so the returned harness serves for reading results and
        // must not be started again.
        h->request.channels = &list;
        EXPECT_TRUE(h->RunToEnd());
        return h;
    }

    // Hands over the log and empties it, so the next call returns just the requests made since.
    // Sorting frees the comparisons from arrival order and puts "/dated" before "/tagged".
    std::vector<std::string> TakeAsked()
    {
        std::lock_guard lock(mutex);
        auto all = std::move(asked);
        // A moved-from vector has no guaranteed content, so it is cleared explicitly before
        // handlers append to it again.
        asked.clear();
        std::sort(all.begin(), all.end());
        return all;
    }

    TempDevice device;
    TestSession session {device};
    LoopbackServer server;
    std::atomic<int> version {1};
    // When false, /tagged and /dated ignore the validators they are sent and answer with the whole
    // feed.
    std::atomic<bool> honour {true};
    std::atomic<int> conditionalStatus {304};
    std::atomic<int> plainStatus {200};
    // Guards asked, which handlers append to on the server's threads while the test thread reads
    // it.
    std::mutex mutex;
    std::vector<std::string> asked;
    std::vector<std::unique_ptr<ChannelEntry>> entries;
};

/// The one channel of the runs, at this path of the server.
void OnlyChannel(
    std::vector<std::unique_ptr<ChannelEntry>>& entries, const QString& title, const QString& url)
{
    // Drops the fixture's two entries, so this has to come before the first Run of a test. The new
    // entry starts without the invalid marker.
    entries.clear();
    auto entry = std::make_unique<ChannelEntry>();
    entry->title = entry->text = title;
    entry->xmlUrl = url;
    entry->kind = EntryKindChannel;
    entries.push_back(std::move(entry));
}

// Uses the title as the file name, which holds for titles without characters that are replaced
// there.
std::optional<platform::FileEntry> Stat(CSettings& settings, const QString& title)
{
    return FileSystem::Stat(settings.GetFeedCachePath(title));
}

} // namespace

TEST_F(ConditionalUpdateTest, NothingChangedGetsOnly304sAndLeavesTheCacheAsItWas)
{
    std::vector<std::unique_ptr<Channel>> records;
    auto first = Run(records);
    EXPECT_EQ(first->run.Changed(), 2);
    // Nothing is cached yet, so both first requests go out without validators.
    EXPECT_EQ(TakeAsked(), (std::vector<std::string> {"/dated |", "/tagged |"}));
    const QByteArray tagged
        = FileSystem::ReadAll(session.Settings().GetFeedCachePath(QStringLiteral("Tagged"))).value();
    const auto taggedStat = Stat(session.Settings(), QStringLiteral("Tagged"));
    const auto datedStat = Stat(session.Settings(), QStringLiteral("Dated"));
    // Keeps the flags as a full download left them. The marker is then put back, so the second run
    // shows whether a 304 removes it just the same.
    const QByteArray opmlFlags = entries[0]->flags.toUtf8();
    entries[0]->flags = entries[1]->flags = QStringLiteral("invalid;");

    auto second = Run(records);
    EXPECT_EQ(second->run.ClosingText(), Closing(21071, 2, 2));
    EXPECT_EQ(second->run.Unchanged(), 2);
    EXPECT_EQ(second->run.Changed(), 0);
    // Counts feed content and not headers: two 304 answers were received, and the total is still
    // zero.
    EXPECT_EQ(second->run.BytesReceived(), 0);
    // The validators go back exactly as they came, quotes and weak mark too.
    EXPECT_EQ(TakeAsked(),
        (std::vector<std::string> {"/dated |Wed, 21 Oct 2015 07:28:00 GMT", "/tagged W/\"v1-\\\"q\\\"\"|"}));
    EXPECT_EQ(
        FileSystem::ReadAll(session.Settings().GetFeedCachePath(QStringLiteral("Tagged"))).value(), tagged);
    // Equal content would not reveal a file rewritten with the same bytes, so the modification
    // times are compared too.
    EXPECT_EQ(Stat(session.Settings(), QStringLiteral("Tagged"))->modified, taggedStat->modified);
    EXPECT_EQ(Stat(session.Settings(), QStringLiteral("Dated"))->modified, datedStat->modified);
    // A 304 is an update: the marker goes, and the cache, not read, stays the feed.
    EXPECT_FALSE(records[0]->feed);
    ASSERT_TRUE(SubscriptionStore::LoadFeed(records[0].get()));
    ASSERT_TRUE(SubscriptionStore::LoadFeed(records[1].get()));
    EXPECT_EQ(records[0]->feed->title, QStringLiteral("Tagged 1"));
    EXPECT_EQ(records[1]->feed->items.size(), 2u);
    EXPECT_EQ(entries[0]->flags, QString::fromUtf8(opmlFlags));
    EXPECT_TRUE(entries[1]->flags.isEmpty());
    EXPECT_FALSE(FileSystem::Exists(TempFeedCachePath(session.Settings().GetXmlPath())));

    // A changed feed after a 304 comes whole, and its new validator is kept.
    ++version;
    // The server's tag is now v2, so the stored v1 no longer matches and /tagged comes whole,
    // while /dated still answers 304: one changed, one unchanged.
    auto third = Run(records);
    EXPECT_EQ(third->run.Changed(), 1);
    EXPECT_EQ(third->run.Unchanged(), 1);
    ASSERT_TRUE(SubscriptionStore::LoadFeed(records[0].get()));
    EXPECT_EQ(records[0]->feed->title, QStringLiteral("Tagged 2"));
    // Discards the third run's requests, so that the log read below belongs to the fourth run
    // alone.
    TakeAsked();
    auto fourth = Run(records);
    EXPECT_EQ(fourth->run.Unchanged(), 2);
    // Index 1 is /tagged, since the log is sorted and /dated comes first.
    EXPECT_EQ(TakeAsked()[1], "/tagged W/\"v2-\\\"q\\\"\"|");
}

TEST_F(ConditionalUpdateTest, ALostOrReplacedCacheFileForcesAFullRequest)
{
    std::vector<std::unique_ptr<Channel>> records;
    Run(records);
    TakeAsked();
    // The server would still answer 304 to the old validator, and the channel would then have no
    // feed at all. A missing cache file therefore has to rule out a conditional request.
    FileSystem::DeleteFile(session.Settings().GetFeedCachePath(QStringLiteral("Tagged")));
    // Written by something else since: its validators no longer belong to it.
    device.WriteFile(
        session.Settings().GetFeedCachePath(QStringLiteral("Dated")), Rss(QStringLiteral("Other"), 9));
    auto h = Run(records);
    EXPECT_EQ(TakeAsked(), (std::vector<std::string> {"/dated |", "/tagged |"}));
    EXPECT_EQ(h->run.Changed(), 2);
    ASSERT_TRUE(SubscriptionStore::LoadFeed(records[1].get()));
    // Two items are the server's feed; nine would mean that the planted file had been kept.
    EXPECT_EQ(records[1]->feed->items.size(), 2u);
}

TEST_F(ConditionalUpdateTest, AServerThatIgnoresValidatorsIsFetchedWholeEveryTime)
{
    honour = false;
    std::vector<std::unique_ptr<Channel>> records;
    Run(records);
    device.WriteFile(session.Settings().GetFeedCachePath(QStringLiteral("Tagged")), "stale");
    auto h = Run(records);
    // Changed counts whole answers and does not compare content: /dated sends the same bytes in
    // both runs and is counted again.
    EXPECT_EQ(h->run.Changed(), 2);
    EXPECT_EQ(h->run.Unchanged(), 0);
    EXPECT_EQ(FileSystem::ReadAll(session.Settings().GetFeedCachePath(QStringLiteral("Tagged"))).value(),
        Rss(QStringLiteral("Tagged 1"), 3));
}

TEST_F(ConditionalUpdateTest, AnOverlongETagIsNotKeptSoTheChannelKeepsUpdating)
{
    OnlyChannel(entries, QStringLiteral("Huge"), server.Url(QStringLiteral("/huge")));
    std::vector<std::unique_ptr<Channel>> records;
    EXPECT_EQ(Run(records)->run.Changed(), 1);
    auto second = Run(records);
    EXPECT_EQ(second->run.Changed(), 1);
    EXPECT_EQ(second->run.Failed(), 0) << second->run.FailureLine().toStdString();
    // The second request carries no tag either, which is why the server did not refuse it.
    EXPECT_EQ(TakeAsked(), (std::vector<std::string> {"/huge |", "/huge |"}));
    const QByteArray stored
        = FileSystem::ReadAll(FeedValidators::Path(session.Settings().GetXmlPath())).value_or(QByteArray());
    // Searching for 64 of the 2,048 letters also catches a tag that was cut short and then stored.
    EXPECT_FALSE(stored.contains(QByteArray(64, 'e')));
}

// One pair of server answers, and what the second run must make of them. The first run meets the
// fixture's defaults and stores the tag.
struct RefusalCase {
    const char* name;
    int conditional; // the answer to a request with a validator
    int plain; // the answer without
    int changed;
    int failed;
    std::vector<std::string> asked; // in order, by the second run
};

// gtest finds this by argument-dependent lookup and prints the case's name in its messages in
// place of the raw bytes of the struct.
void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

// The base is already a gtest fixture, so just the parameter interface is added. Deriving from
// TestWithParam as well would bring in a second testing::Test.
class ConditionalRefusalTest : public ConditionalUpdateTest,
                               public ::testing::WithParamInterface<RefusalCase> { };

TEST_P(ConditionalRefusalTest, A4xxToAConditionalRequestIsAskedOnceMorePlainly)
{
    const RefusalCase c = GetParam();
    OnlyChannel(entries, QStringLiteral("Refusing"), server.Url(QStringLiteral("/refusing")));
    std::vector<std::unique_ptr<Channel>> records;
    // Must come before the statuses are changed: this plain 200 delivers the tag that makes the
    // second run's request conditional.
    EXPECT_EQ(Run(records)->run.Changed(), 1);
    TakeAsked();
    conditionalStatus = c.conditional;
    plainStatus = c.plain;
    auto h = Run(records);
    EXPECT_EQ(h->run.Changed(), c.changed);
    EXPECT_EQ(h->run.Failed(), c.failed);
    std::vector<std::string> inOrder;
    {
        std::lock_guard lock(mutex);
        // Copied in arrival order instead of using TakeAsked, whose sorting puts the request with
        // the tag first in any case and would hide a wrong order.
        inOrder = asked;
    }
    EXPECT_EQ(inOrder, c.asked);
    EXPECT_FALSE(FileSystem::Exists(TempFeedCachePath(session.Settings().GetXmlPath())));
    if (c.changed == 1) {
        ASSERT_TRUE(SubscriptionStore::LoadFeed(records[0].get()));
        EXPECT_EQ(records[0]->feed->items.size(), 2u);
    }
}

// The plain status of 200 in ServerError is a trap: a second request sent by mistake would
// succeed, and the case would read one changed instead of one failed.
INSTANTIATE_TEST_SUITE_P(Answers, ConditionalRefusalTest,
    ::testing::Values(RefusalCase {"HeaderTooLarge", 431, 200, 1, 0, {"/refusing \"r1\"|", "/refusing |"}},
        RefusalCase {"BadRequest", 400, 200, 1, 0, {"/refusing \"r1\"|", "/refusing |"}},
        // Asked plainly once, and then it fails as any missing feed does.
        RefusalCase {"GoneEitherWay", 404, 404, 0, 1, {"/refusing \"r1\"|", "/refusing |"}},
        // Not the request's fault: no second request.
        RefusalCase {"ServerError", 503, 200, 0, 1, {"/refusing \"r1\"|"}}),
    [](const auto& info) { return std::string(info.param.name); });

namespace {

/// Four servers on four loopback addresses, each answering after a pause and
/// recording how many requests it and all of them serve at once.
class ParallelUpdateTest : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(session.Settings().Load());
        for (int i = 0; i < 4; ++i) {
            auto server = std::make_unique<LoopbackServer>();
            // i + 1 gives each server a loopback address of its own, so the run sees four
            // different hosts.
            server->SetAddress(QStringLiteral("127.0.0.%1").arg(i + 1));
            // The handler keeps this plain pointer because the unique_ptr is moved into servers
            // below; the move leaves the server object where it is.
            LoopbackServer* s = server.get();
            server->Http().Get("/feed", [this, i, s](const httplib::Request&, httplib::Response& r) {
                // Both counters are raised before the pause and lowered after it, so requests that
                // overlap see each other. Two at once on different hosts give all = 2, but mine =
                // 1 for each.
                const int all = ++running;
                const int mine = ++perHost[i];
                Raise(maxRunning, all);
                Raise(maxPerHost, mine);
                ++started;
                s->Stall(stallMs);
                // Lowered before the handler returns, and so before the client has the answer.
                // Otherwise the next request to this host could arrive while the old one was still
                // counted, and look like an overlap.
                --perHost[i];
                --running;
                r.set_content(
                    Rss(QStringLiteral("Host %1").arg(i + 1), 2).toStdString(), "application/rss+xml");
            });
            ASSERT_TRUE(server->Start());
            servers.push_back(std::move(server));
        }
        // Two channels on each host, the hosts taking turns.
        for (int n = 0; n < 8; ++n) {
            auto entry = std::make_unique<ChannelEntry>();
            entry->title = entry->text = QStringLiteral("Channel %1").arg(n);
            // Channels 0 and 4 share the first server, 1 and 5 the second, and so on, so
            // neighbours in the list can run side by side.
            entry->xmlUrl = servers[std::size_t(n % 4)]->Url(QStringLiteral("/feed"));
            entry->kind = EntryKindChannel;
            records.push_back(Channel::ForNewEntry(std::move(entry), session.Settings().GetXmlPath()));
            list.push_back(records.back().get());
        }
    }

    // Stores the maximum without a lock. A failed exchange reloads seen, so the loop ends once
    // value is stored or another thread has stored as much: with value 2, finding 3 there ends it.
    static void Raise(std::atomic<int>& high, int value)
    {
        int seen = high;
        while (value > seen && !high.compare_exchange_weak(seen, value)) { }
    }

    // Parallel fetches write to numbered temporary files, so each possible slot is checked and not
    // just the first.
    bool TempFilesLeft()
    {
        for (int slot = 0; slot < UpdateRun::kMaxParallelFetches; ++slot) {
            if (FileSystem::Exists(TempFeedCachePath(session.Settings().GetXmlPath(), slot)))
                return true;
        }
        return false;
    }

    TempDevice device;
    TestSession session {device};
    // Long enough for requests to different hosts to overlap. Handlers read it as a plain int, so
    // a test changes it before starting a run.
    int stallMs = 150;
    std::vector<std::unique_ptr<LoopbackServer>> servers;
    std::atomic<int> running {0};
    std::atomic<int> perHost[4] {};
    std::atomic<int> maxRunning {0};
    std::atomic<int> maxPerHost {0};
    std::atomic<int> started {0};
    std::vector<std::unique_ptr<Channel>> records;
    std::vector<Channel*> list;
};

} // namespace

TEST_P(ParallelUpdateTest, FourHostsOverlapButOneHostNeverDoes)
{
    // Written before the run starts, because a run keeps the network settings it began with.
    session.Registry().SetDword(platform::Hive::CurrentUser,
        QStringLiteral("Software\\norvale\\TobrinPlayer\\Network"), QStringLiteral("ParallelFetches"),
        std::uint32_t(GetParam()));
    RunHarness h {session.Settings(), session.Connections()};
    h.request.startDelayMs = 0;
    h.request.channels = &list;
    std::vector<QString> shown;
    ASSERT_TRUE(h.RunToEnd([&] {
        const QString status = h.run.StatusText();
        // The status is sampled and not reported, so short-lived texts may be missed. That is why
        // the check below looks at the order and not for all eight names.
        if (shown.empty() || shown.back() != status)
            shown.push_back(status);
    }));
    EXPECT_EQ(h.run.ClosingText(), Closing(21071, 8, 8));
    EXPECT_EQ(started, 8);
    // Holds with four slots too, although each host has two channels waiting.
    EXPECT_EQ(maxPerHost, 1);
    if (GetParam() == 1)
        EXPECT_EQ(maxRunning, 1);
    else
        EXPECT_GT(maxRunning, 1);
    for (int n = 0; n < 8; ++n) {
        ASSERT_TRUE(SubscriptionStore::LoadFeed(records[std::size_t(n)].get()));
        // Channel 5, for example, is on server 5 % 4 = 1, whose feed is titled "Host 2". A mix-up
        // between the slots' temporary files would show here.
        EXPECT_EQ(records[std::size_t(n)]->feed->title, QStringLiteral("Host %1").arg(n % 4 + 1));
    }
    // The status names the channels in list order, one after another.
    int last = -1;
    for (const QString& status : shown) {
        const qsizetype at = status.indexOf(QLatin1String("Channel "));
        if (at < 0)
            continue;
        // Skips the eight characters of "Channel ". toInt() gives 0 if more than a number follows,
        // so the check relies on the name ending the text. Starting last at -1 lets channel 0
        // pass.
        const int n = status.mid(at + 8).toInt();
        EXPECT_GT(n, last) << status.toStdString();
        last = n;
    }
    EXPECT_FALSE(TempFilesLeft());
}

// One slot makes the run strictly serial; four give each host a slot of its own.
INSTANTIATE_TEST_SUITE_P(Slots, ParallelUpdateTest, ::testing::Values(1, 4));

// Uses the parameterised fixture through TEST_F, so GetParam must not be called here.
// ParallelFetches is not set either, and the test relies on the default allowing four fetches at
// once.
TEST_F(ParallelUpdateTest, StopAndNetworkLossAbortEveryTransfer)
{
    // Keeps the first four requests open until the hook interrupts them.
    stallMs = 10000;
    for (const bool lose : {false, true}) {
        // The fixture serves both rounds, so the count has to begin again for the hook to
        // recognise four new transfers.
        started = 0;
        RunHarness h {session.Settings(), session.Connections()};
        h.request.startDelayMs = 0;
        h.request.channels = &list;
        h.request.allChannels = true;
        ASSERT_TRUE(h.RunToEnd([&] {
            // Waits until each host has a request in flight, then acts once: after that, one of
            // the two flags is set.
            if (started == 4 && !h.run.IsStopRequested() && !h.run.IsDisconnected()) {
                if (lose)
                    h.run.NetworkLost();
                else
                    h.run.Stop();
            }
        }));
        EXPECT_EQ(started, 4) << "no channel starts after the stop";
        // The four interrupted transfers count as failed, and the four channels still waiting are
        // not counted.
        EXPECT_EQ(h.run.Failed(), 4);
        EXPECT_EQ(h.run.ClosingText(), Closing(lose ? 21071 : 21072, 0, 8));
        EXPECT_TRUE(h.run.FailureLine().isEmpty()) << "a stop explains itself";
        EXPECT_FALSE(TempFilesLeft());
        for (const auto& record : records)
            EXPECT_FALSE(record->feed);
    }
}

TEST_F(UpdateRunTest, AGzipEncodedFeedParsesAndIsCachedDecoded)
{
    QFile packed(QStringLiteral(TEST_DATA_DIR "/feeds/packed.rss.gz"));
    ASSERT_TRUE(packed.open(QIODevice::ReadOnly));
    const std::string body = packed.readAll().toStdString();
    std::string acceptEncoding;
    server.Http().Get("/packed", [&](const httplib::Request& q, httplib::Response& r) {
        acceptEncoding = q.get_header_value("Accept-Encoding");
        r.set_header("Content-Encoding", "gzip");
        r.set_content(body, "application/rss+xml");
    });
    Channel* c = AddChannel(QStringLiteral("Packed"), QStringLiteral("/packed"));
    RunHarness h {session.Settings(), session.Connections()};
    h.request.startDelayMs = 0;
    h.request.channels = &list;
    ASSERT_TRUE(h.RunToEnd());
    // The client has to offer gzip itself, since a server should not send an encoding that was not
    // accepted.
    EXPECT_NE(acceptEncoding.find("gzip"), std::string::npos);
    ASSERT_TRUE(SubscriptionStore::LoadFeed(c));
    EXPECT_EQ(c->feed->items.size(), 50u);
    // Checks the bytes on disk, because loading the feed does not show whether the file was stored
    // packed or unpacked.
    EXPECT_TRUE(
        FileSystem::ReadAll(session.Settings().GetFeedCachePath(c->fileName)).value().startsWith("<?xml"));
}

TEST_F(UpdateRunTest, FailureCausesNameTheChannels)
{
    AddChannel(QStringLiteral("Gone"), QStringLiteral("/missing"));
    AddChannel(QStringLiteral("Page"), QStringLiteral("/html"));
    RunHarness h {session.Settings(), session.Connections()};
    h.request.startDelayMs = 0;
    h.request.channels = &list;
    ASSERT_TRUE(h.RunToEnd());
    // Causes follow the list order, each led by its channel's title and separated by a semicolon.
    EXPECT_EQ(h.run.FailureLine(),
        QStringLiteral("Gone: The server answered 404 Not Found; Page: The page is HTML, not a feed"));
    EXPECT_EQ(h.run.StatusText(), h.run.ClosingText() + QStringLiteral("\r\n") + h.run.FailureLine());
}

TEST_F(UpdateRunTest, ARunKeepsTheUserAgentFeedCapAndDeadlineItStartedWith)
{
    using platform::Hive;
    using platform::Registry;
    const QString agentKey = QStringLiteral("Security\\Internet Explorer\\User Agent");
    const QString networkKey = QStringLiteral("Software\\norvale\\TobrinPlayer\\Network");
    // With one slot the second channel is fetched after the first has ended, so the changes made
    // in the first handler are in the store by then.
    session.Registry().SetDword(Hive::CurrentUser, networkKey, QStringLiteral("ParallelFetches"), 1);
    session.Registry().SetString(Hive::LocalMachine, agentKey, QStringLiteral("CustomBase"), "Started/1");
    std::mutex seenMutex;
    std::vector<std::string> agents;
    for (const char* path : {"/agent1", "/agent2"}) {
        // path is captured by value because the loop variable moves on, while both handlers are
        // called later.
        server.Http().Get(path, [&, path](const httplib::Request& request, httplib::Response& r) {
            {
                std::lock_guard lock(seenMutex);
                agents.push_back(request.get_header_value("User-Agent"));
            }
            // Another program changes the store while the first channel is fetched.
            if (std::string(path) == "/agent1") {
                session.Registry().SetString(
                    Hive::LocalMachine, agentKey, QStringLiteral("CustomBase"), "Changed/2");
                // Any of these feeds is longer than 10 bytes, so a run that read the cap again
                // would fail its second channel.
                session.Registry().SetDword(
                    Hive::CurrentUser, networkKey, QStringLiteral("MaxFeedBytes"), 10);
                session.Registry().SetDword(Hive::CurrentUser,
                    QStringLiteral("Software\\norvale\\TobrinPlayer\\Settings"),
                    QStringLiteral("FeedDeadlineSeconds"), 1);
            } else {
                // Longer than the lowered deadline, well inside the one the run started with.
                std::this_thread::sleep_for(std::chrono::milliseconds(1500));
            }
            r.set_content(Rss(QStringLiteral("Agent"), 1).toStdString(), "application/rss+xml");
        });
    }
    AddChannel(QStringLiteral("One"), QStringLiteral("/agent1"));
    AddChannel(QStringLiteral("Two"), QStringLiteral("/agent2"));
    RunHarness h {session.Settings(), session.Connections()};
    h.request.channels = &list;
    ASSERT_TRUE(h.RunToEnd());
    EXPECT_EQ(agents, (std::vector<std::string> {"Started/1", "Started/1"}));
    EXPECT_EQ(
        h.run.ClosingText(), Closing(21071, 2, 2)); // the lowered cap and deadline did not fail the second
    // The next run takes the new values.
    RunHarness next {session.Settings(), session.Connections()};
    next.request.channels = &list;
    ASSERT_TRUE(next.RunToEnd());
    ASSERT_EQ(agents.size(), 4u);
    // Each run makes two requests, so index 2 is the first request of the second run.
    EXPECT_EQ(agents[2], "Changed/2");
    // Both bodies exceed the new cap of 10 bytes, and the second answer also takes 1.5 seconds
    // against a deadline of one.
    EXPECT_EQ(next.run.Failed(), 2);
}

// The cached file keeps the feed's own relative addresses; the feed the run
// attaches has them resolved against the channel's address, fresh and when
// a 304 sends it back to the cache.
TEST_F(UpdateRunTest, RelativeEnclosureAddressesBecomeAbsolute)
{
    // The first enclosure resolves against the feed's own address, giving /shows/audio/1.mp3. The
    // second item's xml:base moves its addresses to /cdn/, and the spaces around 2.mp3 have to be
    // dropped first.
    const std::string body
        = "<?xml version=\"1.0\"?><rss version=\"2.0\"><channel><title>Relative</title>"
          "<item><title>One</title><enclosure url=\"audio/1.mp3\" type=\"audio/mpeg\"/></item>"
          "<item xml:base=\"/cdn/\"><title>Two</title><link>page/2</link>"
          "<enclosure url=\" 2.mp3 \" type=\"audio/mpeg\"/></item></channel></rss>";
    server.Http().Get("/shows/feed.xml", [&](const httplib::Request& q, httplib::Response& r) {
        if (q.get_header_value("If-None-Match") == "\"r1\"") {
            r.status = 304;
            return;
        }
        r.set_header("ETag", "\"r1\"");
        r.set_content(body, "application/rss+xml");
    });
    Channel* c = AddChannel(QStringLiteral("Relative"), QStringLiteral("/shows/feed.xml"));
    // A failed ASSERT in a lambda leaves just the lambda, so the loop below would still go on to
    // its next round.
    const auto expectAbsolute = [&] {
        ASSERT_TRUE(SubscriptionStore::LoadFeed(c)); // as a screen reads it
        ASSERT_EQ(c->feed->items.size(), 2u);
        EXPECT_EQ(c->feed->items[0]->enclosure.url, server.Url(QStringLiteral("/shows/audio/1.mp3")));
        EXPECT_EQ(c->feed->items[1]->enclosure.url, server.Url(QStringLiteral("/cdn/2.mp3")));
        EXPECT_EQ(c->feed->items[1]->link, server.Url(QStringLiteral("/cdn/page/2")));
    };
    // The order matters: the first round stores the tag and the file that the 304 of the second
    // round depends on.
    for (const bool cached : {false, true}) {
        SCOPED_TRACE(cached ? "from the cache after a 304" : "fetched");
        // Drops the feed loaded in the previous round, so that the second check cannot pass on it.
        c->feed.reset();
        RunHarness h {session.Settings(), session.Connections()};
        h.request.startDelayMs = 0;
        h.request.channels = &list;
        ASSERT_TRUE(h.RunToEnd());
        EXPECT_EQ(h.run.Unchanged(), cached ? 1 : 0);
        expectAbsolute();
    }
    // The file is still the server's text with relative addresses, so they are resolved on loading
    // and not on storing.
    EXPECT_EQ(
        FileSystem::ReadAll(session.Settings().GetFeedCachePath(c->fileName)).value().toStdString(), body);
}

// The largest feed the readers read from a file is also the largest an
// update fetches: one byte more fails, and says exactly what the limit is.
TEST_F(UpdateRunTest, TheFeedSizeLimitIsTheReadersLimitOnBothSides)
{
    // 67,108,864 bytes; the two feeds are exactly this long and one byte longer.
    constexpr qint64 kLimit = 64 * 1024 * 1024;
    const auto feedOf = [](qint64 size) {
        std::string body = Rss(QStringLiteral("Edge"), 1).toStdString();
        body.resize(std::size_t(size), ' '); // trailing white space is still a whole document
        return std::make_shared<std::string>(std::move(body));
    };
    const auto atLimit = feedOf(kLimit);
    const auto overLimit = feedOf(kLimit + 1);
    // Captured by reference to avoid copying 64 MiB into the handler, so the strings must live
    // until the run has ended.
    server.Http().Get("/at", [&](const httplib::Request&, httplib::Response& r) {
        r.set_content(*atLimit, "application/rss+xml");
    });
    server.Http().Get("/over", [&](const httplib::Request&, httplib::Response& r) {
        r.set_content(*overLimit, "application/rss+xml");
    });
    Channel* at = AddChannel(QStringLiteral("At"), QStringLiteral("/at"));
    Channel* over = AddChannel(QStringLiteral("Over"), QStringLiteral("/over"));
    RunHarness h {session.Settings(), session.Connections()};
    h.request.startDelayMs = 0;
    h.request.channels = &list;
    ASSERT_TRUE(h.RunToEnd());
    EXPECT_EQ(h.run.Updated(), 1);
    ASSERT_TRUE(SubscriptionStore::LoadFeed(at)) << h.run.FailureLine().toStdString();
    EXPECT_EQ(at->feed->title, QStringLiteral("Edge"));
    // The full size shows that the padding was stored too and that nothing was cut at the limit.
    EXPECT_EQ(QFile(device.Host(session.Settings().GetFeedCachePath(at->fileName))).size(), kLimit);
    EXPECT_FALSE(SubscriptionStore::LoadFeed(over)); // nothing was cached
    EXPECT_EQ(h.run.FailureLine(),
        FormatText(platform::Strings::Get(platform::StringId::ChannelFailureCause),
            {QStringLiteral("Over"), QStringLiteral("Over the 64 MiB limit")}));
}

// --- connections: one per host per run, HTTP/2 where the server speaks it ----------------

struct HostsCase {
    const char* name;
    std::vector<bool> http2; // one entry per host
};

class UpdateRunConnectionsTest : public ::testing::TestWithParam<HostsCase> { };

TEST_P(UpdateRunConnectionsTest, TwoHundredFeedsOnFourHostsTakeOneConnectionPerHostEachRun)
{
    const HostsCase c = GetParam();
    // The test needs an outside program, so a machine without it skips the test instead of
    // failing.
    if (const QString missing = NginxTlsServer::Missing(); !missing.isEmpty())
        GTEST_SKIP() << "needs " << missing.toStdString() << " (scripts/install-deps.sh installs it)";
    constexpr int kFeeds = 200;
    const int hosts = int(c.http2.size());
    // Keeps a proxy set in the environment from taking these requests, which would change the
    // connections that nginx sees.
    ScopedEnv noProxy("no_proxy", "127.0.0.1");
    TempDevice device;
    TestSession session {device};
    ASSERT_TRUE(session.Settings().Load());
    NginxTlsServer nginx(c.http2);
    for (int i = 0; i < kFeeds; ++i)
        ASSERT_TRUE(
            nginx.AddFile(QStringLiteral("feed%1.xml").arg(i), Rss(QStringLiteral("Show %1").arg(i), 2)));
    ASSERT_TRUE(nginx.Start()) << nginx.Error().toStdString();
    session.Registry().SetString(platform::Hive::CurrentUser,
        QStringLiteral("Software\\norvale\\TobrinPlayer\\Network"), QStringLiteral("CaFile"), nginx.CaFile());

    std::vector<std::unique_ptr<Channel>> records;
    std::vector<Channel*> list;
    for (int i = 0; i < kFeeds; ++i) {
        auto entry = std::make_unique<ChannelEntry>();
        entry->title = QStringLiteral("Show %1").arg(i);
        entry->text = entry->title;
        // Deals the feeds out in turn: with four hosts, feed 5 goes to host 1 and each host gets
        // 50.
        entry->xmlUrl = nginx.Url(i % hosts, QStringLiteral("feed%1.xml").arg(i));
        entry->kind = EntryKindChannel;
        records.push_back(Channel::ForNewEntry(std::move(entry), session.Settings().GetXmlPath()));
        list.push_back(records.back().get());
    }

    // The request log keeps growing over both runs, so this marks where the current run's lines
    // begin.
    std::size_t seen = 0;
    for (const bool unchanged : {false, true}) {
        SCOPED_TRACE(unchanged ? "second run, nothing changed" : "first run");
        RunHarness h {session.Settings(), session.Connections()};
        h.request.startDelayMs = 0;
        h.request.keepFeeds = false;
        h.request.channels = &list;
        ASSERT_TRUE(h.RunToEnd());
        EXPECT_EQ(h.run.Updated(), kFeeds) << h.run.FailureLine().toStdString();
        EXPECT_EQ(h.run.Unchanged(), unchanged ? kFeeds : 0);

        // nginx logs a request once its answer is out: the last lines may
        // come a moment after the run.
        ASSERT_TRUE(WaitUntil([&] { return nginx.Requests().size() >= seen + kFeeds; }));
        const auto requests = nginx.Requests();
        // The wait accepts more lines than expected; this exact check then catches a feed that was
        // asked for twice.
        ASSERT_EQ(requests.size(), seen + kFeeds);
        // Gathers the connection numbers seen on each host. Being built anew for each run, it
        // demands one connection per host within a run and says nothing about sharing one between
        // runs.
        std::vector<QSet<long>> connections(c.http2.size());
        for (std::size_t i = seen; i < requests.size(); ++i) {
            const auto& r = requests[i];
            // Has to stop the test here, since a negative number cast to size_t would index far
            // outside the vector.
            ASSERT_GE(r.server, 0);
            connections[std::size_t(r.server)].insert(r.connection);
            EXPECT_EQ(r.protocol, QLatin1String(c.http2[std::size_t(r.server)] ? "HTTP/2.0" : "HTTP/1.1"));
            EXPECT_EQ(r.status, unchanged ? 304 : 200) << r.path.toStdString();
        }
        for (int server = 0; server < hosts; ++server)
            EXPECT_EQ(connections[std::size_t(server)].size(), 1) << "host " << server;
        seen = requests.size();
    }
}

// Mixed alternates the two protocols among the hosts, so one run has to handle both side by side.
INSTANTIATE_TEST_SUITE_P(Hosts, UpdateRunConnectionsTest,
    ::testing::Values(HostsCase {"Http2", {true, true, true, true}},
        HostsCase {"Http1KeepAlive", {false, false, false, false}},
        HostsCase {"Mixed", {true, false, true, false}}),
    [](const auto& info) { return std::string(info.param.name); });
