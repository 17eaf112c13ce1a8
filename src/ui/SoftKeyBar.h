// SPDX-License-Identifier: MIT
// The soft-key bar of one window, built from a numbered menu: the first
// top-level item is the left key, the second the right key. A command item
// posts WM_COMMAND to the bar's window; a pop-up item opens its menu. Between
// the keys there may be the input-panel button, which shows or hides the panel.
#pragma once

#include "ui/MenuResource.h"

#include <QPointer>

#include <QWidget>

#include <functional>

namespace ui {

class PopupHost;

class SoftKeyBar : public QWidget {
    Q_OBJECT
public:
    /// Lets the bar's window adjust a pop-up just before it opens.
    using PopupInit = std::function<void(MenuItem& popup)>;

    /// `host` is the window its pop-ups open over; without one they open unscaled and unbounded.
    SoftKeyBar(int menuNumber, const MenuItem& menu, QWidget* window, QWidget* parent = nullptr,
        PopupHost* host = nullptr);

    int MenuNumber() const { return m_number; }
    MenuItem& Menu() { return m_menu; }
    QWidget* Window() const { return m_window; }

    QString KeyText(int index) const;
    bool IsKeyEnabled(int index) const;
    void EnableKey(int index, bool enabled);
    /// How a key was pressed: a pop-up opened from the keyboard has its
    /// first item current, one opened by a tap has none.
    enum class PressedBy { Key, Tap };
    /// Acts as a press of the key: posts the command or opens the pop-up.
    /// Nothing for a disabled or missing key.
    void Press(int index, PressedBy by = PressedBy::Key);
    /// Hides the bar and destroys it: at once, or while its pop-up runs, once
    /// the pop-up has returned. The window's bar is replaced through this.
    void Retire();

    void SetInputPanelButton(bool shown);
    bool HasInputPanelButton() const { return m_sipButton; }
    /// Where the input-panel button sits; empty without one.
    QRect InputPanelButtonRect() const;
    /// Acts as a tap on the input-panel button; nothing without one.
    void PressInputPanelButton();

    void SetBackKeyOverride(bool on) { m_backKey = on; }
    bool BackKeyOverride() const { return m_backKey; }
    void SetPopupInit(PopupInit init) { m_popupInit = std::move(init); }

    /// Shows a pop-up menu modally at a global point over `host` (may be null)
    /// and returns the command chosen, 0 when the menu was dismissed. With
    /// `firstCurrent` its first enabled item is current as it opens.
    static int TrackPopup(MenuItem& popup, const QPoint& globalPos, QWidget* parent, const PopupInit& init,
        PopupHost* host, bool firstCurrent = false);
    /// Tests choose from pop-ups through this hook (the menu that would open,
    /// already adjusted) instead of a real menu; it returns the command chosen.
    using PopupHook = std::function<int(MenuItem& popup)>;
    static void SetPopupHookForTest(PopupHook hook);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    const MenuItem* Key(int index) const;
    QRect KeyRect(int index) const;
    /// The key (0, 1) or the input-panel button (kSipButton) at a point; -1 for none.
    int PartAt(const QPoint& pos) const;
    void PaintInputPanelButton(QPainter& p) const;

    int m_number;
    MenuItem m_menu;
    QWidget* m_window;
    PopupHost* m_host;
    /// The host as a widget: a host gone while a pop-up ran is not called.
    QPointer<QWidget> m_hostWidget;
    bool m_enabled[2] = {true, true};
    bool m_backKey = false;
    bool m_sipButton = false;
    int m_pressed = -1;
    int m_popupDepth = 0;
    bool m_retired = false;
    PopupInit m_popupInit;
};

} // namespace ui
