// SPDX-License-Identifier: MIT
#include "AppFixture.h"
#include "TestScreens.h"

#include "net/CConnectionManager.h"
#include "platform/Trace.h"
#include "screens/frame/CAboutDlg.h"
#include "settings/CSettings.h"
#include "ui/SoftKeyBar.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace ui;

// Each test builds its own frame on the fixture's session, drives it with window messages, soft
// keys or changes to the device, and ends the run expecting exit code 0. Modal screens block the
// caller, so what must happen while one is open is done in a start hook or a timer.
class MainFrame : public AppTest { };

TEST_F(MainFrame, CreationBuildsTheFrameAndExitEndsTheRunInOrder)
{
    // Capturing starts before the frame exists and goes on past its end, so the lines written on
    // destruction are included.
    platform::TraceCapture trace;
    CMainFrame frame {session};
    ASSERT_TRUE(frame.Create());
    frame.show();
    QApplication::processEvents();
    ASSERT_NE(frame.VisibleMenuBar(), nullptr);
    EXPECT_EQ(frame.VisibleMenuBar()->MenuNumber(), 128);
    EXPECT_EQ(frame.VisibleMenuBar()->KeyText(0), QStringLiteral("Exit"));
    EXPECT_EQ(frame.VisibleMenuBar()->KeyText(1), QStringLiteral("Menu"));
    EXPECT_FALSE(frame.VisibleMenuBar()->BackKeyOverride());
    EXPECT_EQ(frame.windowTitle(), QStringLiteral("Podcasts"));
    EXPECT_EQ(frame.ShownTitle(), QStringLiteral("Podcasts"));
    EXPECT_TRUE(QFileInfo(device.Host(QStringLiteral("\\My Documents\\Podcasts"))).isDir());
    EXPECT_TRUE(session.Connections().IsWatching());
    EXPECT_NE(session.Subscriptions().Tree(), nullptr);
    EXPECT_TRUE(frame.View().IsRunning());
    EXPECT_EQ(frame.View().geometry(), frame.ScreenArea()->rect());

    // The key press only starts the exit; the loop run next carries it out, and the connection
    // watch is checked after that.
    frame.PressSoftKey(0); // Exit
    EXPECT_EQ(RunUntilQuit(), 0);
    EXPECT_FALSE(session.Connections().IsWatching());
    const QStringList lines = trace.Lines();
    const qsizetype exit = lines.indexOf(QStringLiteral("<TobPly> : [CMainFrame::OnFileExit] Quit\r\n"));
    const qsizetype frameEnd = lines.indexOf(QStringLiteral("<TobPly> : [CMainFrame::OnDestroy] Quit\r\n"));
    const qsizetype viewEnd
        = lines.indexOf(QStringLiteral("<TobPly> : [CTobrinPlayerView::OnDestroy] Quit\r\n"));
    // A missing line has index -1. With exit known to be 0 or more, the two comparisons below fail
    // for a missing line as well as for a wrong order.
    ASSERT_GE(exit, 0);
    EXPECT_GT(frameEnd, exit);
    EXPECT_GT(viewEnd, frameEnd);
}

// One status sent to the frame and what must follow: whether the screen in front gets
// WM_NETWORK_LOST, and whether the connection handle is 0 afterwards. The two are separate, as
// status 17 releases the connection without telling the screen.
struct DisconnectCase {
    platform::WPARAM status;
    bool networkLost;
    bool released;
};

class MainFrameDisconnect : public AppTest, public ::testing::WithParamInterface<DisconnectCase> { };

