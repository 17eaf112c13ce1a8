// SPDX-License-Identifier: MIT
// A soft-key bar whose real pop-up menu is open while its screen replaces or
// removes the bar, or ends.
#include "ScreenProbe.h"

#include "ui/SoftKeyBar.h"

#include <QMenu>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace ui;

namespace {

enum class WhileOpen { ReplaceBar, RemoveBar, EndScreen };

struct WhileOpenCase {
    const char* name;
    WhileOpen what;
};

class SoftKeyBarWhilePopupOpen : public testing::TestWithParam<WhileOpenCase> { };

constexpr int kMenu = 222; // Add | Menu: Properties, Done, Cancel
constexpr int kOtherMenu = 219; // Search | Menu: Done, Cancel

} // namespace

TEST_P(SoftKeyBarWhilePopupOpen, TheBarOutlivesItsMenuAndTheChosenCommandStillArrives)
{
    const WhileOpenCase c = GetParam();
    ShownDevice device;
    ScreenProbe screen(ScreenTemplate {100, kMenu, false, 21023});
    QPointer<SoftKeyBar> old;
    bool menuStillOpen = false;
    bool oldAliveWhileOpen = false;
    bool oldHidden = false;
    bool closedByChoice = false;
    ScopedStartHook hook([&](ScreenFrame& s) {
        old = device.VisibleMenuBar();
        QTimer::singleShot(20, [&]() {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu)
                return;
            if (c.what == WhileOpen::ReplaceBar) {
                ScreenFrame::ReplaceMenuBar(kOtherMenu, &s, false, 0);
            } else if (c.what == WhileOpen::RemoveBar) {
                device.RemoveMenuBar(&s); // as when its window is destroyed
            } else {
                s.EndScreen(ID_CANCEL_KEY);
            }
            menuStillOpen = QApplication::activePopupWidget() == menu;
            oldAliveWhileOpen = !old.isNull();
            oldHidden = old && (c.what == WhileOpen::EndScreen || !old->isVisible());
            for (QAction* action : menu->actions()) {
                if (action->data().toInt() == ID_DONE) {
                    menu->setActiveAction(action);
                    QTest::keyClick(menu, Qt::Key_Return);
                    closedByChoice = true;
                }
            }
        });
        device.PressSoftKey(1);
        QCoreApplication::processEvents();
    });
    const int result = screen.Run(&device);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(menuStillOpen);
    EXPECT_TRUE(oldAliveWhileOpen);
    EXPECT_TRUE(oldHidden);
    EXPECT_TRUE(closedByChoice);
    // Gone once the menu has returned, whatever took it away.
    EXPECT_TRUE(old.isNull());
    // An ended screen still hears the command, as any posted message.
    EXPECT_EQ(result, ID_DONE);
    EXPECT_TRUE(screen.commands.contains(ID_DONE));
    EXPECT_EQ(device.MenuBarOf(&screen), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Cases, SoftKeyBarWhilePopupOpen,
    testing::Values(WhileOpenCase {"ReplaceBar", WhileOpen::ReplaceBar},
        WhileOpenCase {"RemoveBar", WhileOpen::RemoveBar}, WhileOpenCase {"EndScreen", WhileOpen::EndScreen}),
    [](const testing::TestParamInfo<WhileOpenCase>& info) { return std::string(info.param.name); });

TEST(SoftKeyBarReplaced, TheNewBarIsTheOneShownAndItsKeysWorkAfterTheMenuCloses)
{
    ShownDevice device;
    ScreenProbe screen(ScreenTemplate {100, kMenu, false, 21023});
    int shownDuring = 0;
    int shownAfter = 0;
    ScopedStartHook hook([&](ScreenFrame& s) {
        QTimer::singleShot(20, [&]() {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu)
                return;
            ScreenFrame::ReplaceMenuBar(kOtherMenu, &s, false, 0);
            SoftKeyBar* now = device.VisibleMenuBar();
            shownDuring = now && now->isVisible() ? now->MenuNumber() : 0;
            QTest::keyClick(menu, Qt::Key_Escape);
        });
        device.PressSoftKey(1);
        QCoreApplication::processEvents();
        SoftKeyBar* now = device.VisibleMenuBar();
        shownAfter = now && now->isVisible() ? now->MenuNumber() : 0;
        device.PressSoftKey(0); // Search, a command key of the new bar
        QCoreApplication::processEvents();
        s.EndScreen(ID_DONE);
    });
    screen.Run(&device);
    EXPECT_EQ(shownDuring, kOtherMenu);
    EXPECT_EQ(shownAfter, kOtherMenu);
    EXPECT_TRUE(screen.commands.contains(32815)); // Search
    EXPECT_FALSE(screen.commands.contains(ID_DONE)); // the menu was dismissed
}
