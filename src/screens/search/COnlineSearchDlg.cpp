// SPDX-License-Identifier: MIT
#include "COnlineSearchDlg.h"

#include "platform/StringIds.h"
#include "platform/Strings.h"
#include "screens/shared/PropertiesScreen.h"
#include "session/Session.h"
#include "subscriptions/Channel.h"
#include "ui/InputPanel.h"
#include "ui/ListViewControl.h"
#include "ui/ScreenTemplates.h"
#include "ui/TextEntryField.h"
#include "ui/TextLabel.h"
#include "util/TextUtil.h"

#include <QEvent>

using namespace ui;
namespace StringId = platform::StringId;
using platform::Strings;

namespace {

// Drives the keyword search and the adding of results, while m_search holds the candidates and the
// new channels. StartSearch or StartAdd begins a request and ShowBusy locks the controls; the
// listener call OnJobFinished then leads to Finished, which updates the rows, shows the messages
// and returns to IdleState. m_listMode records whether the list or the keyword field is in charge,
// and it decides the idle menu bar and the rule for the left soft key. Row n stands for candidate
// n, so the rows must be refilled when the candidates are replaced.
constexpr int kLabelTop = 5;
constexpr int kLabelHeight = 20;
constexpr int kEditTop = 28;
constexpr int kEditHeight = 20;

} // namespace

COnlineSearchDlg::COnlineSearchDlg(Session& session, ScreenFactory& screens, QWidget* parent)
    : QueryScreen(ScreenTemplates::kOnlineSearch, screens, parent)
    , m_search(session.Channels(), session.Settings(), session.Connections())
{
}

bool COnlineSearchDlg::OnInitDialog()
{
    // The controls are made once; a repeated initialisation keeps them and only brings their state
    // up to date.
    if (!m_list) {
        CreateQueryControls(StringId::EnterKeyword, OnlineSearch::kMaxKeywords);
        m_label->setGeometry(0, kLabelTop, width(), kLabelHeight);
        m_edit->setGeometry(0, kEditTop, width(), kEditHeight);
        m_list->ShowHeader(true);
        m_list->SetColumnWidth(0, qMax(0, ClientRect().width() - kColumnSlack));
        m_list->SetListFont(9, 400);
    }
    m_search.SetListener(this);
    OnSize(ClientRect().width(), height());
    m_list->setEnabled(m_list->RowCount() > 0);
    m_edit->setFocus(Qt::OtherFocusReason);
    UpdateEnterCommand();
    UpdateSoftKeys();
    // By the dialog convention, false says that the focus has been set here already.
    return false;
}

bool COnlineSearchDlg::OnCommand(int id, int notifyCode, platform::LPARAM)
{
    switch (id) {
    case ID_SEARCH:
        StartSearch();
        return true;
    case ID_ADD:
        StartAdd();
        return true;
    case ID_STOP:
        Stop();
        return true;
    case ID_CANCEL_KEY:
    case IDCANCEL: // Back
        Leave();
        return true;
    case ID_DONE:
        // Done is consumed during a request but does not end the screen.
        if (!m_search.IsBusy())
            EndScreen(ID_DONE);
        return true;
    case IDOK:
        OnOK();
        return true;
    case ID_RESULT_PROPERTIES:
        Properties();
        return true;
    case ID_BUSY_BLANK:
        return true;
    case kEditId:
        if (notifyCode == EN_CHANGE) {
            UpdateEnterCommand();
            UpdateSoftKeys();
        } else if (notifyCode == EN_SETFOCUS) {
            m_edit->selectAll();
            // Focus on the field ends list mode, so the left key depends on the text again. During
            // a request the busy menu is left in place.
            m_listMode = false;
            if (!m_search.IsBusy())
                ReplaceMenuBar(kSearchMenu, this, false, 0);
            UpdateEnterCommand();
            UpdateSoftKeys();
        } else if (notifyCode == EN_KILLFOCUS) {
            // Enter starts no search while the field is without focus; UpdateEnterCommand restores
            // the command when the focus returns.
            m_edit->enterCommand = 0;
            if (!m_search.IsBusy() && m_list->RowCount() > 0)
                EnableSoftKeys(this, true, true);
        }
        return true;
    default:
        return false;
    }
}

void COnlineSearchDlg::OnListFocus()
{
    if (m_search.IsBusy())
        return;
    m_listMode = true;
    ReplaceMenuBar(kAddMenu, this, false, SHCMBF_HIDESIPBUTTON);
    UpdateSoftKeys();
}

