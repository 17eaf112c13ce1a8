// SPDX-License-Identifier: MIT
#include "ui/ScreenFrame.h"

#include "platform/Strings.h"
#include "ui/ControlHelpers.h"
#include "ui/DeviceTheme.h"
#include "ui/DeviceWindow.h"
#include "ui/HeaderLabel.h"
#include "ui/MessageBox.h"
#include "ui/SoftKeyBar.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextEdit>
#include <QTimer>

namespace ui {

namespace {

// Runs full-size screens inside the device window in the manner of native dialogs. Run blocks in
// its own event loop until EndScreen, while CreateModeless returns at once and is undone by
// DestroyWindow; both create a message handle, call StartFrame and then OnInitDialog. Messages to
// that handle enter through Dispatch, which offers them to the overridable handlers before the
// default in FrameMessage. Scrolling moves the child widgets themselves, so m_scrollPos has to
// change together with their positions. The static helpers serve titles, soft keys, control
// placement and message boxes.
constexpr int kLineScroll = 23;
constexpr platform::WPARAM kSpiSetSipInfo = 224;

ScreenFrame::StartHook& RunHook()
{
    static ScreenFrame::StartHook hook;
    return hook;
}

bool IsEditControl(const QWidget* w)
{
    return qobject_cast<const QLineEdit*>(w) || qobject_cast<const QTextEdit*>(w)
        || qobject_cast<const QPlainTextEdit*>(w);
}

} // namespace

ScreenFrame::ScreenFrame(const ScreenTemplate& screen, QWidget* parent)
    : QWidget(parent)
    , m_template(screen)
{
    MarkAsScreen(this);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, DeviceTheme::Window());
    pal.setColor(QPalette::WindowText, DeviceTheme::WindowText());
    setPalette(pal);
    setFont(DeviceTheme::SystemFont());
    // The screen itself must be able to hold the focus for the times when none of its controls
    // can.
    setFocusPolicy(Qt::StrongFocus);
    m_vbar = new QScrollBar(Qt::Vertical, this);
    m_vbar->hide();
    m_vbar->setSingleStep(kLineScroll);
    connect(m_vbar, &QScrollBar::valueChanged, this, [this](int value) {
        // Reacts to the user dragging the bar. ScrollBy takes a distance, so the new value is
        // turned into a difference from the current position.
        if (value != m_scrollPos)
            ScrollBy(value - m_scrollPos);
    });
    if (!parent)
        hide();
}

ScreenFrame::~ScreenFrame()
{
    if (m_loop)
        m_loop->exit(0);
}

// Zero before the screen is started and again after it is torn down.
platform::WindowHandle ScreenFrame::Handle() const { return m_window ? m_window->Handle() : 0; }

SoftKeyBar* ScreenFrame::MenuBar() const { return m_device ? m_device->MenuBarOf(this) : nullptr; }

DeviceWindow* ScreenFrame::Device() const { return m_device; }

// From here on, messages sent to the handle arrive in Dispatch. The callback holds a bare this, so
// the window object must not outlive the screen.
void ScreenFrame::CreateWindowHandle()
{
    m_window = std::make_unique<platform::MessageWindow>(
        [this](std::uint32_t m, platform::WPARAM w, platform::LPARAM l) { return Dispatch(m, w, l); });
    SetHandleOf(this, m_window->Handle());
}

