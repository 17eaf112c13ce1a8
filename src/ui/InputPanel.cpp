// SPDX-License-Identifier: MIT
#include "ui/InputPanel.h"

#include "ui/ControlHelpers.h"
#include "ui/DeviceWindow.h"
#include "ui/TextEntryField.h"

#include <QApplication>
#include <QGuiApplication>
#include <QInputMethod>

namespace ui {

// Shows, hides and measures the on-screen keyboard through Qt's input method. Query reports both
// rectangles in device-screen coordinates, so callers can compare them whatever the window's
// scale.
void InputPanel::Show()
{
    if (QInputMethod* im = QGuiApplication::inputMethod())
        im->show();
}

void InputPanel::Hide(QWidget* window)
{
    QWidget* focus = ControlHelpers::FocusWidget();
    // isAncestorOf is false for the widget itself, hence the separate comparison. Text still being
    // composed is completed before the keyboard goes.
    if (focus && window && (window == focus || window->isAncestorOf(focus))) {
        if (auto* field = qobject_cast<TextEntryField*>(focus))
            field->CompleteComposition();
    }
    if (QInputMethod* im = QGuiApplication::inputMethod())
        im->hide();
}

SipInfo InputPanel::Query(const QWidget* window)
{
    SipInfo info;
    QInputMethod* im = QGuiApplication::inputMethod();
    DeviceWindow* device = DeviceWindow::Of(window);
    if (device)
        info.visibleDesktop = QRect(
            device->ScreenArea()->mapTo(device->DeviceScreen(), QPoint(0, 0)), device->ScreenArea()->size());
    if (im && im->isVisible()) {
        info.flags |= 1;
        const QRectF kb = im->keyboardRectangle();
        // The keyboard's size comes in desktop pixels: 480 wide at scale 2 becomes 240.
        if (device && !kb.isEmpty())
            info.panel = QRect(device->DeviceScreen()->mapFromGlobal(kb.topLeft().toPoint()),
                (kb.size() / device->Scale()).toSize());
    }
    return info;
}

} // namespace ui
