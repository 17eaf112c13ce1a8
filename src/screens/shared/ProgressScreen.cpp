// SPDX-License-Identifier: MIT
#include "ProgressScreen.h"

#include "ui/TextLabel.h"

#include <QKeyEvent>
#include <QProgressBar>

using namespace ui;

ProgressScreen::ProgressScreen(const ScreenTemplate& screen, QWidget* parent)
    : ScreenFrame(screen, parent)
{
}

void ProgressScreen::CreateProgressControls(int range)
{
    if (!m_status) {
        m_status = new TextLabel();
        m_status->Create(this, QRect(), QString());
        SetControlId(m_status, kStatusId);
        m_progress = new QProgressBar(this);
        SetControlId(m_progress, kProgressId);
        m_progress->setTextVisible(false);
        m_progress->show();
    }
    m_progress->setRange(0, range);
    m_progress->setValue(0);
}

void ProgressScreen::OnDone() { EndScreen(ID_DONE); }

platform::LRESULT ProgressScreen::OnMessage(
    std::uint32_t message, platform::WPARAM, platform::LPARAM lParam, bool& handled)
{
    handled = message == platform::WM_NETWORK_LOST;
    if (handled)
        NetworkLost(lParam != 0);
    return 0;
}

bool ProgressScreen::OnCommand(int id, int, platform::LPARAM)
{
    switch (id) {
    case ID_CANCEL_KEY:
    case IDOK:
        Stop();
        return true;
    case ID_DONE:
        if (HasEnded())
            OnDone();
        return true;
    case IDCANCEL:
        // Back: the screen cannot close while the job runs; once it has
        // ended, Back is Done.
        if (HasEnded())
            OnDone();
        return true;
    default:
        return false;
    }
}

void ProgressScreen::keyPressEvent(QKeyEvent* event)
{
    // Keys do nothing here, but the action key still means Cancel, and the
    // arrows scroll a closing text longer than the screen.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        ScreenFrame::keyPressEvent(event);
        return;
    }
    if (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down) {
        Dispatch(platform::WM_VSCROLL, event->key() == Qt::Key_Up ? SB_LINEUP : SB_LINEDOWN, 0);
        event->accept();
        return;
    }
    event->accept();
}
