// SPDX-License-Identifier: MIT
// The common behaviour of every screen: the modal run with its result code,
// the soft-key bar and title, the Back and End keys, following the input
// panel, scrolling, and the small operations all screens share.
#pragma once

#include "platform/Messages.h"
#include "ui/MenuResource.h"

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

// Results of a message box and the standard commands.
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDABORT = 3;
inline constexpr int IDRETRY = 4;
inline constexpr int IDIGNORE = 5;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

// Message box styles.
inline constexpr unsigned MB_OK = 0x0;
inline constexpr unsigned MB_OKCANCEL = 0x1;
inline constexpr unsigned MB_ABORTRETRYIGNORE = 0x2;
inline constexpr unsigned MB_YESNOCANCEL = 0x3;
inline constexpr unsigned MB_YESNO = 0x4;
inline constexpr unsigned MB_RETRYCANCEL = 0x5;
inline constexpr unsigned MB_ICONERROR = 0x10;
inline constexpr unsigned MB_ICONQUESTION = 0x20;
inline constexpr unsigned MB_ICONWARNING = 0x30;
inline constexpr unsigned MB_ICONINFORMATION = 0x40;
inline constexpr unsigned MB_DEFBUTTON2 = 0x100;
inline constexpr unsigned MB_SETFOREGROUND = 0x10000;
inline constexpr unsigned MB_TOPMOST = 0x40000;

// Commands every screen knows.
inline constexpr int ID_CANCEL_KEY = 32797;
inline constexpr int ID_DONE = 32798;
inline constexpr int ID_MAIN = 32784;
inline constexpr int ID_PODCAST = 32785;
inline constexpr int ID_EPISODE_LIST = 32786;
inline constexpr int ID_LAST_PODCASTS = 32787;
inline constexpr int ID_LIBRARY = 32788;
inline constexpr int ID_OPTIONS = 32814;
inline constexpr int ID_UPDATE_ALL = 32821;
inline constexpr int ID_APP_ABOUT = 57664;
inline constexpr int ID_APP_EXIT = 57665;

// Window styles the screens pass to controls they create.
inline constexpr std::uint32_t WS_CHILD = 0x40000000;
inline constexpr std::uint32_t WS_VISIBLE = 0x10000000;
inline constexpr std::uint32_t WS_BORDER = 0x00800000;
inline constexpr std::uint32_t WS_CLIPSIBLINGS = 0x04000000;
inline constexpr std::uint32_t WS_CLIPCHILDREN = 0x02000000;

// Scroll codes of WM_VSCROLL (low word of wParam).
inline constexpr int SB_LINEUP = 0;
inline constexpr int SB_LINEDOWN = 1;
inline constexpr int SB_THUMBTRACK = 5;

// Notification codes.
inline constexpr int NM_CLICK = -2;
inline constexpr int NM_DBLCLK = -3;
inline constexpr int NM_RETURN = -4;
inline constexpr int NM_SETFOCUS = -7;
inline constexpr int NM_KILLFOCUS = -8;
inline constexpr int NM_RECOGNIZEGESTURE = -16;
inline constexpr int NM_GESTURE_OTHER = -50;
inline constexpr int NM_HEADER_TAP = -710;

/// The header of a WM_NOTIFY; lParam points at it while the message is sent.
struct NMHDR {
    QWidget* hwndFrom = nullptr;
    std::uintptr_t idFrom = 0;
    int code = 0;
};

/// The four constants that describe a screen.
struct ScreenTemplate {
    int dialog = 0; ///< dialog template number
    int menu = 0; ///< menu at start; 0 = none (the main view)
    bool sipButton = false; ///< input-panel button shown on the bar
    int title = 0; ///< default title string; 0 = none
};

/// The input panel as the screens see it.
struct SipInfo {
    std::uint32_t flags = 0; ///< bit 0: the panel is shown
    QRect visibleDesktop; ///< the screen area, in device coordinates
    QRect panel; ///< the panel's rectangle, in device coordinates
};

class ScreenFrame : public QWidget {
    Q_OBJECT
public:
    explicit ScreenFrame(const ScreenTemplate& screen, QWidget* parent = nullptr);
    ~ScreenFrame() override;

