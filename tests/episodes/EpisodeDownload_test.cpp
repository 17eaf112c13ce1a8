// SPDX-License-Identifier: MIT
#include "episodes/EpisodeDownload.h"

#include "feeds/Feed.h"
#include "helpers/LoopbackServer.h"
#include "helpers/ScopedEnv.h"
#include "helpers/ScopedFileSizeLimit.h"
#include "helpers/SessionBus.h"
#include "helpers/TempDevice.h"
#include "helpers/TestSession.h"
#include "helpers/WaitUntil.h"
#include "net/CConnectionManager.h"
#include "platform/Messages.h"
#include "platform/StorageWatcher.h"
#include "platform/Trace.h"
#include "settings/CSettings.h"
#include "settings/StorageProfileTable.h"
#include "settings/WaitCursor.h"
#include "util/PartialFileLock.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>

using platform::WM_DEVICECHANGE;

namespace {

// Shown as "200 KB", as a KB is 1000 bytes in the texts. The announced size and the percentages in
// the tables below rest on this value.
constexpr size_t kBody = 200 * 1000;
constexpr size_t kSlowBody = 1000 * 1000;
// Of the slow body this much arrives before it stalls: 65536 * 100 / 1000000 leaves the bar at 6
// after integer division.
constexpr size_t kSlowSent = 64 * 1024;

std::shared_ptr<std::string> Payload(size_t size)
{
    // Shared ownership lets every handler hold the same bytes as long as it needs them, without a
    // copy for each.
    auto bytes = std::make_shared<std::string>(size, '\0');
    for (size_t i = 0; i < size; ++i)
        (*bytes)[i] = char((i * 13 + i / 257) & 0xff);
    return bytes;
}

/// Drives one download as the download screen does (hearing its reports) or
/// as a caller without a listener does (polling the counters).
class Harness {
public:
    // With an owner window the download gets the listener and reports by itself. Without one no
    // listener is set, and RunToEnd and WaitForBytes poll in its place. The window for device
    // changes exists in both modes.
    Harness(CSettings& settings, CConnectionManager& connections, bool ownerWindow)
        : m_polling(!ownerWindow)
        , download(settings, connections)
        , listener([this](EpisodeDownload&) { done = true; },
              [this](EpisodeDownload&, const JobProgress&) {
                  ++progressMessages;
                  Progress();
              })
        , window([this](std::uint32_t m, platform::WPARAM w, platform::LPARAM) {
            // A device change is the one message passed on to the download; everything else is
            // answered with 0.
            if (m == WM_DEVICECHANGE)
                download.OnDeviceChanged(w);
            return platform::LRESULT(0);
        })
    {
        // Top level, so that device changes reach it as they reach a screen.
        window.SetTopLevel(true);
        // Retries and resumes have tests of their own.
        download.SetRetryDelays({});
        if (ownerWindow)
            download.SetListener(&listener);
    }

    /// Runs events until the download ended; the callback runs in between.
    bool RunToEnd(const std::function<void()>& whileRunning = {})
    {
        // A download that hangs ends the loop after 20 seconds. The result is then false, and the
        // test fails instead of blocking the run.
        QDeadlineTimer deadline(20000);
        while (!done && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            if (m_polling) {
                // Without a listener the caller has to do the download's last step itself. The
                // order matters: the wait says whether the transfer ended, Progress takes in the
                // final count, and OnTransferDone then settles the outcome.
                const bool ended = download.WaitForTransferEnd(5);
                Progress();
                if (ended) {
                    download.OnTransferDone();
                    done = true;
                }
            }
            if (whileRunning && !done)
                whileRunning();
        }
        QCoreApplication::processEvents(); // late progress reports change nothing
        return done;
    }

    /// Runs events until the transfer received at least this much.
    bool WaitForBytes(std::int64_t bytes)
    {
        // In polling mode the counters are read along the way, so that the recorded steps are not
        // missing for this stretch. With a listener they are recorded when its reports come in.
        return WaitUntil([&] {
            if (m_polling)
                Progress();
            return download.ReceivedLength() >= bytes;
        });
    }

    // Both modes come through here, the listener's report as well as the polling loops, so the
    // record has the same form in either.
    void Progress()
    {
        download.OnProgress();
        seen.emplace_back(download.Position(), download.SizeText());
    }