TEST_P(MainFrameDisconnect, TellsTheScreenInFrontAndReleasesByStatus)
{
    CMainFrame frame {session};
    ASSERT_TRUE(frame.Create());
    frame.show();
    CConnectionManager& connections = session.Connections();
    connections.OnReachabilityChanged(Reachability::Online);
    // A connection must be held first, or a handle of 0 later would not show that the status
    // released it.
    ASSERT_TRUE(connections.Connect(QStringLiteral("http://127.0.0.1/feed.xml")));
    platform::Messages::Send(frame.Handle(), platform::WM_CONNECTED, 16, 0);
    EXPECT_TRUE(frame.IsConnected());

    ScreenProbe screen;
    ConnectionHandle after = 0;
    ScopedStartHook hook([&](ScreenFrame& s) {
        platform::Messages::Send(frame.Handle(), platform::WM_CONNECTION_STATUS, GetParam().status, 0);
        // Read while the screen is still open, so the value shows the effect of the status message
        // alone and not of the release further down.
        after = connections.GetConnection();
        s.EndScreen(ID_DONE);
    });
    screen.Run(&frame.View());
    EXPECT_EQ(screen.Count(platform::WM_NETWORK_LOST, 0), GetParam().networkLost ? 1 : 0);
    EXPECT_EQ(after == 0, GetParam().released);
    // Holds for all the statuses, including 16 and 0, which leave the handle in place.
    EXPECT_FALSE(frame.IsConnected());
    // With statuses 16 and 0 the connection is still held here, so it is given back before the
    // frame closes.
    connections.Release();
    EXPECT_EQ(CloseAndRun(frame), 0);
}

INSTANTIATE_TEST_SUITE_P(Status, MainFrameDisconnect,
    ::testing::Values(DisconnectCase {32, true, true}, DisconnectCase {34, true, true},
        DisconnectCase {17, false, true}, DisconnectCase {16, false, false},
        DisconnectCase {0, false, false}),
    [](const auto& info) { return "wParam" + std::to_string(info.param.status); });

TEST_F(MainFrame, ReloadRequestBecomesARefreshForTheScreenInFront)
{
    CMainFrame frame {session};
    ASSERT_TRUE(frame.Create());
    frame.show();
    // Started after the frame is shown, because the trace is compared as a whole: lines from
    // creation, or one extra line from the reload, would fail it.
    platform::TraceCapture trace;
    ScreenProbe screen;
    ScopedStartHook hook([&](ScreenFrame& s) {
        // Posted rather than sent, so that the request arrives through the loop of the open
        // screen. The timer leaves 50 ms for it and for the refresh that follows before the screen
        // ends.
        platform::Messages::Post(frame.Handle(), platform::WM_RELOAD_REQUEST, 0, 0);
        QTimer::singleShot(50, &s, [&s]() { s.EndScreen(ID_DONE); });
    });
    screen.Run(&frame.View());
    EXPECT_EQ(screen.Count(platform::WM_REFRESH_LIST, 0), 1);
    EXPECT_EQ(trace.Lines(),
        QStringList(
            {QStringLiteral(
                 "<TobPly> : [CMainFrame::OnChannelRefresh] Reload Episode List ========[Step 2]\r\n"),
                QStringLiteral(
                    "<TobPly> : [CMainFrame::OnChannelRefresh] Reload Episode List ========[Step 3]\r\n")}));
    // With the main view in front the request has no effect.
    platform::Messages::Send(frame.Handle(), platform::WM_RELOAD_REQUEST, 0, 0);
    QApplication::processEvents();
    EXPECT_EQ(CloseAndRun(frame), 0);
}

TEST_F(MainFrame, MenuAboutRunsTheAboutScreenAndTheMainViewComesBack)
{
    CMainFrame frame {session};
    ASSERT_TRUE(frame.Create());
    frame.show();
    QString aboutTitle;
    bool wasAbout = false;
    // Takes the place of a user's choice in the popup: it picks item 57664 if the menu has it, and
    // otherwise returns 0, in which case no About screen is seen and the test fails.
    SoftKeyBar::SetPopupHookForTest([](MenuItem& popup) { return popup.Find(57664) ? 57664 : 0; });
    ScopedStartHook hook([&](ScreenFrame& s) {
        wasAbout = qobject_cast<CAboutDlg*>(&s) != nullptr;
        // Has to be read here, as the title is back to that of the main view once the screen has
        // closed.
        aboutTitle = frame.ShownTitle();
        frame.PressSoftKey(0); // Done
    });
    frame.PressSoftKey(1); // Menu, then About
    QApplication::processEvents();
    // The hook is static and would outlast this test, so it is taken out before the checks.
    SoftKeyBar::SetPopupHookForTest(nullptr);
    EXPECT_TRUE(wasAbout);
    EXPECT_EQ(aboutTitle, QStringLiteral("About"));
    EXPECT_EQ(frame.ShownTitle(), QStringLiteral("Podcasts"));
    EXPECT_EQ(frame.VisibleMenuBar()->MenuNumber(), 128);
    EXPECT_EQ(CloseAndRun(frame), 0);
}

