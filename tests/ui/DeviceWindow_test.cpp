// SPDX-License-Identifier: MIT
// The device window as a user meets it: which receiver a key belongs to, tap
// and hold, the device screen in a window of another size, activation.
#include "ScreenProbe.h"

#include "helpers/WaitUntil.h"

#include "ui/ControlHelpers.h"
#include "ui/DeviceTheme.h"
#include "ui/DeviceWindow.h"
#include "ui/SoftKeyBar.h"
#include "ui/TextEntryField.h"

#include <QGraphicsView>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStyleHints>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace ui;

namespace {

// Counts the context menus the frame lets through.
class HoldProbe : public ScreenProbe {
public:
    // Tests read this between gestures, so a rise tells which one opened a menu.
    int menus = 0;

protected:
    // Just counts; no pop-up opens here to take the release that follows.
    bool OnContextMenu(const QPoint&) override
    {
        ++menus;
        return true;
    }
};

// Opens context menus as a list screen does on tap and hold.
class ContextMenuProbe : public ScreenProbe {
public:
    using ScreenFrame::TrackContextMenu;
};

} // namespace

// A pop-up closes on the press of Escape, and the release then lands on the screen below. That
// release alone must not cancel the screen, while a press and release both made there must.
TEST(DeviceWindowKeys, EscapeThatClosesAPopupDoesNotCloseTheScreenUnderIt)
{
    ShownDevice device;
    ScreenProbe screen(ScreenTemplate {100, 222, false, 21023}); // right key: a pop-up
    bool popupOpened = false;
    // Starts out true so that the test fails if the hook never gets as far as setting it.
    bool cancelledByPopupEscape = true;
    ScopedStartHook hook([&](ScreenFrame& s) {
        // Set up before the key is pressed, because PressSoftKey stays in the menu's own event
        // loop until the menu closes; the timer is what runs meanwhile.
        QTimer::singleShot(50, [&]() {
            QWidget* popup = QApplication::activePopupWidget();
            popupOpened = qobject_cast<QMenu*>(popup) != nullptr;
            if (popup)
                QTest::keyPress(popup, Qt::Key_Escape);
            // The desktop delivers the release to the window under the closed pop-up.
            QTest::keyRelease(s.focusWidget() ? s.focusWidget() : &s, Qt::Key_Escape);
        });
        device.PressSoftKey(1);
        QApplication::processEvents();
        // Looked up before the second Escape, which adds the IDCANCEL the screen is meant to end
        // with.
        cancelledByPopupEscape = screen.commands.contains(IDCANCEL);
        // A key pressed and released on the screen itself still goes back.
        QTest::keyClick(s.focusWidget() ? s.focusWidget() : &s, Qt::Key_Escape);
    });
    EXPECT_EQ(screen.Run(&device), IDCANCEL);
    EXPECT_TRUE(popupOpened);
    EXPECT_FALSE(cancelledByPopupEscape);
}

TEST(DeviceWindowKeys, TabCyclesThroughTheScreensOwnControlsOnly)
{
    ShownDevice device;
    // A control of a screen underneath.
    QPushButton under(device.ScreenArea());
    // StrongFocus includes Tab, so this button would join the cycle if the search went beyond the
    // screen.
    under.setFocusPolicy(Qt::StrongFocus);
    under.show();
    ScreenProbe screen;
    TextEntryField* first = nullptr;
    QLineEdit* second = nullptr;
    screen.init = [&](ScreenProbe& s) {
        first = new TextEntryField(&s);
        first->setGeometry(5, 5, 100, 20);
        first->show();
        second = new QLineEdit(&s);
        second->setGeometry(5, 30, 100, 20);
        second->show();
    };
    QList<QWidget*> seen;
    ScopedStartHook hook([&](ScreenFrame& s) {
        first->setFocus();
        for (int i = 0; i < 4; ++i) {
            // The focused control is asked for anew each time, so the key goes where the last one
            // moved the focus.
            QTest::keyClick(ControlHelpers::FocusWidget(), Qt::Key_Tab);
            QApplication::processEvents(); // the field posts its move
            seen << ControlHelpers::FocusWidget();
        }
        QTest::keyClick(ControlHelpers::FocusWidget(), Qt::Key_Backtab);
        seen << ControlHelpers::FocusWidget();
        s.EndScreen(ID_DONE);
    });
    screen.Run(&device);
    // From first, four Tabs give second, first, second, first; Backtab on first then wraps round
    // to second.
    EXPECT_EQ(seen, (QList<QWidget*> {second, first, second, first, second}));
}

