// SPDX-License-Identifier: MIT
#include "LibraryListScreen.h"

#include "library/MediaLibrary.h"
#include "platform/Trace.h"
#include "screens/library/LibraryRows.h"
#include "session/Session.h"
#include "ui/ListViewControl.h"

using namespace ui;

// Routes the commands, messages and notifications of a list screen to the shared row helpers, with
// the differences between screens supplied by Traits and the virtual hooks. A card's arrival
// starts the wait, which posts ID_REFRESH back to this window; a removal posts it directly, so
// both end in Reload through OnCommand. m_list starts out null and is not created here, so a
// derived screen has to set it before list commands arrive.
LibraryListScreen::LibraryListScreen(const ScreenTemplate& screen, const Traits& traits, Session& session,
    ScreenFactory& screens, QWidget* parent)
    : ScreenFrame(screen, parent)
    , m_session(session)
    , m_screens(screens)
    , m_traits(traits)
    , m_cardWait(session.Settings(), traits.cardPauseMs)
{
}

MediaLibrary& LibraryListScreen::Library() const { return m_session.Library(); }

LibraryEntry* LibraryListScreen::EntryOfRow(int row) const
{
    return m_list ? LibraryRows::EntryOf(*m_list, row, Library()) : nullptr;
}

// The wait is stopped first, so that no later timer tick posts a refresh for a screen that has
// ended.
void LibraryListScreen::End(int code)
{
    m_cardWait.Stop();
    OnLeave();
    EndScreen(code);
}

bool LibraryListScreen::OnNavigate(int command)
{
    End(command);
    return true;
}

bool LibraryListScreen::OnCommand(int id, int, platform::LPARAM)
{
    switch (id) {
    case IDOK:
    case IDCANCEL:
    case ID_CANCEL_KEY:
        End(IDCANCEL);
        return true;
    case ID_PLAY:
        BeforeListCommand();
        LibraryRows::Play(this, m_session.Registry(), *m_list, Library(), m_traits.playReplacesPlaylist);
        return true;
    case ID_PROPERTIES:
        BeforeListCommand();
        // A selected row can still give no entry, when a scan has pruned it; then nothing opens.
        if (const LibraryEntry* entry = EntryOfRow(m_list->SelectedRow()))
            LibraryRows::ShowProperties(this, m_screens, *entry, m_traits.title);
        return true;
    case ID_SELECT_ALL:
        m_list->CheckAll();
        return true;
    case ID_DESELECT_ALL:
        m_list->UncheckAll();
        return true;
    case ID_REFRESH:
        BeforeListCommand();
        Reload();
        return true;
    default:
        return false;
    }
}

platform::LRESULT LibraryListScreen::OnMessage(
    std::uint32_t message, platform::WPARAM wParam, platform::LPARAM, bool& handled)
{
    handled = true;
    switch (message) {
    case platform::WM_REFRESH_LIST:
        platform::Trace::Tob(m_traits.className + QStringLiteral("::OnRefreshList"),
            QStringLiteral("Reload Episode List ========[Step 4]"));
        BeforeListCommand();
        Reload();
        return 0;
    case platform::WM_DEVICECHANGE:
        OnDeviceChanged(wParam);
        return 0;
    default:
        handled = false;
        return 0;
    }
}

void LibraryListScreen::OnDeviceChanged(platform::WPARAM event)
{
    const QString where = m_traits.className + QStringLiteral("::OnDeviceChanged");
    if (event == platform::DBT_DEVICEARRIVAL) {
        platform::Trace::Tob(where, QStringLiteral("Storage Card Inserted (DBT_DEVICEARRIVAL)"));
        m_cardWait.Start(Handle(), ID_REFRESH);
    } else if (event == platform::DBT_DEVICEREMOVECOMPLETE) {
        platform::Trace::Tob(where, QStringLiteral("Storage Card Remove (DBT_DEVICEREMOVECOMPLETE)"));
        OnCardRemoved();
        // Posted rather than called, so the reload runs after this message is done and takes the
        // same path as the Refresh command.
        platform::Messages::Post(Handle(), platform::WM_COMMAND, platform::WPARAM(ID_REFRESH), 0);
    }
}

platform::LRESULT LibraryListScreen::OnNotify(const NMHDR& header, bool& handled)
{
    // Stays false even after the scroll below, so the notification still counts as unhandled.
    handled = false;
    // The list-view fields mean something only for list-view notifications, so they are read after
    // the id and code have matched.
    const auto& nm = reinterpret_cast<const NMLISTVIEW&>(header);
    if (header.idFrom == std::uintptr_t(kListId) && header.code == LVN_ITEMCHANGED
        && (nm.uNewState & LVIS_SELECTED))
        m_list->EnsureVisible(nm.iItem);
    return 0;
}

void LibraryListScreen::OnInitMenuPopup(MenuItem& popup)
{
    // The pop-up is recognised by its first command; with Play moved from the top of the menu it
    // would no longer be prepared.
    if (popup.FirstCommand() == ID_PLAY)
        LibraryRows::PrepareMenu(popup, *m_list, m_traits.selectAllAt);
}

bool LibraryListScreen::OnContextMenu(const QPoint& globalPos)
{
    return TrackContextMenu(m_traits.contextMenu, globalPos);
}

void LibraryListScreen::OnDestroy() { m_cardWait.Stop(); }
