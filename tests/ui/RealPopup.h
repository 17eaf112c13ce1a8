// SPDX-License-Identifier: MIT
// Opens a soft key's pop-up as the real menu a user meets (no pop-up hook)
// and closes it the way a user would: a command chosen with the keys, Escape,
// or a tap outside the menu.
#pragma once

#include "ui/DeviceWindow.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include <ostream>

enum class PopupClose { Choose, Escape, TapOutside };

inline void PrintTo(PopupClose how, std::ostream* os)
{
    *os << (how == PopupClose::Choose ? "Choose" : how == PopupClose::Escape ? "Escape" : "TapOutside");
}

/// What the menu held when it was closed; opened is false when no menu came up.
struct RealPopup {
    bool opened = false;
    bool found = false; // the command to choose was in the menu
    bool stuck = false; // the close did not close it; it was closed for the test to go on
};

/// Presses soft key `key` of the device and closes the real menu it opens.
/// With PopupClose::Choose, `command` is the item chosen.
inline RealPopup PressAndClosePopup(ui::DeviceWindow& device, int key, PopupClose how, int command = 0)
{
    RealPopup seen;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, &poll, [&]() {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu)
            return;
        poll.stop();
        seen.opened = true;
        switch (how) {
        case PopupClose::Choose:
            for (QAction* action : menu->actions()) {
                if (action->data().toInt() == command && action->isEnabled()) {
                    seen.found = true;
                    menu->setActiveAction(action);
                    QTest::keyClick(menu, Qt::Key_Return);
                    return;
                }
            }
            menu->close();
            return;
        case PopupClose::Escape: {
            QTest::keyPress(menu, Qt::Key_Escape);
            // The desktop delivers the release to the window under the closed menu.
            QWidget* focus = QApplication::focusWidget();
            QTest::keyRelease(focus ? focus : &device, Qt::Key_Escape);
            return;
        }
        case PopupClose::TapOutside:
            QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, QPoint(-20, -20));
            return;
        }
    });
    poll.start();
    // Keeps a close that did not work from hanging the test; the caller fails on it.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &guard, [&]() {
        while (QWidget* popup = QApplication::activePopupWidget()) {
            seen.stuck = true;
            popup->close();
        }
    });
    guard.start(10000);
    device.PressSoftKey(key);
    poll.stop();
    guard.stop();
    return seen;
}
