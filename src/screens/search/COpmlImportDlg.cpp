// SPDX-License-Identifier: MIT
// The OPML web import screen over OpmlWebImport.
#include "COpmlImportDlg.h"

#include "platform/StringIds.h"
#include "platform/Strings.h"
#include "screens/shared/PropertiesScreen.h"
#include "session/Session.h"
#include "subscriptions/ChannelEntry.h"
#include "ui/InputPanel.h"
#include "ui/ListViewControl.h"
#include "ui/ScreenTemplates.h"
#include "ui/SoftKeyBar.h"
#include "ui/TextEntryField.h"
#include "ui/TextLabel.h"
#include "util/TextUtil.h"

#include <QEvent>
#include <QKeyEvent>

using namespace ui;
namespace StringId = platform::StringId;

namespace {

// Runs the search for an OPML document and the adding of its entries over m_import, which holds
// the rows, the reports and the pending additions. Search and Add lock the controls and pass the
// outcome to Began; Settled closes a step by updating the rows, showing the reports, placing the
// focus and calling Idle. m_menu names the menu bar in use and decides the soft-key rule, while
// m_listHadFocus and m_rememberedRow carry focus and selection across a step.
constexpr int kLabelTop = 3;
constexpr int kLabelHeight = 18;
constexpr int kEditHeight = 22;

} // namespace

COpmlImportDlg::COpmlImportDlg(Session& session, ScreenFactory& screens, QWidget* parent)
    : QueryScreen(ScreenTemplates::kOpmlImport, screens, parent)
    , m_import(session.Subscriptions(), session.Settings(), session.Connections())
{
}

bool COpmlImportDlg::OnInitDialog()
{
    // The controls are made once, but what follows runs at each initialisation: the field goes
    // back to kStartUrl and the list starts disabled.
    if (!m_list) {
        CreateQueryControls(StringId::EnterOpmlUrlPrompt, OpmlWebImport::kMaxUrlLength);
        m_label->setGeometry(kMargin, kLabelTop, width(), kLabelHeight);
        m_edit->enterCommand = ID_SEARCH;
        // Lets eventFilter see the list's key presses before the list does.
        m_list->installEventFilter(this);
    }
    m_import.SetListener(this);
    OnSize(ClientRect().width(), ClientRect().height());
    m_edit->setText(OpmlWebImport::kStartUrl);
    m_list->setEnabled(false);
    SetMenu(kSearchMenu);
    m_edit->setFocus(Qt::OtherFocusReason);
    UpdateKeys();
    return false;
}

void COpmlImportDlg::SetMenu(int menu)
{
    // m_menu must match the bar on show, or a needed change would be skipped here; menu changes
    // therefore go through this method.
    if (m_menu == menu)
        return;
    m_menu = menu;
    // The search menu keeps the input panel's button because text is typed there; the other menus
    // hide it.
    ReplaceMenuBar(menu, this, true, menu == kSearchMenu ? 0u : SHCMBF_HIDESIPBUTTON);
}

void COpmlImportDlg::UpdateKeys()
{
    if (m_import.IsBusy()) {
        // The right key stays usable during a step until a cancel is under way, so the same step
        // is not cancelled twice from it.
        EnableSoftKeys(this, false, !m_import.IsCancelling());
        return;
    }
    if (m_menu == kSearchMenu) {
        EnableSoftKeys(this, OpmlWebImport::SearchEnabled(m_edit->text()), true);
    } else {
        const int row = m_list->SelectedRow();
        EnableSoftKeys(this, m_list->RowCount() > 0 && m_import.CanAdd(row), true);
    }
}

void COpmlImportDlg::Idle()
{
    m_edit->setEnabled(true);
    // Set before the menu is chosen, because the choice reads isEnabled(): an empty list gets the
    // search menu even if it had the focus before.
    m_list->setEnabled(m_list->RowCount() > 0);
    SetMenu(m_list->hasFocus() || (m_listHadFocus && m_list->isEnabled()) ? kAddMenu : kSearchMenu);
    UpdateKeys();
}

void COpmlImportDlg::Search()
{
    if (m_import.IsBusy())
        return;
    m_listHadFocus = false;
    m_rememberedRow = m_list->SelectedRow();
    const QString url = m_edit->text();
    // Menu and controls are locked before the import starts, because the step may settle at once.
    // Locking afterwards would undo the unlocking done by Settled and leave the screen stuck.
    SetMenu(kBusyMenu);
    m_edit->setEnabled(false);
    m_list->setEnabled(false);
    Began(m_import.Search(url));
}