    /// Runs the screen modally over the owner's device screen and returns the
    /// code it ended with; -1 when it could not start.
    int Run(QWidget* owner, platform::LPARAM param = 0);
    /// Creates the screen as the modeless child of `parent` (the main view).
    bool CreateModeless(QWidget* parent);
    /// Destroys the modeless screen's window (its WM_DESTROY).
    void DestroyWindow();
    /// Ends the modal run with this result.
    void EndScreen(int result);
    bool IsRunning() const { return m_running; }
    int Result() const { return m_result; }
    platform::LPARAM InitParam() const { return m_param; }

    /// The screen's message window; 0 while the screen has no window.
    platform::WindowHandle Handle() const;
    /// The message handle of a screen, the main frame or a control's screen.
    static platform::WindowHandle HandleOf(const QWidget* window);
    static void SetHandleOf(QWidget* window, platform::WindowHandle handle);
    /// The screen a control sits on.
    static ScreenFrame* ScreenOf(const QWidget* control);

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
    static void SetControlId(QWidget* control, int id);
    static int ControlId(const QWidget* control);

    /// Runs the handler for a message now, as a sent message would.
    platform::LRESULT Dispatch(std::uint32_t message, platform::WPARAM wParam, platform::LPARAM lParam);
    /// The screen fills the device's screen area (less the input panel).
    void FitToScreen();

    // The operations screens share.
    static void SetScreenTitle(QWidget* window, const QString& text);
    static void SetScreenTitle(QWidget* window, int stringId);
    static void SetControlText(QWidget* control, int stringId);
    static void SetWindowText(QWidget* window, const QString& text);
    static QString WindowText(const QWidget* window);
    static int ShowMessageBox(QWidget* owner, const QString& text, const QString& caption, unsigned style);
    static int ShowMessageBox(QWidget* owner, int textId, const QString& caption, unsigned style);
    static int ShowMessageBox(QWidget* owner, const QString& text, int captionId, unsigned style);
    static int ShowMessageBox(QWidget* owner, int textId, int captionId, unsigned style);
    /// The text a message box shows: a long text loses the middle of its last
    /// quoted part so that the box stays readable.
    static QString ShortenMessageText(const QString& text);
    static int EnableSoftKeys(QWidget* window, bool left, bool right);
    static SoftKeyBar* ReplaceMenuBar(int menuNumber, QWidget* window, bool backKeyHandling, unsigned flags);
    static QFont CreateUiFont(const QWidget* window, int points, int weight, const QString& face = QString());
    static QRect FitControl(
        QWidget* control, unsigned flags, int leftMargin, int rightMargin, int bottomMargin);
    static void ShowInputPanel();
    static void HideInputPanel(QWidget* window);
    static void ReportExchangeError(ScreenFrame* screen, int controlId);
    /// A text longer than the field allows: a beep and the focus on the control.
    static void ReportExchangeTooLong(ScreenFrame* screen, int controlId);
    /// The input panel now.
    static SipInfo QuerySipInfo(const QWidget* window);

    using MessageBoxHook = std::function<int(const QString& text, const QString& caption, unsigned style)>;
    /// Tests answer message boxes through this hook instead of a real box.
    static void SetMessageBoxHookForTest(MessageBoxHook hook);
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
    virtual platform::LRESULT OnNotify(const NMHDR& header, bool& handled);
    /// The OK operation (command IDOK); closes with 1 unless a screen says otherwise.
    virtual void OnOK() { EndScreen(IDOK); }
    /// The screen's layout for its client size.
    virtual void OnSize(int width, int height) { }
    /// A tap and hold inside the screen; false when the screen shows no context menu.
    virtual bool OnContextMenu(const QPoint& globalPos) { return false; }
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
    void contextMenuEvent(QContextMenuEvent* event) override;

    void UpdateScrollRange();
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
    platform::LPARAM m_param = 0;
    int m_result = -1;
    bool m_running = false;
    bool m_ended = false;
    bool m_modeless = false;
    bool m_gesture = true;
    bool m_layingOut = false;
    std::uint32_t m_sipFlags = 0;
    int m_scrollPos = 0;
    int m_scrollMax = 0;
};

} // namespace ui