// Shows the screen modally and returns what EndScreen was given. The result is -1 if it is already
// running, has no device window or its menu bar cannot be made, and IDCANCEL if the loop stops
// without EndScreen.
int ScreenFrame::Run(QWidget* owner)
{
    if (m_running)
        return -1;
    DeviceWindow* device = DeviceWindow::Of(owner);
    if (!device)
        return -1;
    m_device = device;
    m_result = -1;
    m_ended = false;
    m_running = true;
    m_modeless = false;
    CreateWindowHandle();

    // A modal screen disables the window it was opened from until it ends.
    QWidget* ownerWindow = owner ? owner : device->ForemostWindow();
    QPointer<QWidget> disabled;
    // Only a window that was enabled is disabled and remembered. One that was already disabled is
    // not switched on again at the end.
    if (ownerWindow && ownerWindow != device && ownerWindow->isEnabled()) {
        ownerWindow->setEnabled(false);
        disabled = ownerWindow;
    }
    QPointer<QWidget> ownerFocus = ControlHelpers::FocusWidget();

    setParent(device->ScreenArea());
    // The screen has to be placed in the device first, because StartFrame takes its size and menu
    // bar from there.
    device->PushScreen(this);
    const QMetaObject::Connection refit
        = connect(device, &DeviceWindow::ScreenAreaResized, this, &ScreenFrame::FitToScreen);
    if (StartFrame()) {
        show();
        raise();
        const bool focusDefault = OnInitDialog();
        // OnInitDialog returns true to ask for the default focus. It is skipped if the handler
        // already put the focus inside the screen, or ended the screen.
        if (!m_ended && focusDefault && !isAncestorOf(ControlHelpers::FocusWidget())) {
            QWidget* first = nullptr;
            for (QWidget* c : Controls()) {
                if (c->isVisible() && c->isEnabled() && (c->focusPolicy() & Qt::TabFocus)) {
                    first = c;
                    break;
                }
            }
            (first ? first : static_cast<QWidget*>(this))->setFocus(Qt::OtherFocusReason);
        }
        // A test can drive the screen from here, after it is set up and before the loop starts. If
        // the hook ends the screen, the loop is not entered.
        if (!m_ended && RunHook())
            RunHook()(*this);
        // EndScreen may have been called before any loop existed. Entering one now would wait for
        // an exit that has already been asked for.
        if (!m_ended) {
            QEventLoop loop;
            m_loop = &loop;
            loop.exec(QEventLoop::DialogExec);
            m_loop = nullptr;
            if (!m_ended)
                m_result = IDCANCEL; // the program is quitting
        }
    } else {
        m_result = -1;
    }

    // Comes first in the teardown, while the handle, the device and the menu bar are still there
    // for the handler to use.
    OnDestroy();
    hide();
    disconnect(refit);
    if (m_device) {
        m_device->RemoveMenuBar(this);
        m_device->RemoveScreen(this);
    }
    // Takes the screen out of the device's widget tree, so it is no longer deleted together with
    // its parent.
    setParent(nullptr);
    // Has to precede setFocus: Qt gives no focus to a widget inside a disabled window.
    if (disabled)
        disabled->setEnabled(true);
    if (ownerFocus && ownerFocus->isVisible())
        ownerFocus->setFocus(Qt::ActiveWindowFocusReason);
    m_window.reset();
    SetHandleOf(this, 0);
    m_running = false;
    // The screen now in front is active again, as its owner would be.
    if (m_device) {
        // Sent directly rather than posted, so the screen in front has its title back before Run
        // returns.
        if (auto* front = qobject_cast<ScreenFrame*>(m_device->ForemostWindow()))
            front->Dispatch(platform::WM_ACTIVATE, 1, 0);
    }
    return m_result;
}

// Starts the screen as a child without menu bar, loop or disabled owner, and returns at once. It
// is false when there is no device window or the screen is already running.
bool ScreenFrame::CreateModeless(QWidget* parent)
{
    DeviceWindow* device = DeviceWindow::Of(parent);
    if (!device || m_running)
        return false;
    m_device = device;
    m_modeless = true;
    m_running = true;
    m_ended = false;
    CreateWindowHandle();
    // Given the device window itself, the screen goes into its screen area, not over the title and
    // bars.
    setParent(parent == device ? device->ScreenArea() : parent);
    if (!StartFrame()) {
        DestroyWindow();
        return false;
    }
    show();
    // Kept under its siblings, so that a modal screen in the same area stays on top.
    lower();
    OnInitDialog();
    return true;
}

