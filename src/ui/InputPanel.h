// SPDX-License-Identifier: MIT
// The on-screen input panel as the screens see it: shown while a text field
// has the focus, hidden before a message box, and the part of the device
// screen it covers.
#pragma once

#include <QRect>

#include <cstdint>

class QWidget;

namespace ui {

/// The input panel at one moment.
struct SipInfo {
    std::uint32_t flags = 0; ///< bit 0: the panel is shown
    QRect visibleDesktop; ///< the screen area, in device coordinates
    QRect panel; ///< the panel's rectangle, in device coordinates
};

class InputPanel {
public:
    static void Show();
    /// Finishes an open composition in the window's focused field, then
    /// hides the panel.
    static void Hide(QWidget* window);
    /// The panel now, in the coordinates of the window's device screen.
    static SipInfo Query(const QWidget* window);
};

} // namespace ui