TEST_F(MainFrame, OptionsCleansUnfinishedDownloadsWhateverItsResult)
{
    int optionsRuns = 0;
    // Declared before the frame and so destroyed after it. It supplies a probe in place of the
    // options screen and returns null for other commands.
    TestScreens screens([&](int command) -> std::unique_ptr<ScreenFrame> {
        if (command != ID_OPTIONS)
            return nullptr;
        ++optionsRuns;
        return std::make_unique<ScreenProbe>(ScreenTemplate {226, 208, false, 21050});
    });
    CMainFrame frame {session};
    ASSERT_TRUE(frame.Create());
    frame.show();
    // The storage is chosen before the download root is asked for, so that the files below land in
    // the folder the cleaning will look at.
    session.Settings().SetDefaultStorage(0);
    const QString root = session.Settings().GetDownloadRoot();
    ASSERT_FALSE(root.isEmpty());
    // Only this file may survive. The partial one lies a folder deeper, so the cleaning must go
    // into subfolders, and the empty .mp3 shows that size counts as well as the extension.
    device.WriteFile(root + QStringLiteral("\\Show\\episode.mp3"), "audio");
    device.WriteFile(root + QStringLiteral("\\Show\\Deep\\episode2.qdl"), "partial");
    device.WriteFile(root + QStringLiteral("\\Show\\empty.mp3"), "");
    frame.View().SetScreenFactory(screens);
    // Ends with cancel, so the cleaning cannot depend on Done.
    ScopedStartHook hook([](ScreenFrame& s) { s.EndScreen(ID_CANCEL_KEY); });
    platform::Messages::Send(frame.Handle(), platform::WM_COMMAND, ID_OPTIONS, 0);
    EXPECT_EQ(optionsRuns, 1);
    EXPECT_TRUE(QFile::exists(device.Host(root + QStringLiteral("\\Show\\episode.mp3"))));
    EXPECT_FALSE(QFile::exists(device.Host(root + QStringLiteral("\\Show\\Deep\\episode2.qdl"))));
    EXPECT_FALSE(QFile::exists(device.Host(root + QStringLiteral("\\Show\\empty.mp3"))));
    EXPECT_EQ(CloseAndRun(frame), 0);
}

TEST_F(MainFrame, ClosingTheWindowDuringAModalScreenEndsTheRun)
{
    CMainFrame frame {session};
    ASSERT_TRUE(frame.Create());
    frame.show();
    ScreenProbe screen;
    int result = 0;
    ScopedStartHook hook([&](ScreenFrame&) { frame.close(); });
    // Started from a timer so that the screen runs inside the main loop below. Closing the frame
    // then has to end two nested loops, the screen's with IDCANCEL and the program's with 0.
    QTimer::singleShot(0, [&]() { result = screen.Run(&frame.View()); });
    EXPECT_EQ(RunUntilQuit(), 0);
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_FALSE(frame.isVisible());
}

TEST_F(MainFrame, ACardTakenOutWhileRunningMovesDownloadsOffTheCard)
{
    device.MakeFolder(QStringLiteral("\\Storage Card"));
    // This is storage 1, the place the downloads are expected to move to.
    device.MakeFolder(QStringLiteral("\\My Storage"));
    CMainFrame frame {session};
    ASSERT_TRUE(frame.Create());
    session.Settings().SetDefaultStorage(2);
    platform::TraceCapture trace;
    device.RemoveFolder(QStringLiteral("\\Storage Card"));
    // The test sends no message about the card: the frame must notice the missing folder while
    // events are processed. The deadline turns a change that is never noticed into a failed check
    // after ten seconds instead of a hang.
    QDeadlineTimer deadline(10000);
    while (session.Settings().GetDefaultStorage() == 2 && !deadline.hasExpired())
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(session.Settings().GetDefaultStorage(), 1u);
    EXPECT_TRUE(trace.Contains(QStringLiteral("<TobPly> : [CMainFrame::OnDeviceChanged] Start >>> \r\n")));
    platform::Messages::Post(frame.Handle(), platform::WM_CLOSE, 0, 0);
    EXPECT_EQ(RunUntilQuit(), 0);
}