// Does nothing unless the screen is running, so a second call is harmless. OnDestroy still sees a
// valid handle.
void ScreenFrame::DestroyWindow()
{
    if (!m_running)
        return;
    OnDestroy();
    hide();
    m_window.reset();
    SetHandleOf(this, 0);
    m_running = false;
}

// Only records the result and stops the loop; Run does the teardown afterwards. A modeless screen
// has no loop, so it stays up until DestroyWindow.
void ScreenFrame::EndScreen(int result)
{
    m_result = result;
    m_ended = true;
    if (m_loop)
        m_loop->exit(0);
}

// Resets the state left from an earlier run, then sets size, menu bar and title. A modeless screen
// skips size and bar, because it keeps the geometry its parent gives it.
bool ScreenFrame::StartFrame()
{
    m_title.clear();
    m_gesture = true;
    m_sipFlags = 0;
    m_scrollPos = 0;
    m_scrollMax = 0;
    if (!m_modeless)
        FitToScreen();
    if (!m_modeless) {
        SoftKeyBar* bar
            = ReplaceMenuBar(m_template.menu, this, true, m_template.sipButton ? 0 : SHCMBF_HIDESIPBUTTON);
        // A modal screen does not open without its bar: the false result makes Run return -1.
        if (!bar)
            return false;
    }
    if (m_template.title != 0) {
        m_title = platform::Strings::Get(m_template.title);
        SetScreenTitle(this, m_title);
    }
    m_sipFlags = InputPanel::Query(this).flags;
    return true;
}

void ScreenFrame::FitToScreen()
{
    if (m_modeless || !m_device)
        return;
    const QRect area = m_device->ScreenArea()->rect();
    QRect r = area;
    const SipInfo sip = InputPanel::Query(this);
    if ((m_sipFlags & 1) && !sip.panel.isEmpty()) {
        // End one pixel below the panel's top edge.
        const int panelTop = sip.panel.top() - sip.visibleDesktop.top();
        // With the panel's top at 214 and the desktop starting at 26, panelTop is 188 and the
        // height 189. The clamp keeps it within the screen area.
        r.setHeight(qBound(0, panelTop + 1, area.height()));
    }
    setGeometry(r);
}

// The area free for controls: the full rectangle less the scroll bar when that is shown.
QRect ScreenFrame::ClientRect() const
{
    QRect r = rect();
    // isVisibleTo answers for the bar alone, so the width is right even while the screen itself is
    // still hidden.
    if (m_vbar->isVisibleTo(this))
        r.setWidth(qMax(0, r.width() - m_vbar->width()));
    return r;
}

// Direct child widgets in child order, without the scroll bar and without separate windows. Tab
// order, F3 and the scroll range all depend on this order.
QList<QWidget*> ScreenFrame::Controls() const
{
    QList<QWidget*> out;
    for (QObject* o : children()) {
        auto* w = qobject_cast<QWidget*>(o);
        if (w && w != m_vbar && !w->isWindow())
            out.append(w);
    }
    return out;
}

// The first control with this id, or null if there is none.
QWidget* ScreenFrame::Control(int id) const
{
    for (QWidget* w : Controls()) {
        if (ControlId(w) == id)
            return w;
    }
    return nullptr;
}

// These commands are offered to OnNavigate before OnCommand sees them.
bool ScreenFrame::IsNavigation(int command)
{
    switch (command) {
    case ID_MAIN:
    case ID_PODCAST:
    case ID_EPISODE_LIST:
    case ID_LAST_PODCASTS:
    case ID_LIBRARY:
    case ID_APP_EXIT:
        return true;
    default:
        return false;
    }
}

