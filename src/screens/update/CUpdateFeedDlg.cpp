// SPDX-License-Identifier: MIT
#include "CUpdateFeedDlg.h"

#include "platform/StringIds.h"
#include "platform/Strings.h"
#include "session/Session.h"
#include "ui/FinishNotice.h"
#include "ui/ScreenTemplates.h"
#include "ui/TextDrawing.h"
#include "ui/TextLabel.h"
#include "util/TextUtil.h"

#include <QProgressBar>

using namespace ui;

namespace {

constexpr int kMargin = 5;
constexpr int kProgressHeight = 14;

} // namespace

CUpdateFeedDlg::CUpdateFeedDlg(Session& session, QWidget* parent)
    : ProgressScreen(ScreenTemplates::kUpdateChannels, parent)
    , m_run(session.Settings(), session.Connections())
{
    // The display stays lit for as long as the screen exists.
    m_power.Set(QStringLiteral("Updating channels"));
}

CUpdateFeedDlg::~CUpdateFeedDlg() { m_power.Release(); }

void CUpdateFeedDlg::SetChannels(std::vector<Channel*> channels) { m_channels = std::move(channels); }

std::unique_ptr<CUpdateFeedDlg> CUpdateFeedDlg::ForAllChannels(Session& session)
{
    auto screen = std::make_unique<CUpdateFeedDlg>(session);
    std::vector<Channel*> all;
    for (const auto& record : session.Subscriptions().Channels())
        all.push_back(record.get());
    screen->SetChannels(std::move(all));
    screen->SetAllChannels(true);
    return screen;
}

bool CUpdateFeedDlg::OnInitDialog()
{
    const bool first = !m_status;
    CreateProgressControls(UpdateRun::kProgressRange);
    if (first) {
        m_status->SetFont(10, 400);
        m_progress->setGeometry(0, kMargin, width(), kProgressHeight);
        // The screen scrolls as far as its last control: the status, which
        // grows with the causes at the end.
        m_status->raise();
    }
    OnSize(ClientRect().width(), height());
    m_status->SetText(platform::Strings::Get(platform::StringId::Connecting), DT_WORDBREAK | DT_EDITCONTROL);
    EnableSoftKeys(this, false, true);
    m_run.SetListener(this);

    if (!m_run.ProbeNetwork()) {
        ShowProgress();
        if (m_quiet) {
            EndScreen(ID_CANCEL_KEY);
            return true;
        }
        ShowMessageBox(this, platform::StringId::UnableToConnect, platform::StringId::AppTitle, MB_ICONERROR);
        EndScreen(ID_CANCEL_KEY);
        return true;
    }
    ShowProgress();
    UpdateRun::Request request;
    request.channels = &m_channels;
    request.allChannels = m_allChannels;
    if (!m_run.StartWorker(request))
        EndScreen(ID_CANCEL_KEY);
    return true;
}

void CUpdateFeedDlg::NetworkLost(bool)
{
    if (m_run.NetworkLost())
        EnableSoftKeys(this, false, false);
}

void CUpdateFeedDlg::OnJobProgress(UpdateRun&, const JobProgress&)
{
    // The machine must not go to sleep in the middle of a long update.
    platform::PowerRequirement::ResetIdleTimer();
    ShowProgress();
}

void CUpdateFeedDlg::OnJobFinished(UpdateRun&) { ShowFinished(); }

void CUpdateFeedDlg::Stop()
{
    // After the end there is nothing to stop, and disabling the keys then
    // would leave the screen without a way out.
    if (m_run.IsStopRequested() || m_run.IsFinished())
        return;
    if (!m_waitCursor)
        m_waitCursor.emplace();
    EnableSoftKeys(this, false, false);
    m_run.Stop();
}

void CUpdateFeedDlg::ShowFinished()
{
    ShowProgress();
    m_waitCursor.reset();
    ui::FinishNotice::Post(this, platform::Strings::Get(platform::StringId::UpdateChannels),
        FormatText(platform::Strings::Get(platform::StringId::NotifyUpdateFinished),
            {QString::number(m_run.Updated()), QString::number(m_run.Total()),
                QString::number(m_run.Failed())}));
    if (m_quiet) {
        EndScreen(ID_DONE);
        return;
    }
    if (m_run.IsDisconnected())
        ShowMessageBox(this, platform::StringId::NetworkDisconnected, platform::StringId::AppTitle,
            MB_ICONERROR | MB_TOPMOST | MB_SETFOREGROUND);
    EnableSoftKeys(this, true, false);
}

QString CUpdateFeedDlg::StatusShown() const
{
    const QStringList causes = m_run.IsFinished() ? m_run.FailureCauses() : QStringList();
    if (causes.isEmpty())
        return m_run.StatusText();
    // Every failed channel on a line of its own, not only the first few: the
    // screen scrolls to those that do not fit.
    return m_run.ClosingText() + QStringLiteral("\r\n") + causes.join(QStringLiteral("\r\n"));
}

void CUpdateFeedDlg::ShowProgress()
{
    if (!m_status)
        return;
    const QString text = StatusShown();
    if (text != m_status->Text()) {
        m_status->SetText(text, DT_WORDBREAK | DT_EDITCONTROL);
        if (m_run.IsFinished()) {
            OnSize(ClientRect().width(), height());
            UpdateScrollRange();
        }
    }
    m_progress->setValue(m_run.Position());
}

void CUpdateFeedDlg::OnSize(int width, int height)
{
    if (!m_progress)
        return;
    const QRect bar = FitControl(m_progress, 1, kMargin, kMargin, 0);
    const int top = bar.bottom() + 1 + kMargin;
    const int w = qMax(0, width - 2 * kMargin);
    int h = qMax(0, height - kMargin - top);
    // At the end the status is as tall as all its lines.
    if (m_run.IsFinished())
        h = qMax(h, m_status->MeasureHeight(QRect(kMargin, top, w, h)));
    m_status->setGeometry(kMargin, top, w, h);
    m_status->update();
}
