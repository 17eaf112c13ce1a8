// SPDX-License-Identifier: MIT
// The device screen on the desktop: a title strip, the screen area that holds
// the stack of modal screens, and the soft-key bar of the window in front.
// Laid out in logical pixels (240 x 320 portrait, 400 x 240 landscape); the
// program scales the whole for the desktop.
#pragma once

#include "platform/Messages.h"
#include "ui/MenuResource.h"

#include <QHash>
#include <QList>
#include <QPointer>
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
    /// Landscape when the window is wider than tall.
    bool IsLandscape() const { return width() > height(); }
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
    /// The user closed the window; the default closes it.
    virtual void OnCloseRequested();
    /// The screen area changed size; modal screens have been refitted.
    virtual void OnScreenAreaResized() { }

private:
    void Relayout();
    void ShowForemostBar();

    QWidget* m_titleStrip;
    QWidget* m_area;
    QWidget* m_barArea;
    QList<QWidget*> m_screens;
    QHash<const QWidget*, SoftKeyBar*> m_bars;
    QString m_title;
    int m_modal = 0;
};

} // namespace ui