// Each handler can stop a message, and what it leaves goes on to the next. OnMessage comes first,
// then OnNavigate and OnCommand for commands or OnNotify for notifications, and FrameMessage last.
platform::LRESULT ScreenFrame::Dispatch(
    std::uint32_t message, platform::WPARAM wParam, platform::LPARAM lParam)
{
    bool handled = false;
    const platform::LRESULT own = OnMessage(message, wParam, lParam, handled);
    if (handled)
        return own;
    // The low 16 bits carry the command and the high 16 the notification code: 0x00010064 is
    // command 100 with code 1. A navigation command that OnNavigate declines goes on to OnCommand.
    if (message == platform::WM_COMMAND && IsNavigation(int(wParam & 0xFFFF))
        && OnNavigate(int(wParam & 0xFFFF)))
        return 0;
    if (message == platform::WM_COMMAND
        && OnCommand(int(wParam & 0xFFFF), int((wParam >> 16) & 0xFFFF), lParam))
        return 0;
    if (message == platform::WM_NOTIFY && lParam) {
        const platform::LRESULT r = OnNotify(*reinterpret_cast<const NMHDR*>(lParam), handled);
        if (handled)
            return r;
    }
    return FrameMessage(message, wParam, lParam);
}

platform::LRESULT ScreenFrame::OnMessage(std::uint32_t, platform::WPARAM, platform::LPARAM, bool& handled)
{
    handled = false;
    return 0;
}

platform::LRESULT ScreenFrame::OnNotify(const NMHDR&, bool& handled)
{
    handled = false;
    return 0;
}

platform::LRESULT ScreenFrame::FrameMessage(
    std::uint32_t message, platform::WPARAM wParam, platform::LPARAM lParam)
{
    switch (message) {
    case platform::WM_ACTIVATE:
        // A low word of 1 or 2 activates; any other value, 0 included, does nothing.
        if ((wParam & 0xFFFF) == 1 || (wParam & 0xFFFF) == 2)
            Activate();
        return 0;
    case platform::WM_SETTINGCHANGE:
        // Only the foremost screen reacts now; the others notice the changed flags when they are
        // next painted.
        if (wParam == kSpiSetSipInfo && m_device && m_device->ForemostWindow() == this)
            ApplySipInfo(InputPanel::Query(this));
        return 0;
    case platform::WM_HOTKEY:
        OnHotKey(lParam);
        return 0;
    case platform::WM_VSCROLL: {
        if (!Scrollable())
            return 0;
        const int code = int(wParam & 0xFFFF);
        if (code == SB_LINEUP)
            ScrollBy(-kLineScroll);
        else if (code == SB_LINEDOWN)
            ScrollBy(kLineScroll);
        else if (code == SB_THUMBTRACK)
            ScrollBy(int((wParam >> 16) & 0xFFFF) - m_scrollPos);
        return 0;
    }
    case platform::WM_NOTIFY: {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        if (header && (header->code == NM_RECOGNIZEGESTURE || header->code == NM_GESTURE_OTHER))
            return (!m_gesture || AlwaysSuppressGestures()) ? 1 : 0;
        return 0;
    }
    case platform::WM_COMMAND:
        // Only OK has a default here; a Cancel that OnCommand did not take has no effect.
        if ((wParam & 0xFFFF) == platform::WPARAM(IDOK))
            OnOK();
        return 0;
    case platform::WM_CLOSE:
        // Closing goes through Dispatch as a Cancel command, so a screen handles both in one
        // place.
        return Dispatch(platform::WM_COMMAND, platform::WPARAM(IDCANCEL), 0);
    case platform::WM_NEXTDLGCTL:
        // Zero moves to the next control, anything else to the previous one.
        focusNextPrevChild(wParam == 0);
        return 0;
    default:
        return 0;
    }
}

// Puts the title back when the screen comes to the front. OnActivate returning true means the
// screen has seen to it itself.
void ScreenFrame::Activate()
{
    if (OnActivate())
        return;
    if (m_title.isEmpty() && m_template.title != 0)
        m_title = platform::Strings::Get(m_template.title);
    if (!m_title.isEmpty())
        SetScreenTitle(this, m_title);
}

