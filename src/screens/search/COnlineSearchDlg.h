// SPDX-License-Identifier: MIT
// The "Online Search" screen: keywords sent to the podcast directories, the
// merged results, and Add, which fetches a result's feed into a new channel
// that the channel list subscribes when the screen ends.
#pragma once

#include "subscribe/OnlineSearch.h"
#include "ui/ScreenFrame.h"

#include <memory>
#include <vector>

class ScreenFactory;
struct Channel;

namespace ui {
class ListViewControl;
class TextEntryField;
class TextLabel;
} // namespace ui

class COnlineSearchDlg final : public ui::ScreenFrame, private JobListener<OnlineSearch> {
    Q_OBJECT
public:
    static constexpr int kEditId = 1018;
    static constexpr int kLabelId = 1019;
    static constexpr int kListId = 1022;
    static constexpr int kSearchMenu = 219;
    static constexpr int kAddMenu = 222;
    static constexpr int kBusyMenu = 236;
    static constexpr int ID_PROPERTIES = 32771;
    static constexpr int ID_ADD = 32808;
    static constexpr int ID_SEARCH = 32815;
    static constexpr int ID_BUSY_BLANK = 32912;
    static constexpr int ID_STOP = 32911;
    /// The Properties screen comes from `screens`, which must outlive it.
    explicit COnlineSearchDlg(ScreenFactory& screens, QWidget* parent = nullptr);

    /// The channels added in this visit; the caller moves them out whatever
    /// the screen ended with. What is left is freed with the screen.
    std::vector<std::unique_ptr<Channel>>& NewChannels() { return m_search.NewChannels(); }
    OnlineSearch& Search() { return m_search; }
    ui::TextEntryField* Edit() const { return m_edit; }
    ui::ListViewControl* List() const { return m_list; }
    bool ListMode() const { return m_listMode; }

protected:
    bool OnInitDialog() override;
    platform::LRESULT OnMessage(
        std::uint32_t message, platform::WPARAM wParam, platform::LPARAM lParam, bool& handled) override;
    bool OnCommand(int id, int notifyCode, platform::LPARAM lParam) override;
    platform::LRESULT OnNotify(const ui::NMHDR& header, bool& handled) override;
    void OnOK() override;
    void OnSize(int width, int height) override;

private:
    void StartSearch();
    void StartAdd();
    /// The request runs: its menu, the controls locked.
    void ShowBusy();
    void Refused();
    void OnJobProgress(OnlineSearch&, const JobProgress&) override { }
    void OnJobFinished(OnlineSearch&) override { Finished(); }
    void Finished();
    void FillRows();
    void Stop();
    void NetworkLost();
    void Leave();
    void Properties();
    void IdleState();
    void UpdateSoftKeys();
    void UpdateEnterCommand();

    ScreenFactory& m_screens;
    OnlineSearch m_search;
    bool m_listMode = false;
    ui::TextLabel* m_label = nullptr;
    ui::TextEntryField* m_edit = nullptr;
    ui::ListViewControl* m_list = nullptr;
};
