// SPDX-License-Identifier: MIT
#include "ui/WaitCursorDisplay.h"

#include "settings/WaitCursor.h"

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QThread>

namespace ui {

namespace {

// The cursor follows the count as it is when this runs, so a queued call
// that comes late still shows the right cursor and never restores one it
// did not set.
void ShowCount()
{
    static bool shown = false;
    const bool wait = WaitCursor::Count() > 0;
    if (wait == shown)
        return;
    shown = wait;
    if (wait)
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QGuiApplication::restoreOverrideCursor();
}

} // namespace

void WaitCursorDisplay::Install()
{
    WaitCursor::SetCursorHandler([](bool) {
        QCoreApplication* app = QCoreApplication::instance();
        if (!app)
            return;
        if (QThread::currentThread() == app->thread())
            ShowCount();
        else
            QMetaObject::invokeMethod(app, &ShowCount, Qt::QueuedConnection);
    });
}

} // namespace ui
