// SPDX-License-Identifier: MIT
#include "CLastPodcastDlg.h"

#include "library/MediaLibrary.h"
#include "platform/StringIds.h"
#include "platform/Trace.h"
#include "screens/library/LibraryRows.h"
#include "screens/shared/ScreenFactory.h"
#include "settings/CSettings.h"
#include "settings/WaitCursor.h"
#include "subscriptions/AppModel.h"
#include "ui/ListViewControl.h"
#include "ui/ScreenTemplates.h"
#include "ui/SoftKeyBar.h"

using namespace ui;
namespace StringId = platform::StringId;

namespace {

constexpr int kTitle = StringId::LastPodcasts;
constexpr int kContextMenu = platform::MenuId::RecentContext;
constexpr int kRowHeight = 24;
constexpr int kColumnSlack = 14;
const QString kDeviceWhere = QStringLiteral("CLastPodcastDlg::OnDeviceChanged");

MediaLibrary& Library() { return AppModel::Instance().Library(); }

} // namespace

CLastPodcastDlg::CLastPodcastDlg(ScreenFactory& screens, QWidget* parent)
    : ScreenFrame(ScreenTemplates::kRecentDownloads, parent)
    , m_screens(screens)
{
}

bool CLastPodcastDlg::OnInitDialog()
{
    if (!m_list)
        m_list = LibraryRows::CreateFileList(this, kRowHeight);
    OnSize(ClientRect().width(), height());
    Library().AddFixedLibraryFolders();
    CSettings::UpdateStorageCardPath(false);
    CSettings::UpdateMyStoragePath(false);
    Refresh();
    m_list->setFocus(Qt::OtherFocusReason);
    return false;
}

LibraryEntry* CLastPodcastDlg::EntryOfRow(int row) const
{
    return m_list ? LibraryRows::EntryOf(*m_list, row, Library()) : nullptr;
}

void CLastPodcastDlg::End(int code)
{
    m_cardWait.Stop();
    EndScreen(code);
}

bool CLastPodcastDlg::OnNavigate(int command)
{
    End(command);
    return true;
}

bool CLastPodcastDlg::OnCommand(int id, int, platform::LPARAM)
{
    switch (id) {
    case IDOK:
    case IDCANCEL:
    case ID_CANCEL_KEY:
        End(IDCANCEL);
        return true;
    case ui::ID_PLAY:
        // The old playlist stays until a new one replaces it.
        LibraryRows::Play(this, *m_list, Library(), false);
        return true;
    case ui::ID_PROPERTIES:
        if (const LibraryEntry* entry = EntryOfRow(m_list->SelectedRow()))
            LibraryRows::ShowProperties(this, m_screens, *entry, kTitle);
        return true;
    case ui::ID_SELECT_ALL:
        m_list->CheckAll();
        return true;
    case ui::ID_DESELECT_ALL:
        m_list->UncheckAll();
        return true;
    case ui::ID_REFRESH:
        Refresh();
        return true;
    default:
        return false;
    }
}

platform::LRESULT CLastPodcastDlg::OnMessage(
    std::uint32_t message, platform::WPARAM wParam, platform::LPARAM, bool& handled)
{
    handled = true;
    switch (message) {
    case platform::WM_REFRESH_LIST:
        platform::Trace::Tob(QStringLiteral("CLastPodcastDlg::OnRefreshList"),
            QStringLiteral("Reload Episode List ========[Step 4]"));
        Refresh();
        return 0;
    case platform::WM_DEVICECHANGE:
        OnDeviceChanged(wParam);
        return 0;
    default:
        handled = false;
        return 0;
    }
}

void CLastPodcastDlg::OnDeviceChanged(platform::WPARAM event)
{
    if (event == platform::DBT_DEVICEARRIVAL) {
        platform::Trace::Tob(kDeviceWhere, QStringLiteral("Storage Card Inserted (DBT_DEVICEARRIVAL)"));
        m_cardWait.Start(Handle(), ui::ID_REFRESH);
    } else if (event == platform::DBT_DEVICEREMOVECOMPLETE) {
        platform::Trace::Tob(kDeviceWhere, QStringLiteral("Storage Card Remove (DBT_DEVICEREMOVECOMPLETE)"));
        platform::Messages::Post(Handle(), platform::WM_COMMAND, platform::WPARAM(ui::ID_REFRESH), 0);
    }
}

void CLastPodcastDlg::Refresh()
{
    MediaLibrary& library = Library();
    {
        const WaitCursor wait;
        library.RefreshLibrary();
    }
    m_list->setUpdatesEnabled(false);
    m_list->DeleteAllRows();
    for (LibraryEntry* entry : library.RecentMedia(kRows))
        LibraryRows::AddRow(*m_list, entry);
    m_list->setUpdatesEnabled(true);
    if (m_list->RowCount() > 0) {
        m_list->SelectRow(0);
        m_list->EnsureVisible(0);
    }
    m_list->setFocus(Qt::OtherFocusReason);
}

platform::LRESULT CLastPodcastDlg::OnNotify(const NMHDR& header, bool& handled)
{
    handled = false;
    if (header.idFrom != std::uintptr_t(kListId))
        return 0;
    const auto& nm = reinterpret_cast<const NMLISTVIEW&>(header);
    switch (header.code) {
    case NM_RETURN:
    case NM_DBLCLK:
        // Nothing opens from a row here: Play is the menu's.
        handled = true;
        break;
    case LVN_ITEMCHANGED:
        if (nm.uNewState & LVIS_SELECTED)
            m_list->EnsureVisible(nm.iItem);
        break;
    default:
        break;
    }
    return 0;
}

void CLastPodcastDlg::OnInitMenuPopup(MenuItem& popup)
{
    if (popup.FirstCommand() == ui::ID_PLAY)
        LibraryRows::PrepareMenu(popup, *m_list, 2);
}

bool CLastPodcastDlg::OnContextMenu(const QPoint& globalPos)
{
    return TrackContextMenu(kContextMenu, globalPos);
}

bool CLastPodcastDlg::OnActivate()
{
    if (m_list && isVisible())
        m_list->setFocus(Qt::ActiveWindowFocusReason);
    return false; // the frame still shows the title
}

void CLastPodcastDlg::OnSize(int width, int height)
{
    if (!m_list)
        return;
    m_list->setGeometry(0, 0, width, height);
    m_list->SetColumnWidth(0, qMax(0, width - kColumnSlack));
    m_list->SetRowHeight(kRowHeight);
    m_list->update();
}

void CLastPodcastDlg::OnDestroy() { m_cardWait.Stop(); }
