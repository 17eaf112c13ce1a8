// SPDX-License-Identifier: MIT
// The device screen on the desktop: a title strip, the screen area that holds
// the stack of modal screens, and the soft-key bar of the window in front.
// Laid out in logical pixels (240 x 320 portrait, 400 x 240 landscape); the
// program scales the whole for the desktop, and a larger window shows the
// device screen centred at that size with a border around it.
#pragma once

#include "platform/Messages.h"
#include "ui/MenuResource.h"

#include <QHash>
#include <QList>
#include <QPoint>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QWidget>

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
    QWidget* DeviceScreen() const { return m_screen; }
    /// Landscape when the window is wider than tall and the landscape screen fits.
    bool IsLandscape() const;
    /// The device screen's size (title strip and bar included) in an orientation.
    static QSize ScreenSize(bool landscape);
    /// Resizes the window to the standard portrait or landscape screen.
    void SetOrientation(bool landscape);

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

    /// The open screens, foremost first: the modal screens from the top,
    /// then the modeless screens of the screen area.
    QList<QWidget*> OpenScreens() const;

    /// The hardware keys: the two soft keys, and the Back key on key-down and
    /// key-up (Escape on the desktop). The End key has no effect.
    void PressSoftKey(int index);
    void BackKey(bool keyUp);

signals:
    /// The screen area changed size; the modal screens fit themselves to it.
    void ScreenAreaResized();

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

    QWidget* m_screen;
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
};

} // namespace ui
