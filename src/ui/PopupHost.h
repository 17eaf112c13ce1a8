// SPDX-License-Identifier: MIT
// What a pop-up menu needs of the window it opens over: the screen it stays
// inside, the scale it is drawn at, and the modal count that keeps the
// window's own key handling out while it runs. The device window is one; the
// soft-key bar knows it only through this.
#pragma once

#include <QRect>

class QWidget;

namespace ui {

class PopupHost {
public:
    virtual ~PopupHost() = default;
    /// The host as a widget, so that a pop-up can tell when it has gone.
    virtual QWidget* PopupHostWidget() = 0;
    /// How many desktop pixels one screen pixel takes.
    virtual qreal PopupScale() const = 0;
    /// Where the screen shows, in desktop coordinates: the pop-up stays inside.
    virtual QRect PopupBounds() const = 0;
    /// Around the pop-up's run.
    virtual void PopupOpened() = 0;
    virtual void PopupClosed() = 0;
};

} // namespace ui
