// SPDX-License-Identifier: MIT
// Opens a soft key's pop-up as the real menu a user meets (no pop-up hook)
// and closes it the way a user would: a command chosen with the keys, Escape,
// or a tap outside the menu.
#pragma once

#include "ui/DeviceWindow.h"
#include "ui/WindowConstants.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include <ostream>
#include <string>
#include <vector>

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

/// One way to close the Menu key's pop-up of a screen with an entry field
/// above a list, and the result the screen then ends with.
struct FieldListMenuClose {
    const char* name;
    bool fromList; // the list's Menu key, else the field's
    PopupClose how;
    int command; // chosen with PopupClose::Choose
    int endsWith;
};

/// Every close from the field and from the list; the list's menu also offers
/// `propertiesCommand`.
inline std::vector<FieldListMenuClose> FieldListMenuCloses(int propertiesCommand)
{
    return {{"FieldDone", false, PopupClose::Choose, ui::ID_DONE, ui::ID_DONE},
        {"FieldCancel", false, PopupClose::Choose, ui::ID_CANCEL_KEY, ui::ID_CANCEL_KEY},
        {"FieldEscape", false, PopupClose::Escape, 0, ui::ID_DONE},
        {"FieldTapOutside", false, PopupClose::TapOutside, 0, ui::ID_DONE},
        {"ListProperties", true, PopupClose::Choose, propertiesCommand, ui::ID_DONE},
        {"ListDone", true, PopupClose::Choose, ui::ID_DONE, ui::ID_DONE},
        {"ListCancel", true, PopupClose::Choose, ui::ID_CANCEL_KEY, ui::ID_CANCEL_KEY},
        {"ListEscape", true, PopupClose::Escape, 0, ui::ID_DONE},
        {"ListTapOutside", true, PopupClose::TapOutside, 0, ui::ID_DONE}};
}

/// The test name of a case: its own name.
template <typename Info> std::string FieldListMenuCloseName(const Info& info) { return info.param.name; }
