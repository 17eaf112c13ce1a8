// SPDX-License-Identifier: MIT
#include "CLastPodcastDlg.h"

#include "library/MediaLibrary.h"
#include "platform/StringIds.h"
#include "screens/library/LibraryRows.h"
#include "session/Session.h"
#include "settings/CSettings.h"
#include "settings/WaitCursor.h"
#include "ui/ListViewControl.h"
#include "ui/ScreenTemplates.h"

using namespace ui;
namespace StringId = platform::StringId;

namespace {

// Shows the newest recordings in a single list with check boxes. OnInitDialog creates and sizes
// the list, prepares the library's fixed folders and the storage paths, and then calls Reload,
// which rescans the library and rebuilds the rows. Notifications not dealt with here go on to
// LibraryListScreen.
constexpr int kTitle = StringId::LastPodcasts;
constexpr int kContextMenu = platform::MenuId::RecentContext;
constexpr int kRowHeight = 24;
constexpr int kColumnSlack = 14;

} // namespace

CLastPodcastDlg::CLastPodcastDlg(Session& session, ScreenFactory& screens, QWidget* parent)
    : LibraryListScreen(ScreenTemplates::kRecentDownloads,
        {QStringLiteral("CLastPodcastDlg"), kTitle, kContextMenu, kCardPauseMs, 2, false}, session, screens,
        parent)
{
}

bool CLastPodcastDlg::OnInitDialog()
{
    // A second call keeps the existing list instead of stacking another one on top.
    if (!m_list)
        m_list = LibraryRows::CreateFileList(this, kRowHeight);
    OnSize(ClientRect().width(), height());
    Library().AddFixedLibraryFolders();
    m_session.Settings().UpdateStorageCardPath(false);
    m_session.Settings().UpdateMyStoragePath(false);
    Reload();
    m_list->setFocus(Qt::OtherFocusReason);
    return false;
}

void CLastPodcastDlg::Reload()
{
    MediaLibrary& library = Library();
    {
        // The inner block ends the wait cursor as soon as the scan is done, before the rows are
        // rebuilt.
        const WaitCursor wait;
        library.RefreshLibrary();
    }
    // Painting is off while the list is emptied and refilled, so the half-built state is not seen.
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
    // Nothing opens from a row here: Play is the menu's.
    if (header.idFrom == std::uintptr_t(kListId) && (header.code == NM_RETURN || header.code == NM_DBLCLK)) {
        // Returning here keeps Return and double taps away from the base class.
        handled = true;
        return 0;
    }
    return LibraryListScreen::OnNotify(header, handled);
}

bool CLastPodcastDlg::OnActivate()
{
    if (m_list && isVisible())
        m_list->setFocus(Qt::ActiveWindowFocusReason);
    return false; // the frame still shows the title
}

void CLastPodcastDlg::OnSize(int width, int height)
{
    // A size can arrive before OnInitDialog has made the list.
    if (!m_list)
        return;
    m_list->setGeometry(0, 0, width, height);
    // A width of 240 leaves a column of 226; below 14 the column stops at 0 instead of going
    // negative.
    m_list->SetColumnWidth(0, qMax(0, width - kColumnSlack));
    m_list->SetRowHeight(kRowHeight);
    m_list->update();
}
