// SPDX-License-Identifier: MIT
// The device screen on the desktop: a title strip, the screen area that holds
// the stack of modal screens, and the soft-key bar of the window in front.
// Laid out in logical pixels at a whole zoom: the device screen takes as many
// logical pixels as the window has room for at that zoom, never fewer than
// 240 x 320 portrait or 400 x 240 landscape; a window too small for those at
// the zoom draws them scaled down to fit, with the theme's background around.
#pragma once

#include "platform/Messages.h"
#include "ui/MenuResource.h"
#include "ui/PopupHost.h"

#include <QHash>
#include <QList>
#include <QPoint>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QWidget>

class QGraphicsProxyWidget;
class QGraphicsScene;
class QGraphicsView;

namespace ui {

class SoftKeyBar;

class DeviceWindow : public QWidget {
    Q_OBJECT
public:
    explicit DeviceWindow(QWidget* parent = nullptr);
    ~DeviceWindow() override;

    /// The device window a widget lives in; for a widget outside any, the
    /// most recently created device window still open. Null when there is none.
    static DeviceWindow* Of(const QWidget* widget);

    QWidget* ScreenArea() const { return m_area; }
    /// The device screen itself: title strip, screen area and soft-key bar.
    /// It is the top of its own widget tree, drawn by the window at Scale().
    QWidget* DeviceScreen() const { return m_screen; }
    /// Landscape when the window is wider than tall, unless the screen was
    /// turned while the window is maximised.
    bool IsLandscape() const;
    /// The smallest device screen (title strip and bar included) in an orientation.
    static QSize ScreenSize(bool landscape);
    /// Turns the screen; the window takes the other shape at the same scale.
    /// A maximised window stays maximised and shows the screen turned in it.
    void SetOrientation(bool landscape);
    /// How many window pixels one device-screen pixel takes: the zoom, or
    /// less when the smallest screen does not fit the window at the zoom.
    qreal Scale() const { return m_scale; }
    /// The whole zoom the window keeps (Ctrl+Plus, Ctrl+Minus), at least 1.
    int Zoom() const { return m_zoom; }
    void SetZoom(int zoom);
    /// The zoom Ctrl+0 goes back to.
    void SetDefaultZoom(int zoom) { m_defaultZoom = qMax(1, zoom); }
    static constexpr int kMaxZoom = 16;
    /// Where the device screen shows, in desktop coordinates.
    QRect GlobalScreenRect() const;
    /// Whether the widget is this window, or inside it or its device screen
    /// (pop-ups, which are windows of their own, are not).
    bool Hosts(const QWidget* widget) const;

    /// The modal screens, bottom first. Screens push and remove themselves,
    /// and follow ScreenAreaResized while they run.
    void PushScreen(QWidget* screen);
    void RemoveScreen(QWidget* screen);
    QWidget* TopScreen() const;
    int ScreenCount() const { return int(m_screens.size()); }
    /// The window in front: the top modal screen, else this window itself.
    QWidget* ForemostWindow() const;
    platform::WindowHandle ForemostHandle() const;
    /// In front and the window the desktop has active.
    bool IsForeground(const QWidget* window) const;

    SoftKeyBar* MenuBarOf(const QWidget* window) const;
    /// Replaces the window's bar by one built from the menu.
    SoftKeyBar* SetMenuBar(QWidget* window, int menuNumber, const MenuItem& menu);
    void RemoveMenuBar(const QWidget* window);
    /// The bar on show now: that of the window in front, if it has one.
    SoftKeyBar* VisibleMenuBar() const;

    void ShowTitle(const QString& title);
    QString ShownTitle() const { return m_title; }

    /// Message boxes and pop-up menus count as modal while they are open.
    void EnterModal() { ++m_modal; }
    void LeaveModal() { --m_modal; }
    int ModalDepth() const { return m_modal + int(m_screens.size()); }
    /// Marks a widget inside this window as a modal layer (an in-window
    /// message box): it handles its own keys, and nothing under it is held.
    static void MarkAsModalLayer(QWidget* layer);
    static bool IsInModalLayer(const QWidget* widget);
    /// What pop-ups over this window (the soft keys' and the context menus)
    /// need of it: its scale, the screen's rectangle and the modal count.
    PopupHost* Popups() { return &m_popups; }

    /// The open screens, foremost first: the modal screens from the top,
    /// then the modeless screens of the screen area.
    QList<QWidget*> OpenScreens() const;

    /// The hardware keys: the two soft keys, and the Back key on key-down and
    /// key-up (Escape on the desktop). The End key has no effect.
    void PressSoftKey(int index);
    void BackKey(bool keyUp);
    /// The keyboard's Menu key: the focused control's context menu where its
    /// screen has one, else the soft keys' menu; either opens with its first
    /// item current.
    void MenuKey();

signals:
    /// The screen area changed size; the modal screens fit themselves to it.
    void ScreenAreaResized();
    /// The user changed the zoom from the keyboard.
    void ZoomChanged(int zoom);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    /// The user closed the window; the default closes it.
    virtual void OnCloseRequested();
    /// The screen area changed size; modal screens have been refitted.
    virtual void OnScreenAreaResized() { }

private:
    void Relayout();
    void ShowForemostBar();
    bool FilterKey(QWidget* widget, QKeyEvent* key);
    bool FilterMouse(QWidget* widget, QEvent* event);
    void OnHoldTimeout();
    bool ZoomKey(const QKeyEvent* key);

    bool IsViewPart(const QWidget* widget) const;
    /// The smallest window for the screen of an orientation.
    QSize SmallestSize(bool landscape) const;

    QGraphicsScene* m_scene;
    QGraphicsView* m_view;
    QWidget* m_screen;
    QGraphicsProxyWidget* m_proxy = nullptr;
    qreal m_scale = 1;
    int m_zoom = 1;
    int m_defaultZoom = 1;
    // Ctrl+R in a maximised window: the screen shows in the other
    // orientation until the window is restored.
    bool m_turned = false;
    QWidget* m_titleStrip;
    QWidget* m_area;
    QWidget* m_barArea;
    QList<QWidget*> m_screens;
    QHash<const QWidget*, SoftKeyBar*> m_bars;
    QString m_title;
    int m_modal = 0;
    // Keys whose press this window took: only their release acts here.
    QSet<int> m_pressedKeys;
    // Tap and hold: the widget pressed, where, and whether the hold fired.
    QTimer m_holdTimer;
    QPointer<QWidget> m_holdWidget;
    QPoint m_holdGlobal;
    bool m_holdFired = false;
    bool m_wasActive = false;
    bool m_forwardingKey = false;
    PopupHost m_popups;
};

} // namespace ui