TEST_F(MainFrame, ADamagedSubscriptionFileIsToldOnceTheMainViewShows)
{
    QByteArray body;
    for (int i = 1; i <= 5; ++i) {
        // The NUL goes in before the third outline, leaving two channels ahead of it and three
        // behind. A reader that stopped there would report 2 and not 5.
        if (i == 3)
            body += '\0';
        body += "<outline title=\"C" + QByteArray::number(i) + "\" xmlUrl=\"http://example.org/"
            + QByteArray::number(i) + "\"/>";
    }
    ASSERT_TRUE(session.Settings().Load());
    device.WriteFile(session.Settings().GetSubscriptionFilePath(), "<opml><body>" + body + "</body></opml>");
    session.Settings().Save();

    ScopedMessageBoxes boxes;
    CMainFrame frame {session};
    ASSERT_TRUE(frame.Create());
    frame.show();
    QApplication::processEvents();
    QApplication::processEvents();
    // Exactly one box, so the damage is not reported a second time.
    ASSERT_EQ(boxes.boxes.size(), 1);
    // The NUL does not end the document: the channels after it are read too.
    EXPECT_TRUE(boxes.boxes[0].text.contains(QLatin1String("5 channel(s) could be read")))
        << boxes.boxes[0].text.toStdString();
    EXPECT_EQ(boxes.boxes[0].caption, QStringLiteral("Podcasts"));
    EXPECT_EQ(session.Subscriptions().Channels().size(), 5u);
    EXPECT_EQ(CloseAndRun(frame), 0);
}

TEST_F(MainFrame, ACardChangeReachesEveryOpenScreenForemostFirstAfterTheFramesRule)
{
    // Records when it hears of a card change, and what the frame's rule left.
    class CardProbe : public ScreenProbe {
    public:
        CardProbe(const char* name, QStringList& heard, CSettings& settings)
            : m_name(QString::fromLatin1(name))
            , m_heard(heard)
            , m_settings(settings)
        {
        }

    protected:
        platform::LRESULT OnMessage(
            std::uint32_t message, platform::WPARAM wParam, platform::LPARAM lParam, bool& handled) override
        {
            // Notes the storage at the moment the message arrives, then passes it on to the base
            // class. An entry of "upper:2" would mean that the screen heard before the frame had
            // moved the downloads.
            if (message == platform::WM_DEVICECHANGE)
                m_heard << QStringLiteral("%1:%2").arg(m_name).arg(m_settings.GetDefaultStorage());
            return ScreenProbe::OnMessage(message, wParam, lParam, handled);
        }

    private:
        QString m_name;
        QStringList& m_heard;
        CSettings& m_settings;
    };
    device.MakeFolder(QStringLiteral("\\My Storage"));
    CMainFrame frame {session};
    ASSERT_TRUE(frame.Create());
    frame.show();
    session.Settings().SetDefaultStorage(2);
    QStringList heard;
    CardProbe lower("lower", heard, session.Settings());
    CardProbe upper("upper", heard, session.Settings());
    ScopedStartHook hook([&](ScreenFrame& s) {
        // The lower screen's start runs the upper one, whose own start then enters this hook again
        // and sends the change with both open. The lower screen is ended only after the upper one
        // has returned.
        if (&s == &lower) {
            upper.Run(&lower);
            s.EndScreen(ID_DONE);
            return;
        }
        platform::Messages::Send(frame.Handle(), platform::WM_DEVICECHANGE, 0x8004, 0);
        s.EndScreen(ID_DONE);
    });
    lower.Run(&frame.View());
    // The removal moved downloads off the card before any screen heard of it.
    EXPECT_EQ(heard, (QStringList {QStringLiteral("upper:1"), QStringLiteral("lower:1")}));
    EXPECT_EQ(CloseAndRun(frame), 0);
}
