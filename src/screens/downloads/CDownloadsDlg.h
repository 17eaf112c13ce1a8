// SPDX-License-Identifier: MIT
// The "Downloads" screen: the download queue's running, queued, stopped and
// failed episodes with how far each got and why one failed, and the
// commands that stop, resume, retry or take one off the queue. The queue
// does the work; this screen shows it.
#pragma once

#include "episodes/DownloadQueue.h"
#include "ui/ScreenFrame.h"

class Session;

namespace ui {
class ListViewControl;
}

class CDownloadsDlg final : public ui::ScreenFrame {
    Q_OBJECT
public:
    static constexpr int kListId = 1000;

    explicit CDownloadsDlg(Session& session, QWidget* parent = nullptr);
    ~CDownloadsDlg() override;

    ui::ListViewControl* List() const { return m_list; }
    /// One row: the state with its progress, the title, and a failure's cause.
    static QString RowText(const DownloadQueue::Entry& entry);

protected:
    bool OnInitDialog() override;
    bool OnCommand(int id, int notifyCode, platform::LPARAM lParam) override;
    void OnSize(int width, int height) override;

private:
    void Reload();
    int SelectedId() const;

    Session& m_session;
    ui::ListViewControl* m_list = nullptr;
};
