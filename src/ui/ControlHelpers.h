// SPDX-License-Identifier: MIT
// What a control needs to know of the window system: its id, the message
// handle of the screen it sits on, its window text and the fonts of the
// user interface. Screens use the same helpers.
#pragma once

#include "platform/Messages.h"

#include <QFont>
#include <QString>

class QWidget;

namespace ui {

class ControlHelpers {
public:
    /// The message handle of a screen or the main frame; 0 while it has none.
    static platform::WindowHandle HandleOf(const QWidget* window);
    static void SetHandleOf(QWidget* window, platform::WindowHandle handle);
    /// Marks a widget as a screen: the window its controls report to.
    static void MarkAsScreen(QWidget* screen);
    /// The message handle of the screen a control sits on; 0 outside a running screen.
    static platform::WindowHandle ScreenHandleOf(const QWidget* control);

    static void SetControlId(QWidget* control, int id);
    static int ControlId(const QWidget* control);

    /// The text of a control (an edit's text, a label's, a button's) or else the window title.
    static QString WindowText(const QWidget* window);
    static void SetWindowText(QWidget* window, const QString& text);
    /// Sets a numbered string as the control's text; nothing without a control.
    static void SetControlText(QWidget* control, int stringId);

    /// The control that has the keyboard focus. The device screen is drawn
    /// through a view, which the desktop sees as focused: this looks through
    /// it to the control inside.
    static QWidget* FocusWidget();

    /// The system font at this size (points; 0 keeps the system size), weight
    /// and face (empty keeps the system face).
    static QFont CreateUiFont(int points, int weight, const QString& face = QString());
};

} // namespace ui