    bool m_polling;
    // Declared before the window, whose callback uses it: members are destroyed in reverse order,
    // so the window goes first and cannot pass a message to a download that is gone.
    EpisodeDownload download;
    JobCallbacks<EpisodeDownload> listener;
    platform::MessageWindow window;
    bool done = false;
    int progressMessages = 0;
    std::vector<std::pair<int, QString>> seen; // position and size text after each progress
};

// For tests that care which notices came up and in what order, but not how they are worded.
std::vector<int> NoticeIds(EpisodeDownload& download)
{
    std::vector<int> ids;
    for (const auto& n : download.TakeNotices())
        ids.push_back(n.stringId);
    return ids;
}

// Runs EpisodeDownload inside the test process, against a server on the loopback address and a
// temporary device. Each test has its own handlers, session and folders.
class DownloadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(session.Settings().Load()); // DefaultStorage 1, My Storage made
        // Start refuses without a connection, so the network is reported as present before any
        // test begins.
        session.Connections().OnReachabilityChanged(Reachability::Online);
        auto body = Payload(kBody);
        m_body = body;
        server.Http().Get("/ep.mp3", [body](const httplib::Request&, httplib::Response& res) {
            res.set_content(*body, "audio/mpeg");
        });
        server.Http().Get("/missing.mp3", [](const httplib::Request&, httplib::Response& res) {
            res.status = 404;
            // The error answer has a body of its own. It must not end up in a file as if it were
            // the episode.
            res.set_content("not here", "text/plain");
        });
        server.Http().Get("/empty.mp3",
            [](const httplib::Request&, httplib::Response& res) { res.set_content("", "audio/mpeg"); });
        // Announces the whole body but the connection drops after 40 000 bytes.
        server.Http().Get("/cut.mp3", [body](const httplib::Request&, httplib::Response& res) {
            res.set_content_provider(
                kBody, "audio/mpeg", [body](size_t offset, size_t, httplib::DataSink& sink) {
                    // The break comes after 40000 of the announced 200000 bytes, which puts the
                    // bar at 20.
                    if (offset >= 40000)
                        return false;
                    sink.write(body->data() + offset, 40000 - offset);
                    return true;
                });
        });
        // No Content-Length: the body comes in chunks.
        server.Http().Get("/chunked.mp3", [body](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider("audio/mpeg", [body](size_t offset, httplib::DataSink& sink) {
                // Without an announced length the end has to be signalled with done(). Pieces of
                // up to 8000 bytes make 25 writes of the 200000, enough for several progress
                // reports.
                if (offset >= body->size()) {
                    sink.done();
                    return true;
                }
                sink.write(body->data() + offset, std::min<size_t>(8000, body->size() - offset));
                return true;
            });
        });
        // Sends the first part of a long body, then waits until the server stops.
        server.Http().Get("/slow.mp3", [this, body](const httplib::Request&, httplib::Response& res) {
            res.set_content_provider(
                kSlowBody, "audio/mpeg", [this, body](size_t offset, size_t, httplib::DataSink& sink) {
                    // The second call has offset 65536, stalls and then fails whatever Stall
                    // returned, so this download ends by what the test does to it and not by
                    // completing.
                    if (offset >= kSlowSent)
                        return server.Stall(20000) && false;
                    sink.write(body->data(), kSlowSent);
                    return true;
                });
        });
        // Sends half the body, then the rest once the test opens the gate.
        server.Http().Get("/gated.mp3", [this, body](const httplib::Request&, httplib::Response& res) {
            res.set_content_provider(
                kBody, "audio/mpeg", [this, body](size_t offset, size_t, httplib::DataSink& sink) {
                    // Half the body, 100000 bytes, goes out at once. The second call waits here in
                    // short steps until the gate opens, or gives up when the server stops.
                    while (offset >= kBody / 2 && !gate)
                        if (!server.Stall(10))
                            return false;
                    const size_t end = offset < kBody / 2 ? kBody / 2 : kBody;
                    sink.write(body->data() + offset, end - offset);
                    return true;
                });
        });
        server.Http().Get("/other.mp3", [this](const httplib::Request&, httplib::Response& res) {
            // Counted to show that a refused download sends no request. The body is all "o", so a
            // file made from it cannot be mistaken for the patterned one.
            ++otherHits;
            res.set_content(std::string(kBody, 'o'), "audio/mpeg");
        });
        ASSERT_TRUE(server.Start());
    }
    void TearDown() override
    {
        // A failed ASSERT can leave a handler waiting at the gate; opening it lets that handler
        // finish.
        gate = true;
        // One of the refusal cases reports the network as lost, so the state is put back here.
        session.Connections().OnReachabilityChanged(Reachability::Online);
    }

    // Every item has the same title and thus the same target file, whatever its address; the tests
    // on clashing downloads depend on that. The length is what the feed claims, and need not match
    // what the server sends.
    FeedItem Item(const QString& path, const QString& type = QStringLiteral("audio/mpeg"),
        std::int32_t length = std::int32_t(kBody)) const
    {
        FeedItem item;
        item.title = QStringLiteral("Show 12: Intro");
        // Anything with a colon is taken as a complete address, the rest as a path on the test
        // server.
        item.enclosure.url = path.contains(QLatin1Char(':')) ? path : server.Url(path);
        item.enclosure.type = type;
        item.enclosure.length = length;
        return item;
    }
    bool Exists(const QString& devicePath) const { return QFileInfo::exists(device.Host(devicePath)); }
    QByteArray Read(const QString& devicePath) const
    {
        QFile f(device.Host(devicePath));
        // A file that cannot be opened reads as empty, so a comparison with real contents fails
        // without a check of its own.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // The colon of the title becomes an underscore in the file name. The partial file lies in the
    // same folder and differs in its ending.
    const QString target = QStringLiteral("\\My Storage\\Podcasts\\Show\\Show 12_ Intro.mp3");
    const QString partial = QStringLiteral("\\My Storage\\Podcasts\\Show\\Show 12_ Intro.qdl");
    ScopedEnv noProxy {"no_proxy", "127.0.0.1"};
    TempDevice device;
    TestSession session {device};
    LoopbackServer server;
    std::shared_ptr<std::string> m_body;
    std::atomic<bool> gate {false};
    std::atomic<int> otherHits {0};
};

