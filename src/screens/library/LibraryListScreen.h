// SPDX-License-Identifier: MIT
// What the library screen and the recent-downloads screen share as screens:
// the file list with its check boxes, Play, Properties, Select All and
// Deselect All, Refresh and the refresh request, the wait for an inserted
// card, the context menu and leaving for another list screen.
#pragma once

#include "screens/library/CardArrivalWait.h"
#include "ui/ScreenFrame.h"

class ScreenFactory;
struct LibraryEntry;
class MediaLibrary;
class Session;

namespace ui {
class ListViewControl;
}

class LibraryListScreen : public ui::ScreenFrame {
    Q_OBJECT
public:
    static constexpr int kListId = 1024;

    ui::ListViewControl* List() const { return m_list; }
    /// The entry of a file row; none when the row is gone or its file was
    /// pruned by a scan since the list was filled.
    LibraryEntry* EntryOfRow(int row) const;
    const CardArrivalWait& CardWait() const { return m_cardWait; }

protected:
    /// How one of the two screens differs in what they share.
    struct Traits {
        QString className; ///< names the trace lines
        int title = 0; ///< the title string, shown again after a box
        int contextMenu = 0;
        int cardPauseMs = 0;
        int selectAllAt = 0; ///< where "Menu" gets Select All / Deselect All
        bool playReplacesPlaylist = false; ///< the old playlist goes before a new one is written
    };

    /// The library is the session's; the screens this one opens
    /// (properties) come from `screens`. Both must outlive it.
    LibraryListScreen(const ui::ScreenTemplate& screen, const Traits& traits, Session& session,
        ScreenFactory& screens, QWidget* parent);

    bool OnCommand(int id, int notifyCode, platform::LPARAM lParam) override;
    bool OnNavigate(int command) override;
    platform::LRESULT OnMessage(
        std::uint32_t message, platform::WPARAM wParam, platform::LPARAM lParam, bool& handled) override;
    platform::LRESULT OnNotify(const ui::NMHDR& header, bool& handled) override;
    void OnInitMenuPopup(ui::MenuItem& popup) override;
    bool OnContextMenu(const QPoint& globalPos) override;
    void OnDestroy() override;

    /// Scans the storages and fills the list again.
    virtual void Reload() = 0;
    /// Before Play, Properties and a refresh: what covers the list goes.
    virtual void BeforeListCommand() { }
    /// The storage card went; the refresh follows.
    virtual void OnCardRemoved() { }
    /// The screen ends with `code`.
    virtual void OnLeave() { }
    void End(int code);
    MediaLibrary& Library() const;

    Session& m_session;
    ScreenFactory& m_screens;
    ui::ListViewControl* m_list = nullptr;

private:
    void OnDeviceChanged(platform::WPARAM event);

    Traits m_traits;
    CardArrivalWait m_cardWait;
};