void COnlineSearchDlg::OnListNotify(const NMLISTVIEW& nm, bool& handled)
{
    if (nm.hdr.code != LVN_KEYDOWN)
        return;
    // With no rows there is nothing to move through, so a key press sends the user to the field,
    // which is enabled first so that it can take the focus.
    if (m_list->RowCount() == 0) {
        m_edit->setEnabled(true);
        m_edit->setFocus(Qt::OtherFocusReason);
    } else if (m_list->hasFocus()) {
        if (nm.wVKey == Qt::Key_Backspace) {
            handled = true;
            // At once, without the question: the caller still adds what
            // this visit added.
            EndScreen(ID_CANCEL_KEY);
        } else if (nm.wVKey == Qt::Key_Left || nm.wVKey == Qt::Key_Right) {
            handled = true;
            m_edit->setFocus(Qt::TabFocusReason);
        }
    }
}

void COnlineSearchDlg::OnOK()
{
    // Enter does not close the screen here; it only brings the idle menu, focus and keys back into
    // line.
    if (!m_search.IsBusy())
        IdleState();
}

void COnlineSearchDlg::UpdateEnterCommand()
{
    if (m_edit)
        m_edit->enterCommand = OnlineSearch::CanSearch(m_edit->text()) ? ID_SEARCH : 0;
}

void COnlineSearchDlg::UpdateSoftKeys()
{
    if (!m_edit || m_search.IsBusy())
        return;
    bool left = false;
    if (!m_listMode) {
        left = OnlineSearch::CanSearch(m_edit->text());
    } else {
        const int row = m_list->SelectedRow();
        // Only a candidate still pictured as New can be added; another picture, or no selection,
        // greys the left key.
        left = row >= 0 && m_list->RowImage(row) == SearchCandidate::New;
    }
    EnableSoftKeys(this, left, true);
}

void COnlineSearchDlg::ShowBusy()
{
    InputPanel::Hide(this);
    ReplaceMenuBar(kBusyMenu, this, false, SHCMBF_HIDESIPBUTTON);
    EnableSoftKeys(this, false, true);
    m_edit->enterCommand = 0;
    // The field is disabled before the list: were it still enabled, it could receive the list's
    // focus, and its EN_SETFOCUS would clear m_listMode, which IdleState needs to return to the
    // list.
    m_edit->setEnabled(false);
    m_list->setEnabled(false);
}

void COnlineSearchDlg::StartSearch()
{
    if (m_search.IsBusy() || !OnlineSearch::CanSearch(m_edit->text()))
        return;
    // ShowBusy runs only after Started, so an ignored request leaves the controls as they were.
    switch (m_search.StartSearch(m_edit->text())) {
    case OnlineSearch::Begin::Ignored:
        return;
    case OnlineSearch::Begin::Started:
        ShowBusy();
        return;
    case OnlineSearch::Begin::Refused:
        Refused();
        return;
    }
}

void COnlineSearchDlg::StartAdd()
{
    if (m_search.IsBusy())
        return;
    const int row = m_list->SelectedRow();
    // Rows are the candidates in order.
    switch (m_search.StartAdd(row)) {
    case OnlineSearch::Begin::Ignored:
        return;
    case OnlineSearch::Begin::Started:
        ShowBusy();
        return;
    case OnlineSearch::Begin::Refused:
        Refused();
        return;
    }
}

void COnlineSearchDlg::Refused()
{
    // A refused request has not locked the controls, so the error is shown at once and the screen
    // goes back to idle without passing through Finished.
    ShowMessageBox(this, m_search.LastReport().error, int(StringId::AppTitle),
        MB_ICONERROR | MB_TOPMOST | MB_SETFOREGROUND);
    IdleState();
}

void COnlineSearchDlg::Finished()
{
    // Held by value, so the later messages still tell of this request even if m_search changes
    // while a box is open.
    const OnlineSearch::Report report = m_search.LastReport();
    // A filled report brings a new set of candidates. Otherwise the rows stay, with their
    // selection, and only the pictures are renewed, which relies on there being a candidate for
    // each row.
    if (report.filled)
        FillRows();
    else
        for (int row = 0; row < m_list->RowCount(); ++row)
            m_list->SetRowImage(row, m_search.Candidates()[std::size_t(row)].picture);

    if (report.filled && m_search.Candidates().empty()) {
        m_list->setEnabled(false);
        // With nothing found, list mode is dropped so that IdleState puts the focus in the field
        // for other keywords.
        m_listMode = false;
        ShowMessageBox(this, report.notice, int(StringId::AppTitle), MB_SETFOREGROUND | MB_ICONINFORMATION);
    } else if (!report.notice.isEmpty()) {
        ShowMessageBox(this, report.notice, int(StringId::AppTitle), MB_ICONINFORMATION);
    }
    if (!report.error.isEmpty())
        ShowMessageBox(this, report.error, int(StringId::AppTitle), MB_ICONERROR);
    if (report.disconnected)
        ShowMessageBox(this, Strings::Get(StringId::NetworkDisconnected), int(StringId::AppTitle),
            MB_ICONERROR | MB_TOPMOST | MB_SETFOREGROUND);
    // Comes after the boxes, so the final focus and menu bar are set once the user has closed
    // them.
    IdleState();
}

