// SPDX-License-Identifier: MIT
// A fresh device, model and settings for each shell test, and a way to run
// the frame's message loop to its end.
#pragma once

#include "helpers/TempDevice.h"
#include "helpers/TestSession.h"
#include "screens/frame/CMainFrame.h"
#include "subscriptions/SubscriptionStore.h"
#include "ui/ScreenProbe.h"

#include <QApplication>
#include <QTimer>

#include <gtest/gtest.h>

class AppTest : public ::testing::Test {
protected:
    void SetUp() override { session.Subscriptions().Reset(); }
    void TearDown() override { ui::ScreenFrame::SetStartHookForTest(nullptr); }

    /// Runs the message loop until the program quits; -1 when it never does.
    static int RunUntilQuit(int timeoutMs = 10000)
    {
        bool timedOut = false;
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [&]() {
            timedOut = true;
            QCoreApplication::exit(-1);
        });
        guard.start(timeoutMs);
        const int code = QApplication::exec();
        return timedOut ? -1 : code;
    }

    /// Closes a frame the way the user does and runs the loop to the end.
    static int CloseAndRun(CMainFrame& frame)
    {
        platform::Messages::Post(frame.Handle(), platform::WM_CLOSE, 0, 0);
        return RunUntilQuit();
    }

    TempDevice device;
    TestSession session {device};
};
