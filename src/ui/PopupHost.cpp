// SPDX-License-Identifier: MIT
#include "ui/PopupHost.h"

namespace ui {

// Passes a pop-up's requests to the callbacks its window supplied; an unset callback gives a scale
// of 1.0, an empty rectangle, or no action for opened and closed.
PopupHost::PopupHost(QWidget* widget, Callbacks callbacks)
    : m_widget(widget)
    , m_callbacks(std::move(callbacks))
{
}

qreal PopupHost::PopupScale() const { return m_callbacks.scale ? m_callbacks.scale() : 1.0; }

QRect PopupHost::PopupBounds() const { return m_callbacks.bounds ? m_callbacks.bounds() : QRect(); }

void PopupHost::PopupOpened() const
{
    if (m_callbacks.opened)
        m_callbacks.opened();
}

void PopupHost::PopupClosed() const
{
    if (m_callbacks.closed)
        m_callbacks.closed();
}

} // namespace ui