TEST(DeviceWindowPointer, TapAndHoldOpensTheContextMenuATapDoesNot)
{
    ShownDevice device;
    HoldProbe screen;
    QWidget* inside = nullptr;
    QPushButton* button = nullptr;
    int clicks = 0;
    screen.init = [&](ScreenProbe& s) {
        inside = new QWidget(&s);
        inside->setGeometry(10, 10, 100, 100);
        inside->show();
        button = new QPushButton(QStringLiteral("Hold"), &s);
        button->setGeometry(10, 120, 100, 30);
        button->show();
        QObject::connect(button, &QPushButton::clicked, [&clicks]() { ++clicks; });
    };
    // Taken from the platform, since the hold time can differ; the waits below add 200 ms to let
    // it run out.
    const int hold = QGuiApplication::styleHints()->mousePressAndHoldInterval();
    // -1 is no possible count, so a hook that did not run cannot pass.
    int afterTap = -1;
    int afterHold = -1;
    int afterSuppressedHold = -1;
    ScopedStartHook hook([&](ScreenFrame& s) {
        // Press and release come together here; the wait afterwards shows that no menu follows
        // late.
        QTest::mouseClick(inside, Qt::LeftButton, {}, QPoint(20, 20));
        QTest::qWait(hold + 200);
        afterTap = screen.menus;
        QTest::mousePress(inside, Qt::LeftButton, {}, QPoint(20, 20));
        QTest::qWait(hold + 200);
        QTest::mouseRelease(inside, Qt::LeftButton, {}, QPoint(20, 20));
        afterHold = screen.menus;
        // With the flag off the same long press must leave the count at 1, and it stays off for
        // the button below.
        s.SetGestureFlag(false);
        QTest::mousePress(inside, Qt::LeftButton, {}, QPoint(20, 20));
        QTest::qWait(hold + 200);
        QTest::mouseRelease(inside, Qt::LeftButton, {}, QPoint(20, 20));
        afterSuppressedHold = screen.menus;
        // Nothing opened: the button still gets its release and clicks.
        QTest::mousePress(button, Qt::LeftButton, {}, QPoint(5, 5));
        QTest::qWait(hold + 200);
        QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(5, 5));
        s.EndScreen(ID_DONE);
    });
    screen.Run(&device);
    EXPECT_EQ(afterTap, 0);
    EXPECT_EQ(afterHold, 1);
    EXPECT_EQ(afterSuppressedHold, 1);
    EXPECT_EQ(clicks, 1);
}

// One row of the shape table: a window and zoom to set, and the orientation, screen size and scale
// that must come out.
struct WindowShape {
    const char* name;
    QSize window;
    int zoom;
    bool landscape;
    QSize screen; ///< the device screen's logical size
    // Equals the zoom unless the window cannot hold the smallest screen at that zoom.
    qreal scale;
};

class DeviceWindowShape : public ::testing::TestWithParam<WindowShape> { };

