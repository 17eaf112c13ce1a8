// SPDX-License-Identifier: MIT
#include "screens/downloads/ExitWhileDownloading.h"

#include "platform/StringIds.h"
#include "screens/episodes/CDownloadFileDlg.h"
#include "session/Session.h"
#include "ui/ScreenFrame.h"
#include "ui/WindowConstants.h"

#include <QPointer>

// Decides whether the window may close while episodes download. It collects the open screens still
// downloading, asks once if there are such screens or the queue is running, and on Yes stops the
// screens first, then the queue. Another answer stops nothing.
bool ExitWhileDownloading::Confirm(QWidget* owner, Session& session, const QList<QWidget*>& openScreens)
{
    QList<QPointer<CDownloadFileDlg>> screens;
    for (QWidget* screen : openScreens) {
        if (auto* download = dynamic_cast<CDownloadFileDlg*>(screen);
            download && download->Download().IsDownloading())
            screens.append(download);
    }
    if (screens.isEmpty() && !session.Downloads().IsRunning())
        return true;
    if (ui::ScreenFrame::ShowMessageBox(owner, platform::StringId::CloseWhileDownloading,
            platform::StringId::AppTitle, ui::MB_YESNO | ui::MB_ICONQUESTION)
        != ui::IDYES)
        return false;
    for (const QPointer<CDownloadFileDlg>& screen : screens) {
        // The question and each StopForExit process events, during which a screen may be
        // destroyed; its QPointer is then null.
        if (screen)
            screen->StopForExit();
    }
    session.Downloads().StopAllForExit();
    return true;
}