void COpmlImportDlg::Add()
{
    const int row = m_list->SelectedRow();
    if (m_import.IsBusy() || row < 0)
        return;
    // Noted before the list is disabled and loses the focus; Settled uses both values to return to
    // the same row.
    m_listHadFocus = true;
    m_rememberedRow = row;
    SetMenu(kBusyMenu);
    // The field first: a list disabled first hands the focus to the field,
    // which would count as the user leaving the list.
    m_edit->setEnabled(false);
    m_list->setEnabled(false);
    Began(m_import.Add(row));
}

void COpmlImportDlg::Began(OpmlWebImport::Begin begin)
{
    // Started leaves the controls locked until the step ends. Settled means that the end has
    // already come, and Ignored only needs the lock undone, with no rows or reports to show.
    switch (begin) {
    case OpmlWebImport::Begin::Started:
        InputPanel::Hide(this);
        UpdateKeys();
        return;
    case OpmlWebImport::Begin::Settled:
        Settled();
        return;
    case OpmlWebImport::Begin::Ignored:
        Idle();
        return;
    }
}

void COpmlImportDlg::ShowRows(bool fresh)
{
    const std::vector<OpmlWebImport::Row>& rows = m_import.Rows();
    // Changing the pictures in place keeps the rows and their selection; the loop stops at the
    // shorter of list and rows.
    if (!fresh) {
        for (int row = 0; row < int(rows.size()) && row < m_list->RowCount(); ++row)
            m_list->SetRowImage(row, rows[size_t(row)].image);
        return;
    }
    m_list->setUpdatesEnabled(false);
    m_list->DeleteAllRows();
    for (int row = 0; row < int(rows.size()); ++row) {
        const ChannelEntry& entry = *rows[size_t(row)].entry;
        m_list->InsertRow(row, entry.title.isEmpty() ? entry.text : entry.title, rows[size_t(row)].image);
    }
    m_list->setUpdatesEnabled(true);
}

void COpmlImportDlg::Settled()
{
    // A new document (or none) after a Search replaces the rows; an Add
    // only changes its row's picture.
    const bool fresh
        = m_import.Document() != m_shownDocument || m_list->RowCount() != int(m_import.Rows().size());
    // Stored only after the comparison above, so that the next step is compared with the document
    // now on show.
    m_shownDocument = m_import.Document();
    ShowRows(fresh);
    if (fresh) {
        m_listHadFocus = !m_import.Rows().empty();
        m_list->setEnabled(m_listHadFocus);
    }
    // The reports are shown while the field is still disabled, so a box that closes cannot hand it
    // the focus.
    for (const OpmlWebImport::Report& report : m_import.TakeReports()) {
        ShowMessageBox(this, report.text, StringId::AppTitle,
            (report.error ? MB_ICONERROR | MB_TOPMOST : MB_ICONINFORMATION) | MB_SETFOREGROUND);
    }
    // The focus goes where it belongs before the field comes back: a field
    // enabled first could take the focus, and with it the list's menu.
    const bool toList
        = (fresh && !m_import.Rows().empty()) || (!fresh && m_listHadFocus && m_list->RowCount() > 0);
    if (toList) {
        m_list->setEnabled(true);
        // A new document starts at its first row. Otherwise the remembered row is clamped to the
        // list: 7 in a list of 5 rows becomes 4.
        m_list->SelectRow(fresh ? 0 : qBound(0, m_rememberedRow, m_list->RowCount() - 1));
        m_list->setFocus(Qt::OtherFocusReason);
    }
    m_edit->setEnabled(true);
    // When the rows were not replaced, the focus is not moved to the field here.
    if (!toList && fresh)
        m_edit->setFocus(Qt::OtherFocusReason);
    Idle();
}

void COpmlImportDlg::NetworkLost()
{
    // The step's end is told, at once when no thread runs.
    m_import.OnNetworkLost();
}

