// SPDX-License-Identifier: MIT
#include "CDownloadFileDlg.h"

#include "platform/StringIds.h"
#include "platform/Trace.h"
#include "session/Session.h"
#include "ui/FinishNotice.h"
#include "ui/ScreenTemplates.h"
#include "ui/TextDrawing.h"
#include "ui/TextLabel.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProgressBar>

using namespace ui;

namespace {

// Runs one episode download and shows its state. SetRequest must come before OnInitDialog, which
// creates the controls, registers the screen as listener and starts the download. Progress and the
// end arrive through the listener methods, and ShowTexts copies the download's texts and position
// into the controls. Stop and NetworkLost act only while the download can still be stopped.
constexpr int kTitle = platform::StringId::Download;
constexpr int kMargin = 5;
constexpr int kStatusHeight = 18;
constexpr int kProgressHeight = 14;
constexpr int kSizeHeight = 18;
// Word break and ellipsis; the size text is also right-aligned.
constexpr std::uint32_t kSizeFormat = 0xA012;
constexpr std::uint32_t kNameFormat = 0xA010;
constexpr unsigned kDisconnectedStyle = MB_ICONERROR | MB_TOPMOST | MB_SETFOREGROUND;

} // namespace

CDownloadFileDlg::CDownloadFileDlg(Session& session, QWidget* parent)
    : ProgressScreen(ScreenTemplates::kDownload, parent)
    , m_download(session.Settings(), session.Connections())
{
}

CDownloadFileDlg::~CDownloadFileDlg() = default;

void CDownloadFileDlg::SetRequest(const QString& channelFileName, const FeedItem& item)
{
    m_channelFileName = channelFileName;
    m_item = item;
}

bool CDownloadFileDlg::OnInitDialog()
{
    CreateProgressControls(EpisodeDownload::kProgressRange);
    if (!m_size) {
        m_size = new TextLabel();
        m_size->Create(this, QRect(), QString());
        SetControlId(m_size, kSizeId);
        m_size->SetFont(9, 400);
        m_size->SetFormat(kSizeFormat);
        m_name = new TextLabel();
        m_name->Create(this, QRect(), QString());
        SetControlId(m_name, kNameId);
        m_name->SetFont(9, 400);
        m_name->SetFormat(kNameFormat);
    }
    OnSize(ClientRect().width(), height());
    EnableSoftKeys(this, false, true);

    // Set before Start, so reports made while starting already reach this screen.
    m_download.SetListener(this);
    const EpisodeDownload::Begin begin = m_download.Start(m_channelFileName, m_item);
    ShowTexts();
    if (begin == EpisodeDownload::Begin::Started)
        return true;
    // Nothing runs: the user reads why, and the screen closes at once.
    EnableSoftKeys(this, true, false);
    ShowNotices();
    // The result tells the caller why nothing ran: IDCANCEL for an absent card, ID_CANCEL_KEY for
    // the other reasons.
    EndScreen(begin == EpisodeDownload::Begin::CardAbsent ? IDCANCEL : ID_CANCEL_KEY);
    return true;
}

platform::LRESULT CDownloadFileDlg::OnMessage(
    std::uint32_t message, platform::WPARAM wParam, platform::LPARAM lParam, bool& handled)
{
    handled = true;
    switch (message) {
    case WM_SHOW_TEXTS:
        ShowTexts();
        return 0;
    case platform::WM_DEVICECHANGE:
        m_download.OnDeviceChanged(wParam);
        // The card is gone but the download has not ended yet: both keys stay off until
        // ShowFinished sets them again.
        if (m_download.IsCardRemoved() && m_download.IsDownloading())
            EnableSoftKeys(this, false, false);
        return 0;
    // Consumed here and not passed to the base class; this screen learns of its end through
    // OnJobFinished.
    case platform::WM_UPDATE_RUN_FINISHED:
        return 0;
    default:
        return ProgressScreen::OnMessage(message, wParam, lParam, handled);
    }
}

void CDownloadFileDlg::NetworkLost(bool cardRemoved)
{
    if (!m_download.CanStop())
        return;
    EnableSoftKeys(this, false, false);
    m_download.OnNetworkLost(cardRemoved);
}

void CDownloadFileDlg::OnDone()
{
    platform::Trace::Tob(QStringLiteral("CDownloadFileDlg::OnDone"), QStringLiteral("Start >>>"));
    EndScreen(ID_DONE);
}