void ScreenFrame::OnHotKey(platform::LPARAM lParam)
{
    // The key is in the high word and bit 0x1000 marks its release: 0x001B1000 is the release of
    // key 0x1B.
    const int key = int((lParam >> 16) & 0xFFFF);
    const bool keyUp = (lParam & 0x1000) != 0;
    // Back leaves, in a text field too: a desktop keyboard erases with
    // Backspace, and a Back that erased could never leave an empty field.
    if (key == 0x1B && keyUp)
        platform::Messages::Post(Handle(), platform::WM_COMMAND, platform::WPARAM(IDCANCEL), 0);
}

void ScreenFrame::resizeEvent(QResizeEvent*)
{
    // OnSize may cause another resize; the flag keeps that from laying the screen out inside its
    // own layout.
    if (m_layingOut)
        return;
    m_layingOut = true;
    OnSize(ClientRect().width(), height());
    m_layingOut = false;
    UpdateScrollRange();
}

// Works out the scroll range from the last control's bottom edge and shows or hides the bar to
// match. It reads positions as they are now, so it must run after OnSize has placed the controls.
void ScreenFrame::UpdateScrollRange()
{
    const QList<QWidget*> controls = Controls();
    QWidget* last = controls.isEmpty() ? nullptr : controls.last();
    const int p = m_scrollPos;
    const int h = height();
    int max = 0;
    if (last) {
        // The bottom edge in device screen coordinates, as the range was
        // always figured: the title strip lies above the screen area.
        const int strip = m_device ? DeviceTheme::kTitleHeight : 0;
        const QWidget* top = m_device ? m_device->ScreenArea() : window();
        const int y = last->mapTo(top, QPoint(0, last->height())).y() + strip;
        // Adding p undoes the current scroll, so the sum is the same at any position. At height
        // 200 an edge at 300 gives a range of 275, while one up to 203 counts as fitting.
        if (y + p > h + 3)
            max = y + p - 25;
    }
    // Nothing is left to scroll, so the controls are moved back down by the distance they had been
    // scrolled.
    if (max == 0 && p != 0) {
        MoveContent(p);
        m_scrollPos = 0;
    }
    m_scrollMax = max;
    const bool show = Scrollable();
    // With signals on, setting the range or value would call ScrollBy while the range is still
    // being set up.
    m_vbar->blockSignals(true);
    // The same limit as in ScrollBy: a range of 275 at height 200 lets the bar go from 0 to 76.
    m_vbar->setRange(0, qMax(0, max - h + 1));
    m_vbar->setPageStep(h);
    m_vbar->setValue(m_scrollPos);
    m_vbar->blockSignals(false);
    m_vbar->setGeometry(width() - DeviceTheme::kScrollBarWidth, 0, DeviceTheme::kScrollBarWidth, h);
    // Compared before setVisible below, since afterwards the change could no longer be seen.
    const bool changed = m_vbar->isVisibleTo(this) != show;
    m_vbar->setVisible(show);
    if (show)
        m_vbar->raise();
    // The bar takes its width from the client area: lay the screen out again.
    if (changed && !m_layingOut) {
        m_layingOut = true;
        OnSize(ClientRect().width(), height());
        m_layingOut = false;
        // The new width may have moved the last control, so the range is worked out once more.
        UpdateScrollRange();
    }
}

bool ScreenFrame::Scrollable() const
{
    // The range counts one pixel more than the content's bottom edge: content
    // that ends exactly at the bottom fits and needs no bar.
    return m_scrollMax > 0 && m_scrollMax - 1 > height();
}

// Scrolls by a distance, positive towards the end, and stops at either limit. Without a scroll bar
// it does nothing.
void ScreenFrame::ScrollBy(int d)
{
    if (!Scrollable() || d == 0)
        return;
    int pos = m_scrollPos;
    if (d > 0)
        pos = qMin(pos + d, m_scrollMax - height() + 1);
    else
        pos = qMax(pos + d, 0);
    if (pos == m_scrollPos)
        return;
    // The content moves against the scroll: from 0 to 23 the controls go up by 23.
    MoveContent(m_scrollPos - pos);
    m_scrollPos = pos;
    m_vbar->blockSignals(true);
    m_vbar->setValue(pos);
    m_vbar->blockSignals(false);
}