TEST_P(DeviceWindowShape, ALargerWindowShowsMoreAtTheWholeZoomASmallerOneScalesDown)
{
    const WindowShape& c = GetParam();
    ShownDevice device;
    device.SetZoom(c.zoom);
    device.resize(c.window);
    QApplication::processEvents();
    // A window smaller than the screen allows is held at that size.
    const QSize window = device.size();
    // TooSmall asks for 100 x 100 and gets 240 x 372, so the checks below use the size the window
    // really has.
    EXPECT_EQ(window, c.window.expandedTo(device.minimumSize()));
    EXPECT_EQ(device.IsLandscape(), c.landscape);
    EXPECT_EQ(device.DeviceScreen()->size(), c.screen);
    // The title and the soft keys take their heights off the screen at logical size, whatever the
    // scale.
    EXPECT_EQ(device.ScreenArea()->size(),
        c.screen - QSize(0, DeviceTheme::kTitleHeight + DeviceTheme::kSoftKeyHeight));
    EXPECT_DOUBLE_EQ(device.Scale(), c.scale);

    // Where the screen shows: the scaled size, centred, to a pixel.
    const QRect shown(
        device.mapFromGlobal(device.GlobalScreenRect().topLeft()), device.GlobalScreenRect().size());
    // One pixel of slack for rounding: TallDesktop shows 633 * 3 = 1899 of 1900 rows.
    EXPECT_NEAR(shown.width(), c.screen.width() * c.scale, 1.0);
    EXPECT_NEAR(shown.height(), c.screen.height() * c.scale, 1.0);
    EXPECT_NEAR(shown.center().x(), QRect(QPoint(0, 0), window).center().x(), 1.0);
    EXPECT_NEAR(shown.center().y(), QRect(QPoint(0, 0), window).center().y(), 1.0);

    const QImage shot = device.grab().toImage();
    ASSERT_EQ(shot.size(), window);
    // The middle of the screen area shows the screen's own background at
    // every scale, the margins the theme's.
    EXPECT_EQ(shot.pixelColor(shown.center()), DeviceTheme::Window());
    // A gap above two pixels puts column 0 in the margin even when the centring is a pixel off.
    if (shown.width() < window.width() - 2) {
        EXPECT_EQ(shot.pixelColor(0, window.height() / 2), DeviceTheme::BarBottom());
    }
    if (shown.height() < window.height() - 2) {
        EXPECT_EQ(shot.pixelColor(window.width() / 2, 0), DeviceTheme::BarBottom());
    }
}