void CDownloadFileDlg::Stop()
{
    if (!m_download.CanStop())
        return;
    // Off before the stop, not after it: should the end be reported during the call, ShowFinished
    // has the last word on the keys.
    EnableSoftKeys(this, false, false);
    m_download.Stop();
}

// Blocks until the download has ended, but for about ten seconds at most, so the download may
// still be running on return. Events must be processed meanwhile, or the end would not be noticed.
void CDownloadFileDlg::StopForExit()
{
    Stop();
    // Its end is reported through the event loop.
    QDeadlineTimer deadline(10000);
    while (m_download.IsDownloading() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// The counters, not the number of reports, say how far it got.
void CDownloadFileDlg::OnJobProgress(EpisodeDownload&, const JobProgress&) { ShowTexts(); }

void CDownloadFileDlg::OnJobFinished(EpisodeDownload&) { ShowFinished(); }

void CDownloadFileDlg::ShowTexts()
{
    // Without the controls there is nothing to update.
    if (!m_status)
        return;
    // Texts are set only when they differ, which spares needless redrawing on frequent reports.
    // Only a new status can change the row heights, so only it triggers a new layout.
    if (m_status->Text() != m_download.StatusText()) {
        m_status->SetText(m_download.StatusText(), DT_WORDBREAK | DT_EDITCONTROL);
        // A failure's cause is a line of its own: the rows below make room.
        OnSize(ClientRect().width(), height());
    }
    if (m_size->Text() != m_download.SizeText())
        m_size->SetText(m_download.SizeText());
    if (m_name->Text() != m_download.NameText())
        m_name->SetText(m_download.NameText());
    m_progress->setValue(m_download.Position());
}

void CDownloadFileDlg::ShowFinished()
{
    ShowTexts();
    ui::FinishNotice::Post(this, m_download.StatusText(), m_download.NameText());
    ShowNotices();
    // Comes after the notices, so the key is enabled only once their message boxes are closed.
    EnableSoftKeys(this, true, false);
}

void CDownloadFileDlg::ShowNotices()
{
    for (const EpisodeDownload::Notice& notice : m_download.TakeNotices()) {
        const unsigned style
            = notice.stringId == platform::StringId::NetworkDisconnected ? kDisconnectedStyle : MB_ICONERROR;
        ShowMessageBox(this, notice.text, platform::StringId::AppTitle, style);
    }
}

// Stacks status, progress and size from the top and leaves the remaining height to the name.
// ShowTexts also calls it with unchanged dimensions when a new status needs more or fewer lines.
void CDownloadFileDlg::OnSize(int width, int height)
{
    if (!m_status)
        return;
    int top = kMargin;
    const int rowWidth = qMax(0, width - 2 * kMargin);
    // The status row is one line high; a cause adds the height of its lines.
    const QRect row(0, 0, rowWidth, kStatusHeight);
    const std::uint32_t format = m_status->Format() | DT_CALCRECT;
    const QString status = m_status->Text();
    // Subtracting the height of the first character, one line, leaves only what the further lines
    // add. If a line measures 12 and the status wraps to three, extra is 36 - 12 = 24 and the row
    // becomes 18 + 24 = 42 high; a single line adds nothing.
    const int extra = status.isEmpty()
        ? 0
        : TextDrawing::MeasureHeight(m_status->LabelFont(), status, row, format)
            - TextDrawing::MeasureHeight(m_status->LabelFont(), status.left(1), row, format);
    const int statusHeight = kStatusHeight + qMax(0, extra);
    for (auto [control, rowHeight] : {std::pair<QWidget*, int> {m_status, statusHeight},
             std::pair<QWidget*, int> {m_progress, kProgressHeight},
             std::pair<QWidget*, int> {m_size, kSizeHeight}}) {
        control->setGeometry(kMargin, top, qMax(0, width - 2 * kMargin), rowHeight);
        // The next row starts below the rectangle FitControl returns, not below the height asked
        // for. QRect::bottom() is the last row inside, hence the 1: a rectangle at top 5 with
        // height 18 has bottom 22, and the next top is 28.
        top = FitControl(control, 1, kMargin, kMargin, 0).bottom() + 1 + kMargin;
    }
    // On a very small screen the remaining height could be negative; it is held at 0.
    m_name->setGeometry(kMargin, top, qMax(0, width - 2 * kMargin), qMax(0, height - kMargin - top));
    m_name->update();
}
