// SPDX-License-Identifier: MIT
// The "Online Search" screen: keywords sent to the podcast directories, the
// merged results, and Add, which fetches a result's feed into a new channel
// that the channel list subscribes when the screen ends.
#pragma once

#include "screens/search/QueryScreen.h"
#include "subscribe/OnlineSearch.h"
#include "ui/ScreenFrame.h"

#include <memory>
#include <vector>

struct Channel;

class Session;

class COnlineSearchDlg final : public QueryScreen, private JobListener<OnlineSearch> {
    Q_OBJECT
public:
    /// The Properties screen comes from `screens`, which must outlive it.
    explicit COnlineSearchDlg(Session& session, ScreenFactory& screens, QWidget* parent = nullptr);

    /// The channels added in this visit; the caller moves them out whatever
    /// the screen ended with. What is left is freed with the screen.
    std::vector<std::unique_ptr<Channel>>& NewChannels() { return m_search.NewChannels(); }
    OnlineSearch& Search() { return m_search; }
    bool ListMode() const { return m_listMode; }

protected:
    bool OnInitDialog() override;
    bool OnCommand(int id, int notifyCode, platform::LPARAM lParam) override;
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
    void NetworkLost() override;
    void OnListFocus() override;
    void OnRowChanged(bool) override { UpdateSoftKeys(); }
    void OnListNotify(const ui::NMLISTVIEW& notify, bool& handled) override;
    void Leave();
    void Properties();
    void IdleState();
    void UpdateSoftKeys();
    void UpdateEnterCommand();

    OnlineSearch m_search;
    bool m_listMode = false;
};
