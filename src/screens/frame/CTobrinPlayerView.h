// SPDX-License-Identifier: MIT
// The main view: a background picture with four big buttons that lead to the
// list screens, the loop that moves from one list screen to the next, the
// About, Options and Update-all commands, and the end of the run.
#pragma once

#include "screens/frame/zCSmartBitmap.h"
#include "ui/ScreenFrame.h"

#include <array>
#include <memory>
#include <optional>

class PictureButton;
class ScreenFactory;
struct FeedLink;

class Session;
class TouchFeedback;

class CTobrinPlayerView final : public ui::ScreenFrame {
    Q_OBJECT
public:
    static constexpr int kFirstButton = 1000;

    /// The list screens, About, Options and Update channels come from `screens`,
    /// which must outlive the view.
    /// Its buttons play `touch` on press and release.
    CTobrinPlayerView(
        Session& session, ScreenFactory& screens, TouchFeedback& touch, QWidget* parent = nullptr);
    ~CTobrinPlayerView() override;

    void SetScreenFactory(ScreenFactory& screens) { m_screens = &screens; }

    int FocusIndex() const { return m_focusIndex; }
    bool IsBusy() const { return m_busy; }
    PictureButton* Button(int index) const;
    /// Where the four buttons go in a client area of this size: the device's
    /// layout of the orientation, or for a larger area the arrangement that
    /// fits it best, enlarged within bounds and centred.
    static QList<QRect> ButtonPlaces(const QSize& area, bool portrait);
    /// Gives the focus to the button of the focus index.
    void RestoreFocus();

    /// Opens a link handed to the program: a feed address in the Enter URL
    /// screen over the channel list (or in the channel list or Enter URL
    /// screen already in front). False when the screen in front is busy with
    /// something else; the caller tries again later.
    bool OpenLink(const FeedLink& link);
    /// The OPML file handed to the program and not yet imported: it waits
    /// while a screen other than the channel list is in front.
    QString PendingOpmlFile() const { return m_opmlFile; }

protected:
    bool OnInitDialog() override;
    bool OnCommand(int id, int notifyCode, platform::LPARAM lParam) override;
    bool OnNavigate(int command) override;
    void OnOK() override { }
    void OnSize(int width, int height) override;
    bool OnActivate() override { return true; }
    void OnDestroy() override;
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    Session& m_session;
    TouchFeedback& m_touch;
    /// Runs the list screens from `command`; with enterUrl, the first (the
    /// channel list) opens the Enter URL screen filled with it.
    /// the channel list) opens the Enter URL screen filled with it, or
    /// imports the pending OPML file.
    void NavigationLoop(int command, const std::optional<QString>& enterUrl = std::nullopt);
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
    QString m_opmlFile;
};
