// SPDX-License-Identifier: MIT
// The "Library" screen: every downloaded audio and video file, narrowed by
// a folder chooser that drops down from a header ("[All]", "[Audio]",
// "[Video]" or one channel folder) and sorted by name or date either way.
// Play and Delete File act on the ticked rows, Properties on the selected.
#pragma once

#include "screens/library/CardArrivalWait.h"
#include "ui/ScreenFrame.h"

#include <cstdint>

class ScreenFactory;
struct LibraryEntry;

namespace ui {
class HeaderLabel;
class ListViewControl;
} // namespace ui

class CLibraryDlg final : public ui::ScreenFrame {
    Q_OBJECT
public:
    static constexpr int kListId = 1024;
    static constexpr int kDropDownId = 1025;
    static constexpr int kHeaderId = 1055;
    static constexpr int kCardPauseMs = 1000;

    /// The screens this one opens (properties) come from `screens`, which
    /// must outlive it.
    explicit CLibraryDlg(ScreenFactory& screens, QWidget* parent = nullptr);

    ui::ListViewControl* List() const { return m_list; }
    ui::ListViewControl* DropDown() const { return m_dropDown; }
    ui::HeaderLabel* Header() const { return m_header; }
    /// The chosen folder's name; empty until the first fill.
    QString CurrentFolder() const { return m_current; }
    /// The entry of a file row; none when the row is gone or its file was
    /// pruned by a scan since the list was filled.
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
    void mousePressEvent(QMouseEvent* event) override;

private:
    void End(int code);
    /// Scans, refills the folder chooser and shows the current folder (the
    /// first row when it has gone); the file list too with `fillFiles`.
    void Refresh(bool fillFiles);
    void FillFiles();
    void ChangeSortMode(std::uint32_t mode);
    void ToggleDropDown();
    void HideDropDown();
    void ChooseFolder(int row);
    void ShowFolder(const QString& name, int kind);
    void Delete();
    void Properties();
    void OnDeviceChanged(platform::WPARAM event);

    ScreenFactory& m_screens;
    ui::ListViewControl* m_list = nullptr;
    ui::ListViewControl* m_dropDown = nullptr;
    ui::HeaderLabel* m_header = nullptr;
    QString m_current;
    CardArrivalWait m_cardWait {kCardPauseMs};
};
