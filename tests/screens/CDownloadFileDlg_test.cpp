// SPDX-License-Identifier: MIT
#include "screens/episodes/CDownloadFileDlg.h"

#include "episodes/EpisodeFiles.h"
#include "helpers/LoopbackServer.h"
#include "helpers/ScopedFileSizeLimit.h"
#include "helpers/TempDevice.h"
#include "helpers/TestSession.h"
#include "helpers/WaitUntil.h"
#include "net/CConnectionManager.h"
#include "platform/FileSystem.h"
#include "platform/Strings.h"
#include "settings/CSettings.h"
#include "ui/ControlHelpers.h"
#include "ui/ScreenProbe.h"
#include "ui/SoftKeyBar.h"
#include "ui/TextLabel.h"
#include "util/PartialFileLock.h"

#include <QFontMetrics>
#include <QLabel>
#include <QProgressBar>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace ui;
using platform::FileSystem;

namespace {

// Drives the download screen against a loopback HTTP server and checks what it shows, which box it
// raises, what Run returns and what is left on disk. The fixture loads the settings, reports the
// network as online and starts the server before a screen is built. Run blocks until the screen
// ends, so the steps in between happen in a ScopedStartHook or a timer, which mostly store values
// in locals that are compared after Run returns. One parameterized test walks through the ways a
// started download can end; the tests after it cover screens that close without sending a request.
constexpr size_t kBody = 300000;
constexpr size_t kSlowBody = 400000;
// A quarter of kSlowBody: 100000 of 400000 bytes is the 25 percent and the "100 KB / 400 KB" that
// the slow cases expect.
constexpr size_t kSlowSent = 100000;

// Cancel and NetworkLost select the slow body and step in at 25 percent. Nothing and Fail both let
// the download end by itself; Fail only leaves out the check of the final size text.
enum class Act { Nothing, Cancel, NetworkLost, Fail };

struct DownloadCase {
    const char* name;
    const char* path;
    Act act;
    // The whole status text, compared exactly; a cause follows after "\r\n".
    const char* status;
    // The id of the string that the one expected box must show.
    int box; ///< 0: none
    bool fileThere;
    int bar; ///< at the end: full only for a whole file
    int barSlack = 0; ///< the bar may stop this much short: the write that failed held up to 16 KB
    std::int64_t fileSizeLimit = 0; ///< 0: none; else writes past it fail as on a full disk
};

class DownloadScreen : public ::testing::TestWithParam<DownloadCase> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(session.Settings().Load());
        session.Connections().OnReachabilityChanged(Reachability::Online);
        // Held by shared pointer because the handlers run after SetUp has returned; each one that
        // needs the body keeps a reference instead of a copy of the 400000 bytes.
        auto body = std::make_shared<std::string>(kSlowBody, 'a');
        server.Http().Get("/ep.mp3", [body](const httplib::Request&, httplib::Response& r) {
            r.set_content(body->substr(0, kBody), "audio/mpeg");
        });
        server.Http().Get("/slow.mp3", [this, body](const httplib::Request&, httplib::Response& r) {
            r.set_content_provider(
                kSlowBody, "audio/mpeg", [this, body](size_t offset, size_t, httplib::DataSink& sink) {
                    // httplib calls the provider again with the offset reached so far. The first
                    // call sends 100000 bytes; the second stalls, and "&& false" makes it return
                    // false whatever Stall returns, so the body is never completed.
                    if (offset >= kSlowSent)
                        return server.Stall(20000) && false;
                    sink.write(body->data(), kSlowSent);
                    return true;
                });
        });
        server.Http().Get("/missing.mp3", [](const httplib::Request&, httplib::Response& r) {
            r.status = 404;
            r.set_content("not here", "text/plain");
        });
        // Announces the whole body; the connection drops after a third.
        server.Http().Get("/cut.mp3", [body](const httplib::Request&, httplib::Response& r) {
            r.set_content_provider(
                kBody, "audio/mpeg", [body](size_t offset, size_t, httplib::DataSink& sink) {
                    // kBody / 3 is 100000. The first call, at offset 0, sends exactly that; the
                    // next comes with offset 100000 and returns false, which ends the response
                    // 200000 bytes short of the announced length.
                    if (offset >= kBody / 3)
                        return false;
                    sink.write(body->data() + offset, kBody / 3 - offset);
                    return true;
                });
        });
        ASSERT_TRUE(server.Start());
    }
    // Runs before the members are destroyed, so a test that reported Disconnected does not leave
    // the session in that state while it is torn down.
    void TearDown() override
    {
        session.Connections().OnReachabilityChanged(Reachability::Online);
    }

    // The colon in the title is deliberate: a file name gets an underscore in its place, as the
    // expected target "Show 12_ Intro.mp3" shows. ClassifyEpisode comes last, when the enclosure
    // is filled in.
    FeedItem Item(const char* path, long long length) const
    {
        FeedItem item;
        item.title = QStringLiteral("Show 12: Intro");
        item.enclosure.url = server.Url(QString::fromLatin1(path));
        item.enclosure.type = QStringLiteral("audio/mpeg");
        item.enclosure.length = length;
        ClassifyEpisode(item);
        return item;
    }

    // Also false when no menu bar is visible, so a false alone does not prove that a disabled key
    // is on show. The tests pair it with a key that must be enabled.
    bool Key(int index) const
    {
        return device.VisibleMenuBar() && device.VisibleMenuBar()->IsKeyEnabled(index);
    }

    // The order matters: the session is built on temp, and destruction runs backwards, so the
    // device window goes first and the temporary files last.
    TempDevice temp;
    TestSession session {temp};
    LoopbackServer server;
    ShownDevice device;
};

} // namespace