// The parameter says whether the harness listens, as a window does, or polls. Both ways must lead
// to the same result.
class DownloadModes : public DownloadTest, public ::testing::WithParamInterface<bool> { };

} // namespace

TEST_P(DownloadModes, DownloadsThroughAPartialFileAndRenamesIt)
{
    Harness h(session.Settings(), session.Connections(), GetParam());
    ASSERT_EQ(h.download.Start(QStringLiteral("Show"), Item(QStringLiteral("/ep.mp3"))),
        EpisodeDownload::Begin::Started);
    // No events have been handled since Start, so these are the texts before the first report. The
    // 200 KB come from the feed's length, as no answer has been taken in yet.
    EXPECT_EQ(h.download.StatusText(), QStringLiteral("Download..."));
    EXPECT_EQ(h.download.SizeText(), QStringLiteral("0 KB / 200 KB"));
    EXPECT_EQ(h.download.NameText(), QStringLiteral("Show 12: Intro"));
    EXPECT_EQ(h.download.TargetPath(), target);
    EXPECT_EQ(h.download.PartialPath(), partial);
    EXPECT_TRUE(h.download.IsDownloading());
    ASSERT_TRUE(h.RunToEnd());

    EXPECT_EQ(h.download.GetOutcome(), EpisodeDownload::Outcome::Succeeded);
    EXPECT_EQ(h.download.StatusText(), QStringLiteral("Download successful."));
    // The bar stands at the very end and the partial file has become the target, so neither the
    // .qdl file nor the downloading state may remain.
    EXPECT_EQ(h.download.Position(), 100);
    EXPECT_EQ(h.download.SizeText(), QStringLiteral("200 KB / 200 KB"));
    EXPECT_EQ(Read(target), QByteArray::fromStdString(*m_body));
    EXPECT_FALSE(Exists(partial));
    EXPECT_FALSE(h.download.IsDownloading());
    EXPECT_TRUE(NoticeIds(h.download).empty());
    // The bar only grows, and shows what arrived over the announced length.
    ASSERT_FALSE(h.seen.empty());
    for (size_t i = 1; i < h.seen.size(); ++i)
        EXPECT_GE(h.seen[i].first, h.seen[i - 1].first);
    EXPECT_TRUE(h.seen.back().second.endsWith(QLatin1String(" / 200 KB")));
    // Nothing more happens once it ended.
    h.download.Stop();
    h.download.OnNetworkLost();
    EXPECT_EQ(h.download.StatusText(), QStringLiteral("Download successful."));
    EXPECT_TRUE(NoticeIds(h.download).empty());
}

