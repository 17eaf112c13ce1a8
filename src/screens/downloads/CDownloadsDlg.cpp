// SPDX-License-Identifier: MIT
#include "screens/downloads/CDownloadsDlg.h"

#include "platform/StringIds.h"
#include "platform/Strings.h"
#include "session/Session.h"
#include "ui/ControlHelpers.h"
#include "ui/ListViewControl.h"

#include <algorithm>

using namespace ui;
namespace StringId = platform::StringId;
using platform::Strings;

namespace {

// Shows the session's download queue as a list and passes the user's commands back to it.
// OnInitDialog builds the list and registers Reload as the queue's changed callback; Reload then
// rebuilds the rows from the queue's entries. Each row carries its entry's id, which lets the
// selection survive a rebuild and tells OnCommand which entry is meant.
constexpr ScreenTemplate kTemplate {224, platform::MenuId::Downloads, false, StringId::DownloadsTitle};
constexpr int kRowHeight = 24;

} // namespace

CDownloadsDlg::CDownloadsDlg(Session& session, QWidget* parent)
    : ScreenFrame(kTemplate, parent)
    , m_session(session)
{
}

// The callback captures this screen, so it must be gone before the screen is. The session
// therefore has to outlive the screen.
CDownloadsDlg::~CDownloadsDlg() { m_session.Downloads().SetChangedCallback(nullptr); }

QString CDownloadsDlg::RowText(const DownloadQueue::Entry& entry)
{
    QString state;
    switch (entry.state) {
    case DownloadQueue::State::Queued:
        state = Strings::Get(StringId::QueueQueued);
        break;
    case DownloadQueue::State::Running:
        state = Strings::Get(StringId::QueueRunning);
        break;
    case DownloadQueue::State::Stopped:
        state = Strings::Get(StringId::QueueStopped);
        break;
    case DownloadQueue::State::Failed:
        state = Strings::Get(StringId::QueueFailed);
        break;
    case DownloadQueue::State::Done:
        state = Strings::Get(StringId::QueueDone);
        break;
    }
    // One line: the state and how far it got come first, where a narrow
    // screen does not cut them off.
    if (entry.state == DownloadQueue::State::Running || entry.state == DownloadQueue::State::Stopped) {
        // Multiplies before dividing, so 50 of 200 gives 25 and not 0. Received is capped at the
        // length, which holds the result to 100, and an unknown length shows 0%.
        const int percent
            = entry.length > 0 ? int(std::min(entry.received, entry.length) * 100 / entry.length) : 0;
        state += QStringLiteral(" %1%").arg(percent);
    }
    QString text = state + QStringLiteral(" \u00b7 ") + entry.item.title;
    if (entry.state == DownloadQueue::State::Failed && !entry.cause.isEmpty()) {
        // The cause's own line, after "Download failed.".
        const QStringList lines = entry.cause.split(QStringLiteral("\r\n"));
        // With two or more lines the second is taken; a cause of a single line is used as it is.
        text += QStringLiteral(": ") + lines.value(lines.size() > 1 ? 1 : 0);
    }
    return text;
}

bool CDownloadsDlg::OnInitDialog()
{
    // The list is created once; a repeated initialisation only lays it out and fills it again.
    if (!m_list) {
        m_list = new ListViewControl(this);
        ControlHelpers::SetControlId(m_list, kListId);
        m_list->ShowHeader(false);
        m_list->InsertColumn(0, QStringLiteral("Download"), ClientRect().width());
        m_list->SetRowHeight(kRowHeight);
        m_list->SetEmptyTextId(StringId::DownloadsEmpty);
        m_list->show();
    }
    OnSize(ClientRect().width(), height());
    m_session.Downloads().SetChangedCallback([this] { Reload(); });
    Reload();
    m_list->setFocus(Qt::OtherFocusReason);
    return false;
}

void CDownloadsDlg::Reload()
{
    if (!m_list)
        return;
    // Must be read before the rows are deleted, since the id is stored in the selected row.
    const int selected = SelectedId();
    m_list->setUpdatesEnabled(false);
    m_list->DeleteAllRows();
    int selectRow = m_list->RowCount() > 0 ? 0 : -1;
    for (const DownloadQueue::Entry& entry : m_session.Downloads().Entries()) {
        const int row = m_list->InsertRow(m_list->RowCount(), RowText(entry), -1, entry.id);
        if (entry.id == selected)
            selectRow = row;
    }
    // The entry selected before has left the queue, or none was selected: the first row takes
    // over. An empty list selects nothing.
    if (selectRow < 0 && m_list->RowCount() > 0)
        selectRow = 0;
    if (selectRow >= 0)
        m_list->SelectRow(selectRow);
    m_list->setUpdatesEnabled(true);
}

// Returns 0 when no row is selected. OnCommand hands that on to the queue unchecked, so 0 must not
// be the id of a real entry.
int CDownloadsDlg::SelectedId() const
{
    const int row = m_list ? m_list->SelectedRow() : -1;
    return row >= 0 ? m_list->RowData(row).toInt() : 0;
}

bool CDownloadsDlg::OnCommand(int id, int, platform::LPARAM)
{
    DownloadQueue& queue = m_session.Downloads();
    switch (id) {
    // All three end with the same result, so the caller cannot tell them apart.
    case ID_DONE:
    case IDOK:
    case IDCANCEL:
        EndScreen(ID_DONE);
        return true;
    case ID_DOWNLOAD_STOP:
        queue.Stop(SelectedId());
        return true;
    case ID_DOWNLOAD_RESUME:
    case ID_DOWNLOAD_RETRY:
        queue.Resume(SelectedId());
        return true;
    case ID_DOWNLOAD_REMOVE:
        queue.Remove(SelectedId());
        return true;
    default:
        return false;
    }
}

void CDownloadsDlg::OnSize(int width, int height)
{
    // A resize can arrive before OnInitDialog has created the list.
    if (!m_list)
        return;
    m_list->setGeometry(0, 0, width, height);
    m_list->SetColumnWidth(0, width);
    m_list->update();
}
