// SPDX-License-Identifier: MIT
// The question before the window closes while episodes download: stop them
// (what they have stays, to resume next time) and exit, or keep the window.
#pragma once

#include <QList>

class QWidget;
class Session;

class ExitWhileDownloading {
public:
    /// True when the window may close: nothing downloads, or the user said
    /// Yes and every download has stopped with its partial written.
    static bool Confirm(QWidget* owner, Session& session, const QList<QWidget*>& openScreens);
};