// Runs once per DownloadCase. The hook takes part while the download runs and notes what the
// screen shows at the start, in the middle and at the end; the comparisons with the case follow
// after Run.
TEST_P(DownloadScreen, ShowsTheDownloadAndHowItEnded)
{
    const DownloadCase& c = GetParam();
    ScopedMessageBoxes boxes;
    CDownloadFileDlg screen(session);
    const bool slow = c.act == Act::Cancel || c.act == Act::NetworkLost;
    // The announced length matches the body the route serves in full, also for the route that
    // breaks off and the one that answers 404.
    screen.SetRequest(QStringLiteral("Show"), Item(c.path, slow ? kSlowBody : kBody));
    screen.Download().SetRetryDelays({});
    QString opening;
    int statusHeightAtStart = -1;
    QString name;
    int middle = -1;
    QString middleSize;
    QList<bool> keysWhileRunning;
    QList<bool> keysAtEnd;
    int barAtEnd = -1;
    QString statusAtEnd;
    bool ended = false;
    ScopedStartHook hook([&](ScreenFrame& s) {
        // The hook is called for whichever screen starts, so others are passed over.
        if (&s != &screen)
            return;
        opening = screen.StatusLabel()->Text();
        statusHeightAtStart = screen.StatusLabel()->height();
        name = screen.NameLabel()->Text();
        keysWhileRunning = {Key(0), Key(1)};
        if (slow) {
            // Part of the body has come: the bar shows how much.
            WaitUntil([&] { return screen.ProgressBar()->value() == 25; }, 10000);
            // The server stalls after the first quarter, so the bar and the size text hold still
            // while they are read.
            middle = screen.ProgressBar()->value();
            middleSize = screen.SizeLabel()->Text();
            // Back does not close a running download.
            s.Dispatch(platform::WM_COMMAND, IDCANCEL, 0);
            // A result of -1 means that the screen has not been ended.
            EXPECT_EQ(s.Result(), -1);
        }
        if (c.act == Act::Cancel)
            device.PressSoftKey(1);
        if (c.act == Act::NetworkLost)
            s.Dispatch(platform::WM_NETWORK_LOST, 0, 0);
        ended = WaitUntil([&] { return !screen.Download().IsDownloading(); }, 15000);
        // Lets events still queued at the end of the download reach the keys and labels before
        // they are read.
        QCoreApplication::processEvents();
        keysAtEnd = {Key(0), Key(1)};
        barAtEnd = screen.ProgressBar()->value();
        statusAtEnd = screen.StatusLabel()->Text();
        // A cause line makes the status row taller, and the bar sits below it.
        const QRect status = screen.StatusLabel()->geometry();
        // The line feed in the text tells the two layouts apart: with a cause the label must hold
        // at least two lines of its font, without one it must keep the height it had at the start.
        if (statusAtEnd.contains(QLatin1Char('\n')))
            EXPECT_GE(status.height(), 2 * QFontMetrics(screen.StatusLabel()->LabelFont()).height());
        else
            EXPECT_EQ(status.height(), statusHeightAtStart);
        EXPECT_GT(screen.ProgressBar()->geometry().top(), status.bottom());
        // The action key after the end changes nothing.
        s.Dispatch(platform::WM_COMMAND, IDOK, 0);
        EXPECT_EQ(screen.StatusLabel()->Text(), statusAtEnd);
        // Key 0 was disabled during the download; now it must close the screen with ID_DONE.
        device.PressSoftKey(0);
        WaitUntil([&] { return s.Result() == ID_DONE; }, 2000);
        // If the key did not close the screen, it is ended with -2, so that Run returns and the
        // comparison with ID_DONE fails instead of the test hanging.
        if (s.Result() == -1)
            s.EndScreen(-2);
    });
    {
        // The block keeps the limit to the run of the screen; it is lifted before the checks
        // below. Set() must be true only for a case that asks for a limit, so a limit that could
        // not be applied stops the test here.
        ScopedFileSizeLimit limit(c.fileSizeLimit);
        ASSERT_EQ(limit.Set(), c.fileSizeLimit > 0);
        EXPECT_EQ(screen.Run(&device), ID_DONE);
    }
    // Without an end in time, the values noted at the end describe a download still running, so
    // comparing them would mislead.
    ASSERT_TRUE(ended);
    EXPECT_EQ(opening, QStringLiteral("Download..."));
    EXPECT_EQ(name, QStringLiteral("Show 12: Intro"));
    EXPECT_EQ(keysWhileRunning, (QList<bool> {false, true}));
    if (slow) {
        EXPECT_EQ(middle, 25);
        EXPECT_EQ(middleSize, QStringLiteral("100 KB / 400 KB"));
    } else if (c.act == Act::Nothing) {
        EXPECT_EQ(screen.SizeLabel()->Text(), QStringLiteral("300 KB / 300 KB"));
    }
    EXPECT_EQ(keysAtEnd, (QList<bool> {true, false}));
    // With no slack the two checks amount to equality. For DiskFull they allow 44 to 50: the limit
    // of 150000 is half of 300000, less up to 6 points.
    EXPECT_LE(barAtEnd, c.bar);
    EXPECT_GE(barAtEnd, c.bar - c.barSlack);
    EXPECT_EQ(statusAtEnd, QString::fromLatin1(c.status));
    if (c.box == 0) {
        EXPECT_TRUE(boxes.boxes.isEmpty());
    } else {
        // Must stop the test on failure, since the next lines index the list.
        ASSERT_EQ(boxes.boxes.size(), 1);
        EXPECT_EQ(boxes.boxes[0].text, platform::Strings::Get(c.box));
        // Both flags have to be set; other style bits are masked out and do not matter.
        EXPECT_EQ(boxes.boxes[0].style & (MB_ICONERROR | MB_TOPMOST), MB_ICONERROR | MB_TOPMOST);
    }
    const QString target = screen.Download().TargetPath();
    EXPECT_EQ(target, session.Settings().GetDownloadRoot(QStringLiteral("Show\\Show 12_ Intro.mp3")));
    EXPECT_EQ(FileSystem::Exists(target), c.fileThere);
    // The partial file has to be gone after every outcome: a finished download leaves only the
    // target, a failed or stopped one leaves neither.
    EXPECT_FALSE(FileSystem::Exists(screen.Download().PartialPath()));
    EXPECT_FALSE(screen.Download().HoldsPowerRequest());
}

