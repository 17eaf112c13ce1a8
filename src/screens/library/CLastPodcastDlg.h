// SPDX-License-Identifier: MIT
// The "Last 10 Podcasts" screen: the ten newest audio and video files on
// every storage, newest first, with check boxes to play several at once.
#pragma once

#include "screens/library/CardArrivalWait.h"
#include "ui/ScreenFrame.h"

#include <cstdint>

class ScreenFactory;
struct LibraryEntry;

namespace ui {
class ListViewControl;
}

class CLastPodcastDlg final : public ui::ScreenFrame {
    Q_OBJECT
public:
    static constexpr int kListId = 1024;
    static constexpr int kRows = 10;
    static constexpr int kCardPauseMs = 500;

    /// The screens this one opens (properties) come from `screens`, which
    /// must outlive it.
    explicit CLastPodcastDlg(ScreenFactory& screens, QWidget* parent = nullptr);

    ui::ListViewControl* List() const { return m_list; }
    /// The entry of a row; none when the row is gone or its entry pruned.
    LibraryEntry* EntryOfRow(int row) const;
    const CardArrivalWait& CardWait() const { return m_cardWait; }

protected:
    bool OnInitDialog() override;
    bool OnCommand(int id, int notifyCode, platform::LPARAM lParam) override;
    bool OnNavigate(int command) override;
    platform::LRESULT OnMessage(
        std::uint32_t message, platform::WPARAM wParam, platform::LPARAM lParam, bool& handled) override;
    platform::LRESULT OnNotify(const ui::NMHDR& header, bool& handled) override;
    void OnInitMenuPopup(ui::MenuItem& popup) override;
    bool OnContextMenu(const QPoint& globalPos) override;
    bool OnActivate() override;
    void OnSize(int width, int height) override;
    void OnDestroy() override;

private:
    void End(int code);
    void Refresh();
    void OnDeviceChanged(platform::WPARAM event);

    ScreenFactory& m_screens;
    ui::ListViewControl* m_list = nullptr;
    CardArrivalWait m_cardWait {kCardPauseMs};
};