bool COpmlImportDlg::OnCommand(int id, int notifyCode, platform::LPARAM)
{
    switch (id) {
    case ID_SEARCH:
        // The field's enterCommand is set once, whatever the text, so the text has to be checked
        // here as well as for the soft key.
        if (!m_import.IsBusy() && OpmlWebImport::SearchEnabled(m_edit->text()))
            Search();
        return true;
    case ID_ADD:
        if (!m_import.IsBusy() && m_import.CanAdd(m_list->SelectedRow()))
            Add();
        return true;
    case ID_RESULT_PROPERTIES:
        Properties();
        return true;
    case ID_STOP:
        // Without a thread the cancel has settled the step already.
        if (m_import.CancelTransfer() && m_import.IsBusy())
            EnableSoftKeys(this, false, false);
        return true;
    case ID_BUSY_BLANK:
        return true;
    case ID_DONE:
        if (!m_import.IsBusy())
            EndScreen(ID_DONE);
        return true;
    case ID_CANCEL_KEY:
    case IDCANCEL:
        if (!m_import.IsBusy())
            Cancel();
        return true;
    case kEditId:
        if (notifyCode == EN_SETFOCUS && !m_import.IsBusy()) {
            // Focus on the field outside a step means that the list was left, so a later Settled
            // does not go back to it on that account.
            m_listHadFocus = false;
            SetMenu(kSearchMenu);
        }
        if (notifyCode == EN_CHANGE || notifyCode == EN_SETFOCUS)
            UpdateKeys();
        return true;
    default:
        return false;
    }
}

void COpmlImportDlg::Cancel()
{
    // The question comes up only when something is pending. An answer other than Yes discards it,
    // and the screen ends either way.
    if (m_import.PendingCount() > 0
        && ShowMessageBox(this, m_import.PendingQuestion(), StringId::AppTitle, MB_YESNO | MB_ICONQUESTION)
            != IDYES)
        m_import.DiscardPending();
    EndScreen(ID_CANCEL_KEY);
}

void COpmlImportDlg::Properties()
{
    const int row = m_list->SelectedRow();
    if (row < 0 || row >= int(m_import.Rows().size()))
        return;
    const ChannelEntry& entry = *m_import.Rows()[size_t(row)].entry;
    std::unique_ptr<PropertiesScreen> properties
        = ChannelProperties(ID_RESULT_PROPERTIES, entry.title.isEmpty() ? entry.text : entry.title, entry,
            Summarize(entry.description, kDescriptionLength));
    if (!properties)
        return;
    properties->SetTitleId(StringId::Properties);
    RunProperties(*properties, StringId::ImportOpml);
}

void COpmlImportDlg::OnListFocus()
{
    if (m_import.IsBusy())
        return;
    m_listHadFocus = true;
    SetMenu(kAddMenu);
    UpdateKeys();
}

void COpmlImportDlg::OnRowChanged(bool selected)
{
    if (selected)
        UpdateKeys();
}

bool COpmlImportDlg::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_list && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Unlike Cancel, this way out asks nothing and discards nothing; during a step the key is
        // swallowed.
        if (key == Qt::Key_Backspace) {
            // Straight out, keeping what was added.
            if (!m_import.IsBusy())
                EndScreen(ID_CANCEL_KEY);
            return true;
        }
        // An empty list gives up the focus on other keys too. Returning true keeps the key from
        // reaching the list.
        if (key == Qt::Key_Left || key == Qt::Key_Right || m_list->RowCount() == 0) {
            m_edit->setFocus(Qt::TabFocusReason);
            return true;
        }
    }
    return ScreenFrame::eventFilter(watched, event);
}

void COpmlImportDlg::OnSize(int width, int height)
{
    if (!m_list)
        return;
    // Unscrolled, the label is at 3, the field at 3 + 18 + 2 = 23 and the list at 23 + 22 + 4 =
    // 49. Scrolled by 10, all three move up by 10 and the list gains 10 in height, so its lower
    // edge stays put.
    const int top = -ScrollPos();
    m_label->setGeometry(kMargin, top + kLabelTop, qMax(0, width - 2 * kMargin), kLabelHeight);
    const int editTop = top + kLabelTop + kLabelHeight + 2;
    m_edit->setGeometry(kMargin, editTop, qMax(0, width - 2 * kMargin), kEditHeight);
    const int listTop = editTop + kEditHeight + 4;
    m_list->setGeometry(0, listTop, width, qMax(0, height - listTop));
    m_list->SetColumnWidth(0, qMax(0, width - kColumnSlack));
}