// The bar keeps the share that arrived: CutOff gets 100000 of 300000 bytes, which is 33, and
// NotFound stays at 0 although the 404 has a short body of its own. Only NetworkLost expects a
// box; the other failures are told in the status text.
INSTANTIATE_TEST_SUITE_P(Outcomes, DownloadScreen,
    ::testing::Values(DownloadCase {"Success", "/ep.mp3", Act::Nothing, "Download successful.", 0, true, 100},
        DownloadCase {"Cancel", "/slow.mp3", Act::Cancel, "Download stopped.", 0, false, 25},
        DownloadCase {"NetworkLost", "/slow.mp3", Act::NetworkLost, "Download failed.", 21119, false, 25},
        DownloadCase {"NotFound", "/missing.mp3", Act::Fail,
            "Download failed.\r\nThe server answered 404 Not Found", 0, false, 0},
        DownloadCase {"CutOff", "/cut.mp3", Act::Fail,
            "Download failed.\r\nThe connection broke off after 100 KB", 0, false, 33},
        // 150 000 of the 300 000 bytes fit; the write that failed may have
        // held up to 16 KB (6 points) of what came before the limit.
        DownloadCase {"DiskFull", "/ep.mp3", Act::Fail, "Download failed.\r\nNo space left on the device", 0,
            false, 50, 6, 150000}),
    [](const ::testing::TestParamInfo<DownloadCase>& info) { return std::string(info.param.name); });