INSTANTIATE_TEST_SUITE_P(Shapes, DeviceWindowShape,
    ::testing::Values(WindowShape {"Exact", {240, 372}, 1, false, {240, 372}, 1.0},
        WindowShape {"LargerShowsMore", {480, 800}, 1, false, {480, 800}, 1.0},
        WindowShape {"ExactAtZoomTwo", {480, 744}, 2, false, {240, 372}, 2.0},
        WindowShape {"LargerAtZoomTwo", {700, 900}, 2, false, {350, 450}, 2.0},
        WindowShape {"MaximisedHd", {1920, 1050}, 2, true, {960, 525}, 2.0},
        WindowShape {"Maximised720", {1280, 690}, 2, true, {640, 345}, 2.0},
        WindowShape {"TallDesktop", {1080, 1900}, 3, false, {360, 633}, 3.0},
        // Too small for the zoom: the smallest screen scaled to fit, the
        // other side filling the window.
        WindowShape {"ShortForZoomTwo", {480, 558}, 2, false, {320, 372}, 1.5},
        WindowShape {"TooSmall", {100, 100}, 1, false, {240, 372}, 1.0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DeviceWindowZoom, CtrlPlusMinusAndZeroChangeTheWholeZoomNeverBelowOne)
{
    ShownDevice device;
    // Ctrl+0 returns to this zoom, not to the 2 set next.
    device.SetDefaultZoom(1);
    device.SetZoom(2);
    device.resize(480, 744);
    QApplication::processEvents();
    QList<int> told;
    QObject::connect(&device, &DeviceWindow::ZoomChanged, [&told](int zoom) { told << zoom; });
    struct Press {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int zoom;
        QSize screen;
    };
    // The window keeps its size while the zoom changes the screen in it: 480 x 744 holds 480 x 744
    // at 1 and 240 x 372 at 2. Zoom 3 needs 240 * 3 by 372 * 3, so the window grows to 720 x 1116
    // and stays that large at Ctrl+0.
    const Press presses[] = {
        {Qt::Key_Minus, Qt::ControlModifier, 1, {480, 744}},
        {Qt::Key_Minus, Qt::ControlModifier, 1, {480, 744}}, // never below 1
        {Qt::Key_Plus, Qt::ControlModifier | Qt::ShiftModifier, 2, {240, 372}},
        {Qt::Key_Equal, Qt::ControlModifier, 3, {240, 372}}, // the window grows to hold it
        {Qt::Key_0, Qt::ControlModifier, 1, {720, 1116}},
        {Qt::Key_Plus, Qt::NoModifier, 1, {720, 1116}}, // Ctrl is needed
    };
    for (const Press& p : presses) {
        QTest::keyClick(&device, p.key, p.modifiers);
        QApplication::processEvents();
        EXPECT_EQ(device.Zoom(), p.zoom) << p.key;
        EXPECT_EQ(device.DeviceScreen()->size(), p.screen) << p.key;
    }
    // Four entries for six presses: the Minus at 1 and the Plus without Ctrl change nothing and
    // send no signal.
    EXPECT_EQ(told, (QList<int> {1, 2, 3, 1}));
}

TEST(DeviceWindowZoom, CtrlRInAMaximisedWindowTurnsTheScreenInsideIt)
{
    ShownDevice device;
    device.showMaximized();
    // The window system may carry out the request later, so the size is read after the state has
    // changed.
    ASSERT_TRUE(WaitUntil([&] { return device.isMaximized(); }));
    QApplication::processEvents();
    const QSize window = device.size();
    const bool before = device.IsLandscape();
    QTest::keyClick(&device, Qt::Key_R, Qt::ControlModifier);
    QApplication::processEvents();
    EXPECT_TRUE(device.isMaximized());
    EXPECT_EQ(device.size(), window);
    EXPECT_NE(device.IsLandscape(), before);
    const QSize screen = device.DeviceScreen()->size();
    // The maximised window keeps its sides, so the screen inside must take the other shape.
    EXPECT_EQ(screen.width() > screen.height(), !before);
    // Restored, the window's shape says the orientation again.
    device.showNormal();
    ASSERT_TRUE(WaitUntil([&] { return !device.isMaximized(); }));
    QApplication::processEvents();
    EXPECT_EQ(device.IsLandscape(), device.width() > device.height());
}

TEST(DeviceWindowShape, ATapOnTheScaledScreenReachesTheControlDrawnThere)
{
    ShownDevice device;
    device.SetZoom(2);
    // Twice the portrait size at zoom 2 leaves no margin, which keeps the scale at exactly 2.
    device.resize(DeviceWindow::ScreenSize(false) * 2);
    QApplication::processEvents();
    ASSERT_DOUBLE_EQ(device.Scale(), 2.0);
    ScreenProbe screen;
    QPushButton* button = nullptr;
    int clicks = 0;
    screen.init = [&](ScreenProbe& s) {
        button = new QPushButton(QStringLiteral("Tap"), &s);
        button->setGeometry(40, 100, 80, 30);
        button->show();
        QObject::connect(button, &QPushButton::clicked, [&clicks]() { ++clicks; });
    };
    ScopedStartHook hook([&](ScreenFrame& s) {
        // Through the desktop's route: the window's view, at window pixels.
        auto* view = device.findChild<QGraphicsView*>();
        ASSERT_NE(view, nullptr);
        QWidget* viewport = view->viewport();
        // The click goes to the viewport in window pixels, so the shown screen's corner is first
        // brought into its coordinates.
        const QPoint screenTop = viewport->mapFromGlobal(device.GlobalScreenRect().topLeft());
        const QPoint inScreen = button->mapTo(device.DeviceScreen(), button->rect().center());
        // inScreen is in logical pixels, and one of them covers two window pixels here, so the
        // offset from the corner is doubled.
        QTest::mouseClick(viewport, Qt::LeftButton, {}, screenTop + 2 * inScreen);
        // Where the unscaled screen would have it there is no button.
        QTest::mouseClick(viewport, Qt::LeftButton, {}, screenTop + inScreen);
        s.EndScreen(ID_DONE);
    });
    screen.Run(&device);
    // Two clicks were sent; 2 here would mean that the unscaled position also reaches the button.
    EXPECT_EQ(clicks, 1);
}

TEST(DeviceWindowActivation, TheScreenInFrontHearsTheWindowBecomeActiveAgain)
{
    ShownDevice device;
    QWidget other;
    other.show();
    ScreenProbe screen;
    int activations = -1;
    int deactivations = -1;
    ScopedStartHook hook([&](ScreenFrame& s) {
        // Opening the screen may already have sent an activation, so just those after this point
        // are counted.
        const int before = screen.Count(platform::WM_ACTIVATE, 1);
        QApplication::setActiveWindow(&other);
        QApplication::processEvents();
        deactivations = screen.Count(platform::WM_ACTIVATE, 0);
        QApplication::setActiveWindow(&device);
        QApplication::processEvents();
        activations = screen.Count(platform::WM_ACTIVATE, 1) - before;
        s.EndScreen(ID_DONE);
    });
    screen.Run(&device);
    EXPECT_EQ(deactivations, 1);
    EXPECT_EQ(activations, 1);
}

TEST(DeviceWindowScroll, ContentThatFitsShowsNoBarOnePixelMoreDoes)
{
    ShownDevice device;
    ScreenProbe screen;
    int fullWidth = 0;
    int fitsWidth = -1;
    int tallerWidth = -1;
    ScopedStartHook hook([&](ScreenFrame& frame) {
        // The hook gets the base type; the cast holds because the one screen run here is a
        // ScreenProbe.
        auto& s = static_cast<ScreenProbe&>(frame);
        fullWidth = s.width();
        auto* list = new QWidget(&s);
        list->setGeometry(s.ClientRect());
        list->show();
        s.UpdateScrollRange();
        fitsWidth = s.ClientRect().width();
        // One pixel taller than the screen: the smallest overflow, which must cost the width of a
        // bar.
        list->setGeometry(0, 0, fullWidth, s.height() + 1);
        s.UpdateScrollRange();
        tallerWidth = s.ClientRect().width();
        s.EndScreen(ID_DONE);
    });
    screen.Run(&device);
    EXPECT_EQ(fitsWidth, fullWidth);
    EXPECT_EQ(tallerWidth, fullWidth - DeviceTheme::kScrollBarWidth);
}

TEST(DeviceWindowPopups, MenusAndSubmenusStayInsideTheDeviceScreenAtItsScale)
{
    QList<int> menuHeights;
    for (const int scale : {1, 2}) {
        SCOPED_TRACE(scale);
        ShownDevice device;
        // Away from the desktop's corner, a menu can leave the device screen without leaving the
        // desktop, so the bounds check below can tell the two apart.
        device.move(100, 100);
        device.SetZoom(scale);
        device.resize(DeviceWindow::ScreenSize(false) * scale);
        QApplication::processEvents();
        ScreenProbe screen(ScreenTemplate {100, 215, false, 21023}); // Menu: New Subscription > ...
        QRect bounds;
        QRect menuRect;
        QRect subRect;
        QRect parentRect;
        ScopedStartHook hook([&](ScreenFrame& s) {
            bounds = device.GlobalScreenRect();
            QTimer::singleShot(50, [&]() {
                auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
                if (!menu)
                    return;
                menuRect = menu->geometry();
                parentRect = menu->geometry();
                QAction* sub = menu->actions().value(0);
                menu->setActiveAction(sub);
                // Right on the active entry opens its submenu, which then is the active pop-up in
                // place of the menu.
                QTest::keyClick(menu, Qt::Key_Right);
                if (auto* open = qobject_cast<QMenu*>(QApplication::activePopupWidget());
                    open && open != menu)
                    subRect = open->geometry();
                // Closes from the submenu outwards; PressSoftKey returns when no menu is left
                // open.
                while (QWidget* p = QApplication::activePopupWidget())
                    p->close();
            });
            device.PressSoftKey(1);
            s.EndScreen(ID_DONE);
        });
        screen.Run(&device);
        // An empty rectangle means that the menu never opened, as the timer's code then returns
        // before setting it.
        ASSERT_FALSE(menuRect.isEmpty());
        ASSERT_FALSE(subRect.isEmpty());
        EXPECT_EQ(bounds.size(), DeviceWindow::ScreenSize(false) * scale);
        EXPECT_TRUE(bounds.contains(menuRect)) << menuRect.x() << "," << menuRect.y();
        EXPECT_TRUE(bounds.contains(subRect)) << subRect.x() << "," << subRect.y() << " " << subRect.width();
        // No room on the right of the right-aligned menu: the submenu goes to
        // its left, as far as the screen allows.
        EXPECT_EQ(subRect.left(), qMax(bounds.left(), parentRect.left() - subRect.width()));
        menuHeights << menuRect.height();
    }
    // The menu grows with the screen it opens on.
    ASSERT_EQ(menuHeights.size(), 2);
    // Half as much again is asked for, not double, so parts that do not grow in step are allowed:
    // a menu of 100 pixels must exceed 150.
    EXPECT_GT(menuHeights[1], menuHeights[0] * 3 / 2);
}

// A screen's context menu gets the window's pop-up host as the soft keys'
// menus do: opened at the top-left corner it would rise above the screen,
// and while it is open the window counts it as modal.
TEST(DeviceWindowPopups, AContextMenuStaysInsideTheScaledScreenAndCountsAsModal)
{
    ShownDevice device;
    device.move(100, 100);
    device.SetZoom(2);
    device.resize(DeviceWindow::ScreenSize(false) * 2);
    QApplication::processEvents();
    ContextMenuProbe screen;
    QRect bounds;
    QRect menuRect;
    int depthBefore = -1;
    int depthOpen = -1;
    int depthAfter = -1;
    ScopedStartHook hook([&](ScreenFrame& s) {
        bounds = device.GlobalScreenRect();
        // Read inside the hook, where the open screen itself may already count; the menu must add
        // one to it.
        depthBefore = device.ModalDepth();
        QTimer::singleShot(50, [&]() {
            if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
                menuRect = menu->geometry();
                depthOpen = device.ModalDepth();
            }
            while (QWidget* p = QApplication::activePopupWidget())
                p->close();
        });
        // Returns when the timer has closed the menu, so depthAfter is read with no pop-up open.
        screen.TrackContextMenu(223, bounds.topLeft() + QPoint(2, 2)); // the channel list's
        depthAfter = device.ModalDepth();
        s.EndScreen(ID_DONE);
    });
    screen.Run(&device);
    ASSERT_FALSE(menuRect.isEmpty());
    EXPECT_TRUE(bounds.contains(menuRect)) << menuRect.x() << "," << menuRect.y();
    EXPECT_EQ(depthOpen, depthBefore + 1);
    EXPECT_EQ(depthAfter, depthBefore);
}

TEST(DeviceWindowShapeTurn, CtrlRTurnsToLandscapeAndBackToTheExactScreenSizes)
{
    ShownDevice device;
    QList<QSize> sizes;
    QList<bool> landscape;
    // The first turn gives landscape, the second portrait again; both sizes are noted so that a
    // pixel lost in turning shows.
    for (int i = 0; i < 2; ++i) {
        QTest::keyClick(&device, Qt::Key_R, Qt::ControlModifier);
        QApplication::processEvents();
        sizes << device.size();
        landscape << device.IsLandscape();
    }
    EXPECT_EQ(sizes, (QList<QSize> {DeviceWindow::ScreenSize(true), DeviceWindow::ScreenSize(false)}));
    EXPECT_EQ(landscape, (QList<bool> {true, false}));
    EXPECT_EQ(device.DeviceScreen()->size(), DeviceWindow::ScreenSize(false));
}

TEST(DeviceWindowShapeTurn, TurningAScaledWindowKeepsItsScale)
{
    ShownDevice device;
    device.SetZoom(2);
    device.resize(DeviceWindow::ScreenSize(false) * 2);
    QApplication::processEvents();
    QTest::keyClick(&device, Qt::Key_R, Qt::ControlModifier);
    QApplication::processEvents();
    EXPECT_TRUE(device.IsLandscape());
    // Both sides are doubled, so the scale stays 2 and no margin is added.
    EXPECT_EQ(device.size(), DeviceWindow::ScreenSize(true) * 2);
    EXPECT_DOUBLE_EQ(device.Scale(), 2.0);
}