void COnlineSearchDlg::FillRows()
{
    // Painting is held back while the rows are replaced, so the half-filled list is not drawn.
    m_list->setUpdatesEnabled(false);
    m_list->DeleteAllRows();
    int row = 0;
    for (const SearchCandidate& candidate : m_search.Candidates()) {
        const ChannelEntry& entry = *candidate.entry;
        m_list->InsertRow(row, entry.title.isEmpty() ? entry.text : entry.title, candidate.picture, row);
        ++row;
    }
    m_list->setUpdatesEnabled(true);
    if (row > 0) {
        m_list->setEnabled(true);
        m_list->SetColumnWidth(0, qMax(0, ClientRect().width() - kColumnSlack));
        // Set before a row is selected, because OnRowChanged runs UpdateSoftKeys, which reads the
        // mode.
        m_listMode = true;
        m_list->SelectRow(0);
    }
}

void COnlineSearchDlg::Stop()
{
    if (!m_search.IsBusy())
        return;
    // Greyed before the stop is requested: if the request ended within Stop, the key states set by
    // IdleState would be the ones that last.
    EnableSoftKeys(this, false, false);
    m_search.Stop();
}

void COnlineSearchDlg::NetworkLost()
{
    if (!m_search.IsBusy())
        return;
    if (m_search.NetworkLost())
        EnableSoftKeys(this, false, false);
}

void COnlineSearchDlg::Leave()
{
    if (m_search.IsBusy())
        return;
    const int count = int(m_search.NewChannels().size());
    if (count > 0) {
        const QString question = FormatText(Strings::Get(StringId::FeedsToAdd), {QString::number(count)});
        // An answer other than Yes discards the new channels, but the screen ends in either case.
        // On Yes they stay in m_search for the caller to take.
        if (ShowMessageBox(this, question, int(StringId::AppTitle), MB_YESNO | MB_ICONINFORMATION) != IDYES)
            m_search.DiscardNewChannels();
    }
    EndScreen(ID_CANCEL_KEY);
}

void COnlineSearchDlg::Properties()
{
    const int row = m_list->SelectedRow();
    // The row is checked against the candidates as well, since it indexes them directly below.
    if (m_search.IsBusy() || row < 0 || row >= int(m_search.Candidates().size()))
        return;
    const SearchCandidate& candidate = m_search.Candidates()[std::size_t(row)];
    const ChannelEntry& entry = *candidate.entry;
    std::unique_ptr<PropertiesScreen> properties = ChannelProperties(
        ui::ID_CHANNEL_PROPERTIES, entry.title, entry, Summarize(entry.description, kDescriptionLength));
    if (!properties)
        return;
    properties->AddRow(int(StringId::SearchDirectoryName), SearchDirectory::Name(candidate.directory));
    RunProperties(*properties, int(StringId::OnlineSearch));
}

void COnlineSearchDlg::IdleState()
{
    // Both controls get their enabled state before the focus is placed, as a disabled Qt widget
    // does not take keyboard focus.
    m_edit->setEnabled(true);
    m_list->setEnabled(m_list->RowCount() > 0);
    if (m_listMode && m_list->RowCount() > 0) {
        m_list->setFocus(Qt::OtherFocusReason);
        ReplaceMenuBar(kAddMenu, this, false, SHCMBF_HIDESIPBUTTON);
    } else {
        // Also reached in list mode when the list is empty, so the mode is cleared to match the
        // search menu.
        m_listMode = false;
        m_edit->setFocus(Qt::OtherFocusReason);
        ReplaceMenuBar(kSearchMenu, this, false, 0);
    }
    UpdateEnterCommand();
    UpdateSoftKeys();
}

void COnlineSearchDlg::OnSize(int, int)
{
    // A resize can come before OnInitDialog has made the controls.
    if (!m_label)
        return;
    FitControl(m_label, 1, kMargin, kMargin, 0);
    FitControl(m_edit, 1, kMargin, kMargin, 0);
    const QRect client = ClientRect();
    // QRect::bottom() is the last row inside the rectangle, hence the 1: a field at 28 with height
    // 20 has bottom 47, and the list starts at 48 + kMargin.
    const int top = m_edit->geometry().bottom() + 1 + kMargin;
    m_list->setGeometry(
        kMargin, top, qMax(0, client.width() - 2 * kMargin), qMax(0, client.height() - top - kMargin));
    m_list->SetColumnWidth(0, qMax(0, client.width() - kColumnSlack));
}
