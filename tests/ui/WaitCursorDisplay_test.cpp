// SPDX-License-Identifier: MIT
#include "ui/WaitCursorDisplay.h"

#include "helpers/WaitUntil.h"
#include "settings/WaitCursor.h"

#include <QCursor>
#include <QGuiApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace {

// Checks that Qt's override cursor follows the live WaitCursor guards, made on the GUI thread or
// on a worker. Qt returns null when no override is set, so the helper tests the pointer before the
// shape.
bool WaitCursorShown()
{
    const QCursor* cursor = QGuiApplication::overrideCursor();
    return cursor && cursor->shape() == Qt::WaitCursor;
}

} // namespace

TEST(WaitCursorDisplay, TheCursorFollowsTheCountFromAnyThread)
{
    WaitCursor::Set(0);
    ui::WaitCursorDisplay::Install();
    {
        const WaitCursor outer;
        EXPECT_TRUE(WaitCursorShown());
        {
            const WaitCursor inner;
            EXPECT_TRUE(WaitCursorShown());
        }
        EXPECT_TRUE(WaitCursorShown()) << "still held by the outer guard";
    }
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

    // A change on a worker thread reaches the cursor through the event loop.
    std::optional<WaitCursor> held;
    // The guard is built on the worker but lives in held, so it outlasts the thread and is
    // released by the reset on this thread.
    std::unique_ptr<QThread> worker(QThread::create([&] { held.emplace(); }));
    worker->start();
    worker->wait();
    EXPECT_TRUE(WaitUntil([] { return WaitCursorShown(); }, 5000));
    held.reset();
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    WaitCursor::SetCursorHandler(nullptr);
}