// Changes the controls' real positions, so every caller has to adjust m_scrollPos to match.
void ScreenFrame::MoveContent(int dy)
{
    for (QWidget* w : Controls())
        w->move(w->x(), w->y() + dy);
    update();
}

void ScreenFrame::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Arrives in Dispatch later as an ordinary command, so OnCommand can take it before it
        // becomes OnOK.
        platform::Messages::Post(Handle(), platform::WM_COMMAND, platform::WPARAM(IDOK), 0);
        return;
    }
    if (event->key() == Qt::Key_F3 && event->modifiers() == Qt::NoModifier) {
        // The chooser under the screen's header, from wherever the focus is.
        for (QWidget* c : Controls()) {
            auto* header = qobject_cast<HeaderLabel*>(c);
            if (header && header->isVisibleTo(this) && header->isEnabled()) {
                header->Tap();
                return;
            }
        }
    }
    QWidget::keyPressEvent(event);
}

void ScreenFrame::paintEvent(QPaintEvent* event)
{
    // A panel change made while another screen was in front is applied at
    // the next background erase.
    const SipInfo sip = InputPanel::Query(this);
    if (sip.flags != m_sipFlags)
        QTimer::singleShot(0, this, [this, sip]() { ApplySipInfo(sip); });
    QWidget::paintEvent(event);
}

