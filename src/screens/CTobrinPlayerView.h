// SPDX-License-Identifier: MIT
// The main view: a background picture with four big buttons that lead to the
// list screens, the loop that moves from one list screen to the next, the
// About, Options and Update-all commands, and the end of the run.
#pragma once

#include "screens/zCSmartBitmap.h"
#include "ui/ScreenFrame.h"

#include <array>

class PictureButton;
class ScreenFactory;

class CTobrinPlayerView final : public ui::ScreenFrame {
    Q_OBJECT
public:
    static constexpr int kFirstButton = 1000;

    /// The list screens, About, Options and Update channels come from `screens`,
    /// which must outlive the view.
    explicit CTobrinPlayerView(ScreenFactory& screens, QWidget* parent = nullptr);
    ~CTobrinPlayerView() override;

    void SetScreenFactory(ScreenFactory& screens) { m_screens = &screens; }

    int FocusIndex() const { return m_focusIndex; }
    bool IsBusy() const { return m_busy; }
    PictureButton* Button(int index) const;
    /// Gives the focus to the button of the focus index.
    void RestoreFocus();

protected:
    bool OnInitDialog() override;
    bool OnCommand(int id, int notifyCode, platform::LPARAM lParam) override;
    void OnOK() override { }
    void OnSize(int width, int height) override;
    bool OnActivate() override { return true; }
    void OnDestroy() override;
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void NavigationLoop(int command);
    /// Runs the command's screen over `owner`; -1 when it did not run.
    int RunScreen(int command, QWidget* owner);
    void RunOptions();
    void RunUpdateAll();
    void RunAbout();
    bool Portrait() const;

    zCSmartBitmap m_background;
    std::array<PictureButton*, 4> m_buttons {};
    int m_focusIndex = 0;
    bool m_busy = false;
    ScreenFactory* m_screens;
};