// The refusal must come before any request and leave the other download's partial file as it was.
TEST_F(DownloadScreen, AFileAlreadyBeingDownloadedIsRefusedAndTheScreenCloses)
{
    // Another download (a podcasts-cli run, or an episode of the same
    // title) holds the partial file.
    const QString target = session.Settings().GetDownloadRoot(QStringLiteral("Show\\Show 12_ Intro.mp3"));
    const QString partial = session.Settings().GetDownloadRoot(QStringLiteral("Show\\Show 12_ Intro.qdl"));
    // Known contents, so that the check at the end can tell an untouched file from one that was
    // truncated or overwritten.
    temp.WriteFile(partial, "the other download's bytes");
    // Declared before the screen, so the lock is held for as long as the screen exists.
    PartialFileLock other;
    ASSERT_EQ(other.Acquire(partial), PartialFileLock::Take::Held);

    ScopedMessageBoxes boxes;
    CDownloadFileDlg screen(session);
    screen.SetRequest(QStringLiteral("Show"), Item("/ep.mp3", kBody));
    // A screen that downloaded anyway would wait for Done: it is ended once
    // its download has.
    ScopedStartHook hook([&](ScreenFrame& s) {
        // If the screen has already ended itself by the time the hook runs, its result is no
        // longer -1 and there is nothing to wait for.
        if (&s != &screen || s.Result() != -1)
            return;
        WaitUntil([&] { return !screen.Download().IsDownloading(); }, 15000);
        s.EndScreen(-2);
    });
    EXPECT_EQ(screen.Run(&device), ID_CANCEL_KEY);
    ASSERT_EQ(boxes.boxes.size(), 1);
    EXPECT_EQ(boxes.boxes[0].text, target + QStringLiteral("\r\nis already being downloaded."));
    EXPECT_EQ(server.Hits(), 0);
    // A missing or unreadable file is compared as empty and so fails the check too.
    EXPECT_EQ(FileSystem::ReadAll(partial).value_or(QByteArray()), QByteArray("the other download's bytes"));
    EXPECT_FALSE(FileSystem::Exists(target));
}

// The same refusal as the user meets it: the real box inside the device
// window, answered with Return, and the screen closes after it.
TEST_F(DownloadScreen, TheRefusalIsARealBoxInsideTheWindowThatReturnCloses)
{
    const QString target = session.Settings().GetDownloadRoot(QStringLiteral("Show\\Show 12_ Intro.mp3"));
    const QString partial = session.Settings().GetDownloadRoot(QStringLiteral("Show\\Show 12_ Intro.qdl"));
    temp.WriteFile(partial, "the other download's bytes");
    PartialFileLock other;
    ASSERT_EQ(other.Acquire(partial), PartialFileLock::Take::Held);

    CDownloadFileDlg screen(session);
    screen.SetRequest(QStringLiteral("Show"), Item("/ep.mp3", kBody));
    QString shown;
    QTimer poll;
    poll.setInterval(20);
    // The box keeps Run from returning, so it is answered from a timer that looks for the visible
    // layer every 20 ms.
    QObject::connect(&poll, &QTimer::timeout, &poll, [&]() {
        auto* layer = device.DeviceScreen()->findChild<QWidget*>(QStringLiteral("MessageBoxLayer"));
        if (!layer || !layer->isVisible())
            return;
        // Stopped before the key is sent, so that Return is pressed once only.
        poll.stop();
        if (auto* text = layer->findChild<QLabel*>(QStringLiteral("MessageBoxText")))
            shown = text->text();
        // Sent to whichever control has the focus, which also checks that the box took it.
        QTest::keyClick(ControlHelpers::FocusWidget(), Qt::Key_Return);
    });
    poll.start();
    // A box nobody answered would hold the screen: it is ended for the test to go on.
    QTimer::singleShot(15000, &screen, [&] { screen.EndScreen(-2); });
    EXPECT_EQ(screen.Run(&device), ID_CANCEL_KEY);
    // Stays empty if no box was found, so a missing box fails here as well.
    EXPECT_TRUE(shown.contains(QStringLiteral("is already being downloaded."))) << shown.toStdString();
    EXPECT_EQ(server.Hits(), 0);
    EXPECT_EQ(FileSystem::ReadAll(partial).value_or(QByteArray()), QByteArray("the other download's bytes"));
}

TEST_F(DownloadScreen, WithoutANetworkItClosesAtOnceAfterSayingSo)
{
    // Reported before the screen is built; the fixture had set Online.
    session.Connections().OnReachabilityChanged(Reachability::Disconnected);
    ScopedMessageBoxes boxes;
    CDownloadFileDlg screen(session);
    screen.SetRequest(QStringLiteral("Show"), Item("/ep.mp3", kBody));
    EXPECT_EQ(screen.Run(&device), ID_CANCEL_KEY);
    ASSERT_EQ(boxes.boxes.size(), 1);
    EXPECT_EQ(boxes.boxes[0].text, platform::Strings::Get(21141));
    // Run has returned but the screen object still exists, so its last status can be read.
    EXPECT_EQ(screen.StatusLabel()->Text(), QStringLiteral("Connection failed."));
    EXPECT_EQ(server.Hits(), 0);
}
