// SPDX-License-Identifier: MIT
// Presses the keyboard's Menu key on a window the way the desktop delivers
// it (through the window, to whatever has the focus) and records the real
// menus that open before closing them.
#pragma once

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWidget>

struct KeyMenus {
    int opened = 0;
    /// The command of the first menu's first enabled item, and of its current item.
    int firstCommand = 0;
    int currentCommand = 0;
};

inline KeyMenus PressMenuKey(QWidget& window)
{
    KeyMenus seen;
    QPointer<QMenu> last;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, &poll, [&]() {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu || menu == last)
            return;
        last = menu;
        if (seen.opened++ == 0) {
            for (QAction* action : menu->actions()) {
                if (!action->isSeparator() && action->isEnabled()) {
                    seen.firstCommand = action->data().toInt();
                    break;
                }
            }
            if (QAction* current = menu->activeAction())
                seen.currentCommand = current->data().toInt();
        }
        menu->close();
    });
    poll.start();
    QTest::keyClick(window.windowHandle(), Qt::Key_Menu);
    QApplication::processEvents();
    poll.stop();
    while (QWidget* popup = QApplication::activePopupWidget())
        popup->close();
    return seen;
}