INSTANTIATE_TEST_SUITE_P(Mode, DownloadModes, ::testing::Values(true, false),
    [](const auto& info) { return info.param ? "OwnerWindow" : "Polling"; });

// One failure and what it leaves on the screen. The position and the slack together describe a
// range, because a full disk does not stop at an exact percentage.
struct FailureCase {
    const char* name;
    const char* path;
    const char* status; ///< after "Download failed."
    int position; ///< the bar at the end: as far as the body got
    int slack; ///< the bar may stop this much short: the write that failed held up to 16 KB
    std::int64_t fileSizeLimit; ///< 0: none; else writes past it fail as on a full disk
};

class DownloadFailure : public DownloadTest, public ::testing::WithParamInterface<FailureCase> { };

TEST_P(DownloadFailure, EndsAsFailedWithItsCauseAndWithoutAnyFileLeft)
{
    const FailureCase& c = GetParam();
    Harness h(session.Settings(), session.Connections(), true);
    {
        // The limit would hit every file the test process writes, so the braces end it as soon as
        // the download is over. Set() has to agree with the table: false for 0, where no limit is
        // wanted.
        ScopedFileSizeLimit limit(c.fileSizeLimit);
        ASSERT_EQ(limit.Set(), c.fileSizeLimit > 0);
        ASSERT_EQ(h.download.Start(QStringLiteral("Show"), Item(QString::fromUtf8(c.path))),
            EpisodeDownload::Begin::Started);
        ASSERT_TRUE(h.RunToEnd());
    }
    EXPECT_EQ(h.download.GetOutcome(), EpisodeDownload::Outcome::Failed);
    EXPECT_EQ(h.download.StatusText(), QStringLiteral("Download failed.\r\n") + QString::fromUtf8(c.status));
    // With a slack of 0 these two checks demand the exact value. DiskFull has 25 and 8, so
    // anything from 17 to 25 passes.
    EXPECT_LE(h.download.Position(), c.position);
    EXPECT_GE(h.download.Position(), c.position - c.slack);
    EXPECT_FALSE(Exists(partial));
    EXPECT_FALSE(Exists(target));
    // The lock beside the partial file has to go as well, on the failing path too.
    EXPECT_FALSE(Exists(PartialFileLock::LockPathOf(partial)));
    // The cause is in the status text; a notice on top would tell the user twice.
    EXPECT_TRUE(NoticeIds(h.download).empty());
}

