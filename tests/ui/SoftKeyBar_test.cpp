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

// Checks a soft-key bar around its real pop-up menu: what happens to the bar and the chosen
// command when the screen changes while the menu is open, and which item is current as the menu
// opens. Opening the menu blocks until it closes, so each test starts a timer first; the timer
// fires in the menu's own event loop, finds the menu as the active pop-up, acts on it and closes
// it. The chosen command is posted, so events are run before its effect is read. Each start hook
// ends its screen, by a command or by EndScreen.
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
    // A QPointer turns null when its object is deleted, so it can be asked about the old bar after
    // that bar is gone.
    QPointer<SoftKeyBar> old;
    bool menuStillOpen = false;
    bool oldAliveWhileOpen = false;
    bool oldHidden = false;
    bool closedByChoice = false;
    ScopedStartHook hook([&](ScreenFrame& s) {
        old = device.VisibleMenuBar();
        // Has to be started before PressSoftKey, which does not return until the menu has closed.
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
            // Taking the bar away or ending the screen must not close the menu the user is looking
            // at.
            menuStillOpen = QApplication::activePopupWidget() == menu;
            oldAliveWhileOpen = !old.isNull();
            // Ending the screen is not required to hide the bar at once, so in that case it is
            // enough that the bar still exists.
            oldHidden = old && (c.what == WhileOpen::EndScreen || !old->isVisible());
            for (QAction* action : menu->actions()) {
                if (action->data().toInt() == ID_DONE) {
                    // Return triggers the active item, so Done is made active first. The menu
                    // still belongs to the old bar, which is why the choice has to survive that
                    // bar's removal.
                    menu->setActiveAction(action);
                    QTest::keyClick(menu, Qt::Key_Return);
                    closedByChoice = true;
                }
            }
        });
        device.PressSoftKey(1);
        // Delivers the posted Done to the probe, which ends the screen with it. In the EndScreen
        // case the result was ID_CANCEL_KEY until then, and the later call to EndScreen wins.
        QCoreApplication::processEvents();
    });
    const int result = screen.Run(&device);
    // A deferred delete waits for an event loop to pick it up; sending these events here makes
    // sure that a bar given to deleteLater is gone before the pointer is checked.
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

// The generator names each case by its own name, which must be unique and made of letters, digits
// or underscores for GoogleTest to accept it.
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
            // 0 stands for no visible bar, so a missing or hidden bar fails the comparison with
            // kOtherMenu.
            shownDuring = now && now->isVisible() ? now->MenuNumber() : 0;
            // Escape closes the menu without a choice, which lets PressSoftKey return with no
            // command posted.
            QTest::keyClick(menu, Qt::Key_Escape);
        });
        device.PressSoftKey(1);
        QCoreApplication::processEvents();
        SoftKeyBar* now = device.VisibleMenuBar();
        shownAfter = now && now->isVisible() ? now->MenuNumber() : 0;
        device.PressSoftKey(0); // Search, a command key of the new bar
        QCoreApplication::processEvents();
        // Ends the screen by a direct call, which adds nothing to commands; an ID_DONE in the list
        // could then come just from the menu.
        s.EndScreen(ID_DONE);
    });
    screen.Run(&device);
    EXPECT_EQ(shownDuring, kOtherMenu);
    EXPECT_EQ(shownAfter, kOtherMenu);
    EXPECT_TRUE(screen.commands.contains(32815)); // Search
    EXPECT_FALSE(screen.commands.contains(ID_DONE)); // the menu was dismissed
}

namespace {

// A probe whose menus can start with a disabled item.
class FirstItemProbe : public ScreenProbe {
public:
    using ScreenProbe::ScreenProbe;
    // The command to disable as a menu opens; 0 disables none. It has to be set before the menu
    // opens.
    int disabled = 0;

protected:
    void OnInitMenuPopup(MenuItem& popup) override
    {
        // The probe's own part still records the menu and disables 32797, so that item is disabled
        // in these cases as well.
        ScreenProbe::OnInitMenuPopup(popup);
        if (disabled != 0)
            popup.Enable(disabled, false);
    }
};

struct OpenCase {
    const char* name;
    int menu;
    Qt::Key key; // Qt::Key_unknown: the soft key is tapped
    int softKey; // the key tapped
    int disabled; // a command disabled as the menu opens
    int current; // the command current as it opens; 0 for none
};

void PrintTo(const OpenCase& c, std::ostream* os) { *os << c.name; }

class SoftKeyBarMenuOpened : public testing::TestWithParam<OpenCase> { };

} // namespace

