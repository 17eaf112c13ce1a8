// SPDX-License-Identifier: MIT
#include "helpers/MessageRecorder.h"
#include "platform/Messages.h"
#include "platform/Trace.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

using namespace platform;

TEST(PostedMessages, ArriveOnTheWindowThreadInOrder)
{
    MessageRecorder window;
    // The worker gets a copy of the handle only; the recorder itself stays with the test's thread.
    QThread* worker = QThread::create([h = window.Handle()] {
        for (int i = 0; i < 100; ++i)
            Messages::Post(h, WM_DOWNLOAD_FEED_STATUS, WPARAM(i), 0);
        // Sent last as an end mark: as order is kept, its arrival means that the 100 messages
        // before it have arrived too.
        Messages::Post(h, WM_DOWNLOAD_DONE, 5, 7);
    });
    worker->start();
    ASSERT_TRUE(window.WaitFor(WM_DOWNLOAD_DONE));
    // A QThread must have finished before it is deleted.
    worker->wait();
    delete worker;
    ASSERT_EQ(window.Messages().size(), 101);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(window.Messages()[i].wParam, WPARAM(i));
    EXPECT_EQ(window.Messages().last().lParam, 7);
}

TEST(PostedMessages, ToAGoneWindowAreRefused)
{
    // The handle outlives its window on purpose of the test; the inner scope destroys the recorder
    // before the calls below.
    WindowHandle gone = 0;
    {
        MessageRecorder window;
        gone = window.Handle();
        EXPECT_TRUE(Messages::IsWindow(gone));
    }
    EXPECT_FALSE(Messages::IsWindow(gone));
    EXPECT_FALSE(Messages::Post(gone, WM_USER));
    EXPECT_EQ(Messages::Send(gone, WM_USER), 0);
}

TEST(PostedMessages, SendRunsTheHandlerAndBroadcastReachesTopLevelWindows)
{
    // The handler doubles wParam, so 42 for 21 can only come from the handler's own return value.
    MessageWindow echo([](std::uint32_t m, WPARAM w, LPARAM) { return LRESULT(m == WM_USER ? w * 2 : 0); });
    EXPECT_EQ(Messages::Send(echo.Handle(), WM_USER, 21), 42);
    LRESULT fromWorker = 0;
    QThread* worker = QThread::create([&] { fromWorker = Messages::Send(echo.Handle(), WM_USER, 4); });
    worker->start();
    // The worker sits in Send while this thread handles events, which gives a handler that runs on
    // the window's thread its turn. A bare wait() here could leave both threads waiting for each
    // other.
    while (!worker->isFinished())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    worker->wait();
    delete worker;
    EXPECT_EQ(fromWorker, 8);

    MessageRecorder top, child;
    top.Window().SetTopLevel(true);
    Messages::Broadcast(WM_DEVICECHANGE, DBT_DEVICEARRIVAL);
    ASSERT_TRUE(top.WaitFor(WM_DEVICECHANGE));
    // One more round of events gives a message wrongly sent to the child the chance to arrive
    // before the count is checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(child.Count(WM_DEVICECHANGE), 0);
    EXPECT_EQ(top.Messages().first().wParam, DBT_DEVICEARRIVAL);
}

TEST(TraceOutput, TobLinesHaveTheTagAndEnding)
{
    TraceCapture trace;
    // Tob adds the tag, the brackets and the line ending itself, while Write passes its text on
    // unchanged.
    Trace::Tob(QStringLiteral("CMainFrame::OnDestroy"), QStringLiteral("Quit"));
    Trace::Write(QStringLiteral("[TOBRIN] x\r\n"));
    EXPECT_EQ(trace.Lines(),
        (QStringList {QStringLiteral("<TobPly> : [CMainFrame::OnDestroy] Quit\r\n"),
            QStringLiteral("[TOBRIN] x\r\n")}));
}

#include "helpers/TempDevice.h"
#include "platform/StorageWatcher.h"

TEST(StorageWatcherEvents, FolderComingAndGoingBecomesArrivalAndRemoval)
{
    TempDevice device;
    MessageRecorder frame;
    frame.Window().SetTopLevel(true);
    StorageWatcher watcher({QStringLiteral("\\Storage Card")}, 10);
    // The folder does not exist yet at this point, so the watcher starts from "absent" and the
    // creation below is a change.
    watcher.Start();
    device.MakeFolder(QStringLiteral("\\Storage Card"));
    ASSERT_TRUE(frame.WaitFor(WM_DEVICECHANGE));
    EXPECT_EQ(frame.Messages().last().wParam, DBT_DEVICEARRIVAL);
    device.RemoveFolder(QStringLiteral("\\Storage Card"));
    // The arrival is already on record, so the wait asks for a second message of the same kind.
    ASSERT_TRUE(frame.WaitFor(WM_DEVICECHANGE, 5000, 2));
    EXPECT_EQ(frame.Messages().last().wParam, DBT_DEVICEREMOVECOMPLETE);
    watcher.Stop();
    // Two changes, two messages: repeated polls of an unchanged folder must not report it again.
    EXPECT_EQ(frame.Count(WM_DEVICECHANGE), 2);
}