// The positions follow from the 200000 byte body: 40000 bytes are 20 percent and 50000 are 25. A
// missing page and an empty answer deliver nothing and stay at 0.
INSTANTIATE_TEST_SUITE_P(Server, DownloadFailure,
    ::testing::Values(FailureCase {"NotFound", "/missing.mp3", "The server answered 404 Not Found", 0, 0, 0},
        FailureCase {"CutOff", "/cut.mp3", "The connection broke off after 40 KB", 20, 0, 0},
        FailureCase {"Empty", "/empty.mp3", "The server sent an empty answer", 0, 0, 0},
        // 50 000 of the 200 000 bytes fit; the write that failed may have
        // held up to 16 KB (8 points) of what came before the limit.
        FailureCase {"DiskFull", "/ep.mp3", "No space left on the device", 25, 8, 50000}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DownloadTest, StopEndsTheDownloadAndKeepsNoPartialTheServerGaveNoValidatorFor)
{
    Harness h(session.Settings(), session.Connections(), true);
    ASSERT_EQ(h.download.Start(QStringLiteral("Show"), Item(QStringLiteral("/slow.mp3"))),
        EpisodeDownload::Begin::Started);
    // Stopping makes sense here only once data has come in, as the partial file must exist before
    // its removal can be tested.
    ASSERT_TRUE(h.WaitForBytes(1));
    EXPECT_TRUE(h.download.CanStop());
    EXPECT_TRUE(Exists(partial));
    h.download.Stop();
    EXPECT_FALSE(h.download.CanStop()); // both keys stay off until the end
    // Stop() is a request. The transfer ends later, through the event loop, and until then the
    // object still counts as downloading.
    EXPECT_TRUE(h.download.IsDownloading());
    ASSERT_TRUE(h.RunToEnd());
    EXPECT_EQ(h.download.GetOutcome(), EpisodeDownload::Outcome::Cancelled);
    EXPECT_EQ(h.download.StatusText(), QStringLiteral("Download stopped."));
    // 64 KB of 1 MB had come.
    EXPECT_EQ(h.download.Position(), int(kSlowSent * 100 / kSlowBody));
    // The handler sends neither ETag nor Last-Modified. Without one of them a later request could
    // not tell whether the rest belongs to the same file, so the part is dropped.
    EXPECT_FALSE(Exists(partial));
    EXPECT_FALSE(Exists(PartialFileLock::LockPathOf(partial)));
    EXPECT_FALSE(Exists(target));
    EXPECT_TRUE(NoticeIds(h.download).empty());
    // Each wait cursor that was shown has been taken back; a count left above zero would mean an
    // unbalanced pair.
    EXPECT_EQ(WaitCursor::Count(), 0);
}

TEST_F(DownloadTest, ASecondDownloadOfTheSameFileIsRefusedWhileTheFirstRuns)
{
    // Two episodes of one title share a file name.
    Harness first(session.Settings(), session.Connections(), true);
    ASSERT_EQ(first.download.Start(QStringLiteral("Show"), Item(QStringLiteral("/gated.mp3"))),
        EpisodeDownload::Begin::Started);
    // From here on the first download holds the partial file, and the closed gate keeps it halfway
    // through.
    ASSERT_TRUE(first.WaitForBytes(1));
    for (bool ownerWindow : {true, false}) {
        Harness second(session.Settings(), session.Connections(), ownerWindow);
        // The address is a different one, but the title gives the same target, and the name is
        // what decides.
        ASSERT_EQ(second.download.Start(QStringLiteral("Show"), Item(QStringLiteral("/other.mp3"))),
            EpisodeDownload::Begin::AlreadyDownloading);
        EXPECT_FALSE(second.download.IsDownloading());
        EXPECT_EQ(second.download.StatusText(), QStringLiteral("Download failed."));
        const auto notices = second.download.TakeNotices();
        ASSERT_EQ(notices.size(), 1u);
        EXPECT_EQ(notices[0].stringId, 31100);
        EXPECT_EQ(notices[0].text, target + QStringLiteral("\r\nis already being downloaded."));
    }
    // Neither attempt got as far as a request, and the first download runs on undisturbed.
    EXPECT_EQ(otherHits, 0);
    EXPECT_TRUE(first.download.IsDownloading());

    gate = true;
    ASSERT_TRUE(first.RunToEnd());
    EXPECT_EQ(first.download.GetOutcome(), EpisodeDownload::Outcome::Succeeded);
    EXPECT_EQ(Read(target), QByteArray::fromStdString(*m_body));
    EXPECT_FALSE(Exists(partial));
    EXPECT_FALSE(Exists(PartialFileLock::LockPathOf(partial)));

    // Once it has ended, the name is free again.
    ASSERT_TRUE(QFile::remove(device.Host(target)));
    // The finished file was removed first, because an existing target would make the final rename
    // fail. A successful start then shows that the lock was given up.
    Harness third(session.Settings(), session.Connections(), true);
    ASSERT_EQ(third.download.Start(QStringLiteral("Show"), Item(QStringLiteral("/other.mp3"))),
        EpisodeDownload::Begin::Started);
    ASSERT_TRUE(third.RunToEnd());
    EXPECT_EQ(third.download.GetOutcome(), EpisodeDownload::Outcome::Succeeded);
    // The contents are those of the other address, so the file was really written by the third
    // download.
    EXPECT_EQ(Read(target), QByteArray(kBody, 'o'));
}

TEST_F(DownloadTest, ALostNetworkFailsTheDownloadAndSaysSo)
{
    Harness h(session.Settings(), session.Connections(), true);
    ASSERT_EQ(h.download.Start(QStringLiteral("Show"), Item(QStringLiteral("/slow.mp3"))),
        EpisodeDownload::Begin::Started);
    ASSERT_TRUE(h.WaitForBytes(1));
    // The slow transfer does not end by itself, so it is this call that ends it. The second call
    // must not add another notice, as the check for a single id shows.
    h.download.OnNetworkLost(false);
    h.download.OnNetworkLost(false); // told once is enough
    h.download.Stop(); // Cancel does nothing once the network is gone
    ASSERT_TRUE(h.RunToEnd());
    // The loss of the network decides the outcome: the later Stop() does not turn it into
    // "Download stopped.", and no cause line follows, since the notice explains it.
    EXPECT_EQ(h.download.StatusText(), QStringLiteral("Download failed."));
    EXPECT_TRUE(h.download.IsDisconnected());
    EXPECT_EQ(NoticeIds(h.download), std::vector<int> {21119});
    EXPECT_FALSE(Exists(partial));
}

TEST_F(DownloadTest, TheCardTakenOutEndsTheDownloadAndDownloadsMoveToMyDevice)
{
    device.MakeFolder(QStringLiteral("\\Storage Card"));
    // Both settings have to name the card before the download starts, because the target folder is
    // worked out in Start.
    session.Settings().SetDefaultStorage(2);
    session.Settings().SetDefaultStorageBackup(2);
    // Made while the card folder exists, so that its later absence counts as a removal.
    platform::StorageWatcher watcher(StorageProfileTable::StorageRoots(session.Registry()));
    Harness h(session.Settings(), session.Connections(), true);
    ASSERT_EQ(h.download.Start(QStringLiteral("Show"), Item(QStringLiteral("/slow.mp3"))),
        EpisodeDownload::Begin::Started);
    const QString cardPartial = QStringLiteral("\\Storage Card\\Podcasts\\Show\\Show 12_ Intro.qdl");
    EXPECT_EQ(h.download.PartialPath(), cardPartial);
    ASSERT_TRUE(h.WaitForBytes(1));

    // Another storage going away does not touch a download to the card.
    platform::TraceCapture trace;
    device.RemoveFolder(QStringLiteral("\\My Storage"));
    watcher.Poll();
    QCoreApplication::processEvents();
    // The trace proves that the message reached the download. Without it, the checks that follow
    // would also pass if the message had got lost. The text names the card although it was My
    // Storage that went.
    EXPECT_TRUE(trace.Contains(QStringLiteral("<TobPly> : [CDownloadFileDlg::OnDeviceChanged] Storage Card "
                                              "Remove (DBT_DEVICEREMOVECOMPLETE)\r\n")));
    EXPECT_TRUE(h.download.IsDownloading());
    EXPECT_TRUE(h.download.CanStop());

    device.RemoveFolder(QStringLiteral("\\Storage Card"));
    watcher.Poll();
    // The removal stops the transfer, which would otherwise stall until the server gives up.
    ASSERT_TRUE(h.RunToEnd());
    EXPECT_EQ(h.download.StatusText(), QStringLiteral("Download failed."));
    EXPECT_TRUE(h.download.IsCardRemoved());
    EXPECT_EQ(NoticeIds(h.download), std::vector<int> {21151});
    // Storage 0 is My Documents on the device itself, so later downloads have a place to go
    // without the card.
    EXPECT_EQ(session.Settings().GetDefaultStorage(), 0u);
    EXPECT_EQ(session.Settings().GetDownloadRoot(), QStringLiteral("\\My Documents\\Podcasts"));
    EXPECT_FALSE(Exists(cardPartial));
    EXPECT_EQ(WaitCursor::Count(), 0);
}

TEST_F(DownloadTest, AnExistingFinalNameKeepsTheWholeDownloadAsThePartialFile)
{
    // The target is there before the start. Start does not object to it: the whole body is
    // transferred, and the clash appears at the rename.
    device.WriteFile(target, "older");
    Harness h(session.Settings(), session.Connections(), true);
    ASSERT_EQ(h.download.Start(QStringLiteral("Show"), Item(QStringLiteral("/ep.mp3"))),
        EpisodeDownload::Begin::Started);
    ASSERT_TRUE(h.RunToEnd());
    EXPECT_EQ(h.download.GetOutcome(), EpisodeDownload::Outcome::RenameFailed);
    EXPECT_EQ(h.download.StatusText(), QStringLiteral("Creating %1\r\n failed.").arg(target));
    // The older file is not overwritten, and the new data is not lost either: it stays complete
    // under the partial name.
    EXPECT_EQ(Read(target), QByteArray("older"));
    EXPECT_EQ(Read(partial), QByteArray::fromStdString(*m_body));
}

TEST_F(DownloadTest, WithoutAContentLengthTheBarWaitsAtZeroThenJumpsToTheEnd)
{
    platform::TraceCapture trace;
    Harness h(session.Settings(), session.Connections(), true);
    ASSERT_EQ(h.download.Start(QStringLiteral("Show"), Item(QStringLiteral("/chunked.mp3"))),
        EpisodeDownload::Begin::Started);
    ASSERT_TRUE(h.RunToEnd());
    // With fewer reports the loop below would show little about how the bar behaves on the way.
    ASSERT_GT(h.progressMessages, 1);
    for (const auto& [position, size] : h.seen) {
        // The position cannot be worked out without a total, so both values keep their starting
        // state. The 200 KB are the feed's claim, not the server's.
        EXPECT_EQ(position, 0);
        EXPECT_EQ(size, QStringLiteral("0 KB / 200 KB"));
    }
    EXPECT_EQ(h.download.Position(), 100);
    // At the end the real amount is shown, over the total from the answer, which was never given
    // and so reads "0B".
    EXPECT_EQ(h.download.SizeText(), QStringLiteral("200 KB / 0B"));
    EXPECT_EQ(h.download.StatusText(), QStringLiteral("Download successful."));
    // The message is logged once, although several progress reports came in without a length.
    EXPECT_EQ(trace.Lines().count(QStringLiteral("<TobPly> : [CDownloadFileDlg::OnDownloadFeedStatus] "
                                                 "Exception : pContext->GetContentLength() == 0\r\n")),
        1);
}

namespace {

enum class Refusal { CardAbsent, InternalAbsent, NoNetwork, UnsupportedUrl, NoMedia };

// One reason for Start to refuse. The first field names the test, the refusal selects the
// preparation, and the rest is what Start must return and show; an empty notice list means that no
// notice is expected.
struct RefusalCase {
    const char* what;
    Refusal refusal;
    EpisodeDownload::Begin begin;
    std::vector<int> notices;
    const char* status;
};

class DownloadRefused : public DownloadTest, public ::testing::WithParamInterface<RefusalCase> { };

} // namespace

TEST_P(DownloadRefused, StartsNothingAndSaysWhy)
{
    const RefusalCase& c = GetParam();
    // Begins as an item that would download, so that each case below spoils one thing and the
    // refusal can be put down to it.
    FeedItem item = Item(QStringLiteral("/ep.mp3"));
    switch (c.refusal) {
    case Refusal::CardAbsent:
        // The card is chosen, but its folder was never made on this device.
        session.Settings().SetDefaultStorage(2);
        break;
    case Refusal::InternalAbsent:
        device.RemoveFolder(QStringLiteral("\\My Storage"));
        break;
    case Refusal::NoNetwork:
        session.Connections().Release();
        session.Connections().OnReachabilityChanged(Reachability::Disconnected);
        break;
    case Refusal::UnsupportedUrl:
        // The type stays audio/mpeg, so the refusal is due to the scheme and not to a lack of
        // media.
        item.enclosure.url = QStringLiteral("ftp://h.example/ep.mp3");
        break;
    case Refusal::NoMedia:
        item.enclosure.url = QStringLiteral("http://h.example/cover.jpg");
        item.enclosure.type = QStringLiteral("image/jpeg");
        break;
    }
    Harness h(session.Settings(), session.Connections(), true);
    EXPECT_EQ(h.download.Start(QStringLiteral("Show"), item), c.begin);
    EXPECT_FALSE(h.download.IsDownloading());
    // A refused start must not leave the screen kept awake, as no end of a transfer would follow
    // to release it.
    EXPECT_FALSE(h.download.HoldsPowerRequest());
    EXPECT_EQ(h.download.StatusText(), QString::fromUtf8(c.status));
    const auto notices = h.download.TakeNotices();
    // The sizes have to match before the loop, which indexes both lists with one counter.
    ASSERT_EQ(notices.size(), c.notices.size());
    for (size_t i = 0; i < notices.size(); ++i)
        EXPECT_EQ(notices[i].stringId, c.notices[i]);
    if (c.refusal == Refusal::UnsupportedUrl) {
        EXPECT_EQ(notices.front().text, QStringLiteral("Unsupported URL\r\n\"ftp://h.example/ep.mp3\""));
    }
    // Every reason is found before the server is contacted, even for the items whose address is
    // valid.
    EXPECT_EQ(server.Hits(), 0);
    EXPECT_FALSE(Exists(partial));
    // Once only: the object is not started again.
    EXPECT_EQ(h.download.Start(QStringLiteral("Show"), Item(QStringLiteral("/ep.mp3"))),
        EpisodeDownload::Begin::StartFailed);
}

// The status differs with the stage reached: a missing card or network gives "Connection failed.",
// while the other three leave "Connecting..." standing. A missing My Storage adds no notice here.
INSTANTIATE_TEST_SUITE_P(Table, DownloadRefused,
    ::testing::Values(RefusalCase {"CardAbsent", Refusal::CardAbsent, EpisodeDownload::Begin::CardAbsent,
                          {21150}, "Connection failed."},
        RefusalCase {"InternalAbsent", Refusal::InternalAbsent, EpisodeDownload::Begin::StorageAbsent, {},
            "Connecting..."},
        RefusalCase {"NoNetwork", Refusal::NoNetwork, EpisodeDownload::Begin::NoConnection, {21141},
            "Connection failed."},
        RefusalCase {"UnsupportedUrl", Refusal::UnsupportedUrl, EpisodeDownload::Begin::StartFailed, {21142},
            "Connecting..."},
        RefusalCase {
            "NoMedia", Refusal::NoMedia, EpisodeDownload::Begin::InvalidItem, {21044}, "Connecting..."}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(DownloadTest, TheScreensaverIsHeldForTheWholeDownloadAndReleasedAtEveryEnd)
{
    PrivateSessionBus sessionBus;
    if (sessionBus.Address().isEmpty())
        GTEST_SKIP() << "no dbus-daemon";
    // Set before the first Harness is made, so that its power request goes to the private bus and
    // not to the desktop's. Where no dbus-daemon can be started, the test is skipped.
    ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", sessionBus.Address().toUtf8());
    ScreenSaverService* saver = sessionBus.OfferScreenSaver();
    ASSERT_NE(saver, nullptr);

    {
        Harness h(session.Settings(), session.Connections(), true);
        ASSERT_EQ(h.download.Start(QStringLiteral("Show"), Item(QStringLiteral("/slow.mp3"))),
            EpisodeDownload::Begin::Started);
        EXPECT_TRUE(h.download.HoldsPowerRequest());
        EXPECT_EQ(saver->Inhibits(), 1);
        ASSERT_TRUE(h.WaitForBytes(1));
        EXPECT_TRUE(saver->Released().isEmpty());
        h.download.Stop();
        ASSERT_TRUE(h.RunToEnd());
        EXPECT_FALSE(h.download.HoldsPowerRequest());
        // The release travels over the bus and may arrive after the download has ended, so it is
        // awaited and not read at once.
        ASSERT_TRUE(WaitUntil([&] { return saver->Released().size() == 1; }));
    }
    {
        Harness h(session.Settings(), session.Connections(), true);
        ASSERT_EQ(h.download.Start(QStringLiteral("Show"), Item(QStringLiteral("/ep.mp3"))),
            EpisodeDownload::Begin::Started);
        ASSERT_TRUE(h.RunToEnd());
        // The second way to end is success. The service keeps counting across the blocks, hence 2
        // here and 3 below.
        ASSERT_TRUE(WaitUntil([&] { return saver->Released().size() == 2; }));
    }
    {
        // An object that goes away in the middle lets go as well.
        Harness h(session.Settings(), session.Connections(), true);
        ASSERT_EQ(h.download.Start(QStringLiteral("Show"), Item(QStringLiteral("/slow.mp3"))),
            EpisodeDownload::Begin::Started);
        ASSERT_TRUE(h.WaitForBytes(1));
    }
    // The harness went out of scope while its transfer was still stalled, so this release comes
    // from the destruction alone.
    ASSERT_TRUE(WaitUntil([&] { return saver->Released().size() == 3; }));
    // Three downloads and three requests: each asked once, however it ended.
    EXPECT_EQ(saver->Inhibits(), 3);
}