TEST_P(SoftKeyBarMenuOpened, FromAKeyTheFirstEnabledItemIsCurrentAndReturnChoosesIt)
{
    const OpenCase c = GetParam();
    ShownDevice device;
    FirstItemProbe screen(ScreenTemplate {100, c.menu, false, 21023});
    screen.disabled = c.disabled;
    bool opened = false;
    // -1 means that no menu was looked at, as opposed to 0 for a menu without a current item.
    int current = -1;
    ScopedStartHook hook([&](ScreenFrame& s) {
        QTimer poll;
        poll.setInterval(10);
        // A few looks at the open menu, so that a current item set as it opens is seen.
        int looks = 0;
        QObject::connect(&poll, &QTimer::timeout, &poll, [&]() {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            // Without a current item the first four looks return and the fifth goes on, about 50
            // ms after the start. A menu that has one is handled at the first look that sees it.
            if (!menu || (!menu->activeAction() && ++looks < 5))
                return;
            // Stopped before the keys are sent, so the closing menu is not handled a second time.
            poll.stop();
            opened = true;
            current = menu->activeAction() ? menu->activeAction()->data().toInt() : 0;
            // Return picks the current item; with none the menu stays open.
            QTest::keyClick(menu, Qt::Key_Return);
            // With no current item Return chooses nothing, and the menu has to be closed here for
            // the blocked key press or tap to return.
            if (QApplication::activePopupWidget() == menu)
                QTest::keyClick(menu, Qt::Key_Escape);
        });
        poll.start();
        if (c.key != Qt::Key_unknown) {
            QWidget* focus = QApplication::focusWidget();
            QTest::sendKeyEvent(QTest::Click, focus ? focus : &s, c.key, QString(), Qt::NoModifier);
        } else {
            SoftKeyBar* bar = device.VisibleMenuBar();
            ASSERT_NE(bar, nullptr);
            // A quarter and three quarters of the width are the middles of the left and the right
            // half of the bar.
            const QPoint at(c.softKey == 0 ? bar->width() / 4 : bar->width() * 3 / 4, bar->height() / 2);
            QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, at);
        }
        poll.stop();
        QCoreApplication::processEvents();
        // Done has ended the screen by now, but a command such as 32771 does not, so the screen is
        // ended here with a value that the probe's commands do not give.
        if (s.Result() == -1)
            s.EndScreen(-2);
    });
    screen.Run(&device);
    // Stops the test here, since the current item means nothing if no menu came up.
    ASSERT_TRUE(opened);
    EXPECT_EQ(current, c.current);
    if (c.current != 0) {
        EXPECT_TRUE(screen.commands.contains(c.current));
    } else {
        EXPECT_TRUE(screen.commands.isEmpty());
    }
}

// softKey counts just for the taps. In FirstItemDisabled 32771 cannot be current, so the next item
// of the menu, Done, is expected; a tap leaves no item current, hence 0.
INSTANTIATE_TEST_SUITE_P(Cases, SoftKeyBarMenuOpened,
    testing::Values(OpenCase {"RightKeyF2", kMenu, Qt::Key_F2, 1, 0, 32771},
        OpenCase {"FirstItemDisabled", kMenu, Qt::Key_F2, 1, 32771, ID_DONE},
        OpenCase {"LeftKeyF1", 209, Qt::Key_F1, 0, 0, 32784},
        OpenCase {"ContextKey", kMenu, Qt::Key_Context2, 1, 0, 32771},
        OpenCase {"TapLeavesNone", kMenu, Qt::Key_unknown, 1, 0, 0},
        OpenCase {"TapLeftLeavesNone", 209, Qt::Key_unknown, 0, 0, 0}),
    [](const testing::TestParamInfo<OpenCase>& info) { return std::string(info.param.name); });

TEST(SoftKeyBarMenuOpenedFromAKey, AFirstSubmenuIsHighlightedButNotOpened)
{
    ShownDevice device;
    ScreenProbe screen(ScreenTemplate {100, 215, false, 21023}); // Menu: New Subscription > ...
    bool firstCurrent = false;
    // Starts as true, so the test fails if the timer finds no menu to look at.
    bool submenuOpen = true;
    ScopedStartHook hook([&](ScreenFrame& s) {
        QTimer poll;
        poll.setInterval(10);
        QObject::connect(&poll, &QTimer::timeout, &poll, [&]() {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu || !menu->activeAction())
                return;
            poll.stop();
            // value(0) gives null for an empty menu, which the checks below then turn into false.
            QAction* first = menu->actions().value(0);
            firstCurrent = first && first->menu() && menu->activeAction() == first;
            submenuOpen = first && first->menu() && first->menu()->isVisible();
            // An open submenu is a pop-up of its own, so the loop closes one after the other until
            // none is left.
            while (QWidget* open = QApplication::activePopupWidget())
                open->close();
        });
        poll.start();
        // Without a current item the menu would wait for the user: closed, the test fails.
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, &guard, []() {
            while (QWidget* open = QApplication::activePopupWidget())
                open->close();
        });
        guard.start(10000);
        QWidget* focus = QApplication::focusWidget();
        QTest::sendKeyEvent(QTest::Click, focus ? focus : &s, Qt::Key_F2, QString(), Qt::NoModifier);
        poll.stop();
        s.EndScreen(ID_DONE);
    });
    screen.Run(&device);
    EXPECT_TRUE(firstCurrent);
    EXPECT_FALSE(submenuOpen);
}
