// SPDX-License-Identifier: MIT
// The common behaviour of every screen: the modal run with its result code,
// the soft-key bar and title, the Back and End keys, following the input
// panel, scrolling, and the small operations all screens share.
#pragma once

#include "platform/Messages.h"
#include "ui/ControlHelpers.h"
#include "ui/InputPanel.h"
#include "ui/MenuResource.h"
#include "ui/WindowConstants.h"

#include <QPointer>
#include <QRect>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>

class QEventLoop;
class QScrollBar;

namespace ui {

class DeviceWindow;
class SoftKeyBar;

/// Screens reach the control helpers as their own operations.
class ScreenFrame : public QWidget, protected ControlHelpers {
    Q_OBJECT
public:
    explicit ScreenFrame(const ScreenTemplate& screen, QWidget* parent = nullptr);
    ~ScreenFrame() override;

    /// Runs the screen modally over the owner's device screen and returns the
    /// code it ended with; -1 when it could not start.
    int Run(QWidget* owner);
    /// Creates the screen as the modeless child of `parent` (the main view).
    bool CreateModeless(QWidget* parent);
    /// Destroys the modeless screen's window (its WM_DESTROY).
    void DestroyWindow();
    /// Ends the modal run with this result.
    void EndScreen(int result);
    bool IsRunning() const { return m_running; }
    int Result() const { return m_result; }

    /// The screen's message window; 0 while the screen has no window.
    platform::WindowHandle Handle() const;

    const ScreenTemplate& Template() const { return m_template; }
    QString Title() const { return m_title; }
    bool GestureFlag() const { return m_gesture; }
    void SetGestureFlag(bool on) { m_gesture = on; }
    SoftKeyBar* MenuBar() const;
    DeviceWindow* Device() const;

    /// The client area: the screen less its scroll bar when that shows.
    QRect ClientRect() const;
    int ScrollPos() const { return m_scrollPos; }
    int ScrollMax() const { return m_scrollMax; }
    /// The controls in creation order (the scroll bar excluded).
    QList<QWidget*> Controls() const;
    QWidget* Control(int id) const;

    /// Runs the handler for a message now, as a sent message would.
    platform::LRESULT Dispatch(std::uint32_t message, platform::WPARAM wParam, platform::LPARAM lParam);
    /// The screen fills the device's screen area (less the input panel).
    void FitToScreen();

    // The operations screens share.
    static void SetScreenTitle(QWidget* window, const QString& text);
    static void SetScreenTitle(QWidget* window, int stringId);
    /// Message boxes (MessageBox) over the owner's device screen.
    static int ShowMessageBox(QWidget* owner, const QString& text, const QString& caption, unsigned style);
    static int ShowMessageBox(QWidget* owner, int textId, const QString& caption, unsigned style);
    static int ShowMessageBox(QWidget* owner, const QString& text, int captionId, unsigned style);
    static int ShowMessageBox(QWidget* owner, int textId, int captionId, unsigned style);
    static int EnableSoftKeys(QWidget* window, bool left, bool right);
    /// Gives the window a new soft-key bar from the menu; with SHCMBF_HIDESIPBUTTON
    /// in the flags the bar has no input-panel button.
    static SoftKeyBar* ReplaceMenuBar(int menuNumber, QWidget* window, bool backKeyHandling, unsigned flags);
    static QRect FitControl(
        QWidget* control, unsigned flags, int leftMargin, int rightMargin, int bottomMargin);
    static void ReportExchangeError(ScreenFrame* screen, int controlId);
    /// A text longer than the field allows: a beep and the focus on the control.
    static void ReportExchangeTooLong(ScreenFrame* screen, int controlId);

    /// Whether a command takes the user to another list screen: Main, the
    /// list screens of the "Change" pop-up, Exit.
    static bool IsNavigation(int command);

    using StartHook = std::function<void(ScreenFrame& screen)>;
    /// Called for every screen once its own start has run, before its loop.
    static void SetStartHookForTest(StartHook hook);

protected:
    /// The screen's own start, after the frame's; its result is that of the start.
    virtual bool OnInitDialog() { return true; }
    /// The screen's own message map: sees every message first.
    virtual platform::LRESULT OnMessage(
        std::uint32_t message, platform::WPARAM wParam, platform::LPARAM lParam, bool& handled);
    /// A command; true when the screen handled it.
    virtual bool OnCommand(int id, int notifyCode, platform::LPARAM lParam) { return false; }
    /// A navigation command (IsNavigation), before OnCommand sees it: a list
    /// screen goes where it says, usually by ending with it for the main
    /// view's navigation loop to run. True when the screen took it.
    virtual bool OnNavigate(int command) { return false; }
    virtual platform::LRESULT OnNotify(const NMHDR& header, bool& handled);
    /// The OK operation (command IDOK); closes with 1 unless a screen says otherwise.
    virtual void OnOK() { EndScreen(IDOK); }
    /// The screen's layout for its client size.
    virtual void OnSize(int width, int height) { }
    /// A tap and hold inside the screen; false when the screen shows no context menu.
    virtual bool OnContextMenu(const QPoint& globalPos) { return false; }
    /// Shows the first pop-up of menu `menuNumber` at globalPos, prepared by
    /// OnInitMenuPopup, and posts the chosen command to the screen; false
    /// when the menu has no pop-up.
    bool TrackContextMenu(int menuNumber, const QPoint& globalPos);
    /// A pop-up of the soft-key bar is about to open.
    virtual void OnInitMenuPopup(MenuItem& popup) { }
    /// The screen came to the front; true when it handled that itself.
    virtual bool OnActivate() { return false; }
    virtual void OnDestroy() { }
    /// Screens that never let their controls perform tap and hold.
    virtual bool AlwaysSuppressGestures() const { return false; }

    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

    void UpdateScrollRange();
    /// The content is taller than the screen: the bar shows and it scrolls.
    bool Scrollable() const;
    /// Scrolls the content by d pixels (down when positive), within the range.
    void ScrollBy(int d);
    void ApplySipInfo(const SipInfo& info);

private:
    platform::LRESULT FrameMessage(std::uint32_t message, platform::WPARAM wParam, platform::LPARAM lParam);
    bool StartFrame();
    void OnHotKey(platform::LPARAM lParam);
    void Activate();
    void MoveContent(int dy);
    void CreateWindowHandle();

    ScreenTemplate m_template;
    std::unique_ptr<platform::MessageWindow> m_window;
    QPointer<DeviceWindow> m_device;
    QEventLoop* m_loop = nullptr;
    QScrollBar* m_vbar = nullptr;
    QString m_title;
    int m_result = -1;
    bool m_running = false;
    bool m_ended = false;
    bool m_modeless = false;
    bool m_gesture = true;
    // The context menu on show was asked for with the Menu key.
    bool m_menuByKey = false;
    bool m_layingOut = false;
    std::uint32_t m_sipFlags = 0;
    int m_scrollPos = 0;
    int m_scrollMax = 0;
};

} // namespace ui