bool ScreenFrame::focusNextPrevChild(bool next)
{
    // Tab stays among this screen's own controls: never into the screen
    // under it or the bars.
    QList<QWidget*> chain;
    for (QWidget* c : Controls()) {
        if (c->isVisibleTo(this) && c->isEnabled() && (c->focusPolicy() & Qt::TabFocus))
            chain.append(c);
    }
    if (chain.isEmpty()) {
        // With no control to go to, the screen takes the focus and goes on receiving keys.
        setFocus(Qt::TabFocusReason);
        return true;
    }
    QWidget* focus = ControlHelpers::FocusWidget();
    qsizetype at = -1;
    for (qsizetype i = 0; i < chain.size(); ++i) {
        // A control also counts as focused when the focus is in one of its inner widgets.
        if (chain[i] == focus || chain[i]->isAncestorOf(focus))
            at = i;
    }
    const qsizetype n = chain.size();
    // From outside the chain, forward goes to the first control and back to the last. Inside it
    // the index wraps: with four controls, back from 0 gives 3.
    const qsizetype to = at < 0 ? (next ? 0 : n - 1) : (at + (next ? 1 : n - 1)) % n;
    chain[to]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

void ScreenFrame::wheelEvent(QWheelEvent* event)
{
    // One wheel notch is 120: a delta of 240 gives two steps and scrolls by -46, towards the top.
    const int steps = event->angleDelta().y() / 120;
    if (steps != 0)
        ScrollBy(-steps * kLineScroll);
    // Accepted even when nothing moved, so that the wheel does not scroll a parent underneath.
    event->accept();
}

void ScreenFrame::contextMenuEvent(QContextMenuEvent* event)
{
    // Accepted only when a menu showed: a tap and hold that opened nothing
    // leaves the pointer's release to the control it started on.
    // One asked for from the keyboard opens with its first item current.
    m_menuByKey = event->reason() == QContextMenuEvent::Keyboard;
    // OnContextMenu is reached only when gestures are on and not suppressed. TrackContextMenu
    // reads m_menuByKey during that call, which is why the flag is cleared only afterwards.
    event->setAccepted(m_gesture && !AlwaysSuppressGestures() && OnContextMenu(event->globalPos()));
    m_menuByKey = false;
}

void ScreenFrame::ApplySipInfo(const SipInfo& info)
{
    // Stored first because FitToScreen reads the flags; it also lets the next paint find them
    // equal and not start this again.
    m_sipFlags = info.flags;
    FitToScreen();
    update();
}

// Stores the title on the window, and shows it on the device only if that window is in front. A
// null text changes nothing, while an empty one clears the title.
void ScreenFrame::SetScreenTitle(QWidget* window, const QString& text)
{
    if (!window || text.isNull())
        return;
    window->setWindowTitle(text);
    DeviceWindow* device = DeviceWindow::Of(window);
    if (!device)
        return;
    QWidget* front = device->ForemostWindow();
    // When the device itself counts as the front, a window placed directly in its screen area may
    // set the title.
    const bool childOfFront = front == device && window->parentWidget() == device->ScreenArea();
    if (front == window || childOfFront)
        device->ShowTitle(text);
}

void ScreenFrame::SetScreenTitle(QWidget* window, int stringId)
{
    if (!window)
        return;
    const QString text = platform::Strings::Get(stringId);
    // A missing string sets an empty title rather than none.
    SetScreenTitle(window, text.isNull() ? QStringLiteral("") : text);
}

int ScreenFrame::ShowMessageBox(QWidget* owner, const QString& text, const QString& caption, unsigned style)
{
    return MessageBox::Show(owner, text, caption, style);
}

int ScreenFrame::ShowMessageBox(QWidget* owner, int textId, const QString& caption, unsigned style)
{
    return MessageBox::Show(owner, textId, caption, style);
}

int ScreenFrame::ShowMessageBox(QWidget* owner, const QString& text, int captionId, unsigned style)
{
    return MessageBox::Show(owner, text, captionId, style);
}

int ScreenFrame::ShowMessageBox(QWidget* owner, int textId, int captionId, unsigned style)
{
    return MessageBox::Show(owner, textId, captionId, style);
}

// Returns 1 if the window's bar was found and set, else 0. A disabled window, such as one under a
// modal screen, is refused.
int ScreenFrame::EnableSoftKeys(QWidget* window, bool left, bool right)
{
    if (!window || !window->isEnabled())
        return 0;
    DeviceWindow* device = DeviceWindow::Of(window);
    SoftKeyBar* bar = device ? device->MenuBarOf(window) : nullptr;
    if (!bar)
        return 0;
    bar->EnableKey(0, left);
    bar->EnableKey(1, right);
    return 1;
}

// Replaces the window's bar with the numbered menu and returns it, or null. Number 0 leaves the
// old bar alone, but once that is removed, a menu that cannot be loaded leaves the window without
// one.
SoftKeyBar* ScreenFrame::ReplaceMenuBar(int menuNumber, QWidget* window, bool backKeyHandling, unsigned flags)
{
    if (!window || menuNumber == 0)
        return nullptr;
    DeviceWindow* device = DeviceWindow::Of(window);
    if (!device)
        return nullptr;
    device->RemoveMenuBar(window);
    const std::optional<MenuItem> menu = MenuResource::Load(menuNumber);
    if (!menu)
        return nullptr;
    SoftKeyBar* bar = device->SetMenuBar(window, menuNumber, *menu);
    bar->SetBackKeyOverride(backKeyHandling);
    bar->SetInputPanelButton(!(flags & SHCMBF_HIDESIPBUTTON));
    if (auto* screen = qobject_cast<ScreenFrame*>(window)) {
        // The bar keeps this callback, so it holds a guarded pointer and does nothing once the
        // screen is gone.
        QPointer<ScreenFrame> guard(screen);
        bar->SetPopupInit([guard](MenuItem& popup) {
            if (guard)
                guard->OnInitMenuPopup(popup);
        });
    }
    return bar;
}

// Places a control by margins from the client area's edges, keeping its top, and returns the new
// rectangle. Bit 0 of flags chooses between keeping the control's left edge and placing it anew.
QRect ScreenFrame::FitControl(
    QWidget* control, unsigned flags, int leftMargin, int rightMargin, int bottomMargin)
{
    if (!control)
        return QRect();
    QWidget* parent = control->parentWidget();
    auto* screen = qobject_cast<ScreenFrame*>(parent);
    const QRect client = screen ? screen->ClientRect() : (parent ? parent->rect() : QRect());
    QRect rc = control->geometry();
    int top = rc.top();
    int bottom = rc.top() + rc.height(); // exclusive, as the layout figures count
    if (IsEditControl(control)) {
        if (auto* edit = qobject_cast<QLineEdit*>(control))
            edit->setTextMargins(3, 0, 3, 0);
        const QFontMetrics fm(control->font());
        // An edit control gets the height of one line: a font 14 high without leading gives 21. A
        // bottom margin above 0 overrides this.
        bottom = top + fm.height() + fm.leading() + 7;
    }
    if (bottomMargin > 0)
        bottom = client.height() - bottomMargin;
    int left;
    int right;
    if (!(flags & 1)) {
        // The left margin is added to the control's own left: at 4 with margins 2 and 6, in a
        // client 240 wide, it spans 6 to 234.
        left = rc.left() + leftMargin;
        right = client.width() - rightMargin;
    } else if (leftMargin != 0 || rightMargin != 0) {
        left = leftMargin;
        right = client.width() - rightMargin;
    } else {
        // With bit 0 set and no margins the control is centred at its own width: 100 in 240 spans
        // 70 to 170.
        left = qMax(0, client.width() / 2 - rc.width() / 2);
        right = qMin(client.width(), left + rc.width());
    }
    if (screen && screen->Scrollable())
        right -= DeviceTheme::kScrollBarWidth - 10;
    const QRect out(left, top, qMax(0, right - left), qMax(0, bottom - top));
    control->setGeometry(out);
    control->update();
    return out;
}

// Tells the user which control's data exchange failed, then puts the focus on it. A null screen
// skips only the focus step.
void ScreenFrame::ReportExchangeError(ScreenFrame* screen, int controlId)
{
    ShowMessageBox(screen, QStringLiteral("Control (ID:%1) DoDataExchange fail").arg(unsigned(controlId)),
        QStringLiteral("DDX Error"), MB_ICONWARNING);
    if (screen) {
        if (QWidget* c = screen->Control(controlId))
            c->setFocus(Qt::OtherFocusReason);
    }
}

// Beeps instead of opening a box, and returns the focus to the control whose text was too long.
void ScreenFrame::ReportExchangeTooLong(ScreenFrame* screen, int controlId)
{
    QApplication::beep();
    if (screen) {
        if (QWidget* c = screen->Control(controlId))
            c->setFocus(Qt::OtherFocusReason);
    }
}

// Applies to every screen that Run starts until it is replaced; an empty hook turns it off.
void ScreenFrame::SetStartHookForTest(StartHook hook) { RunHook() = std::move(hook); }

// Returns whether a menu was shown, not whether something was chosen; contextMenuEvent accepts its
// event by that.
bool ScreenFrame::TrackContextMenu(int menuNumber, const QPoint& globalPos)
{
    std::optional<MenuItem> menu = MenuResource::Load(menuNumber);
    if (!menu || menu->items.isEmpty())
        return false;
    // The context menu is the first top-level item of the resource. The reference points into
    // menu, which must live until TrackPopup returns.
    MenuItem& popup = menu->items.first();
    DeviceWindow* device = DeviceWindow::Of(this);
    const int command = SoftKeyBar::TrackPopup(
        popup, globalPos, this, [this](MenuItem& m) { OnInitMenuPopup(m); },
        device ? device->Popups() : nullptr, m_menuByKey);
    // Zero means nothing was chosen. Otherwise the command is posted and reaches Dispatch like one
    // from the soft keys, after this event has been dealt with.
    if (command != 0)
        platform::Messages::Post(Handle(), platform::WM_COMMAND, platform::WPARAM(command), 0);
    return true;
}

} // namespace ui
