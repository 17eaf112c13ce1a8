// SPDX-License-Identifier: MIT
// What the download and the update screens share: a status text over a
// progress bar, Cancel while the job runs, Done (or Back) once it has ended,
// and keys that do nothing but the action key's Cancel and the arrows' scroll.
#pragma once

#include "ui/ScreenFrame.h"

class QProgressBar;

namespace ui {
class TextLabel;
}

class ProgressScreen : public ui::ScreenFrame {
    Q_OBJECT
public:
    static constexpr int kProgressId = 1020;
    static constexpr int kStatusId = 1021;

    QProgressBar* ProgressBar() const { return m_progress; }
    ui::TextLabel* StatusLabel() const { return m_status; }

protected:
    explicit ProgressScreen(const ui::ScreenTemplate& screen, QWidget* parent = nullptr);

    /// Makes the status label and the bar once (0 to range), and sets the
    /// bar back to 0.
    void CreateProgressControls(int range);
    /// Cancel, the action key and the OK command.
    virtual void Stop() = 0;
    /// Done is offered only once the job has ended.
    virtual bool HasEnded() const = 0;
    /// Done, once the job has ended: the screen ends with ID_DONE.
    virtual void OnDone();
    /// The main frame's network-lost message (lParam: the card went too),
    /// for the job under way.
    virtual void NetworkLost(bool cardRemoved) = 0;

    platform::LRESULT OnMessage(
        std::uint32_t message, platform::WPARAM wParam, platform::LPARAM lParam, bool& handled) override;
    bool OnCommand(int id, int notifyCode, platform::LPARAM lParam) override;
    void OnOK() override { Stop(); }
    void keyPressEvent(QKeyEvent* event) override;

    ui::TextLabel* m_status = nullptr;
    QProgressBar* m_progress = nullptr;
};
