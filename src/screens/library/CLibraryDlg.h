// SPDX-License-Identifier: MIT
// The "Library" screen: every downloaded audio and video file, narrowed by
// a folder chooser that drops down from a header ("[All]", "[Audio]",
// "[Video]" or one channel folder) and sorted by name or date either way.
// Play and Delete File act on the ticked rows, Properties on the selected.
#pragma once

#include "screens/library/LibraryListScreen.h"

#include <cstdint>

namespace ui {
class HeaderLabel;
class ListViewControl;
} // namespace ui

class ChannelSelection;

class CLibraryDlg final : public LibraryListScreen {
    Q_OBJECT
public:
    static constexpr int kDropDownId = 1025;
    static constexpr int kHeaderId = 1055;
    static constexpr int kCardPauseMs = 1000;

    /// The screens this one opens (properties) come from `screens`, which
    /// must outlive it.
    CLibraryDlg(
        Session& session, ChannelSelection& current, ScreenFactory& screens, QWidget* parent = nullptr);

    ui::ListViewControl* DropDown() const { return m_dropDown; }
    ui::HeaderLabel* Header() const { return m_header; }
    /// The chosen folder's name; empty until the first fill.
    QString CurrentFolder() const { return m_current; }

protected:
    bool OnInitDialog() override;
    bool OnCommand(int id, int notifyCode, platform::LPARAM lParam) override;
    platform::LRESULT OnNotify(const ui::NMHDR& header, bool& handled) override;
    void OnInitMenuPopup(ui::MenuItem& popup) override;
    bool OnActivate() override;
    void OnSize(int width, int height) override;
    void mousePressEvent(QMouseEvent* event) override;
    void Reload() override { Refresh(true); }
    void BeforeListCommand() override { HideDropDown(); }
    void OnCardRemoved() override;
    void OnLeave() override;

private:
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

    ui::ListViewControl* m_dropDown = nullptr;
    ui::HeaderLabel* m_header = nullptr;
    ChannelSelection& m_currentChannel;
    QString m_current;
};
