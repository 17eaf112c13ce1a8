// SPDX-License-Identifier: MIT
// What a pop-up menu needs of the window it opens over: the screen it stays
// inside, the scale it is drawn at, and the modal count that keeps the
// window's own key handling out while it runs. The window fills one in with
// its widget and callbacks and hands it to whoever opens pop-ups over it, so
// the soft-key bar never calls into the window itself.
#pragma once

#include <QPointer>
#include <QRect>
#include <QWidget>

#include <functional>

namespace ui {

class PopupHost {
public:
    struct Callbacks {
        /// How many desktop pixels one screen pixel takes.
        std::function<qreal()> scale;
        /// Where the screen shows, in desktop coordinates: the pop-up stays inside.
        std::function<QRect()> bounds;
        /// Around the pop-up's run.
        std::function<void()> opened;
        std::function<void()> closed;
    };

    PopupHost(QWidget* widget, Callbacks callbacks);

    /// The host as a widget, so that a pop-up can tell when it has gone.
    QWidget* PopupHostWidget() const { return m_widget; }
    qreal PopupScale() const;
    QRect PopupBounds() const;
    void PopupOpened() const;
    void PopupClosed() const;

private:
    QPointer<QWidget> m_widget;
    Callbacks m_callbacks;
};

} // namespace ui
