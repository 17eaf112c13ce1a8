// SPDX-License-Identifier: MIT
#include "ScreenProbe.h"

#include "ui/ControlHelpers.h"
#include "ui/DeviceWindow.h"
#include "ui/ScreenFrame.h"
#include "ui/SoftKeyBar.h"
#include "ui/TextEntryField.h"

#include <QLabel>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace ui;

// Checks how a screen runs on a device: its soft keys, keyboard, scrolling, title, menu bars and
// control layout. Run blocks until the screen ends, so a test that drives a running screen
// installs a start hook first; the frame calls it once the screen is up, after init, and it sends
// keys, taps or calls and copies what it sees into locals. The hook also has to bring about the
// end of the screen, or Run would not return. The expectations follow once Run is back. The layout
// test works on plain widgets without running anything.
TEST(ScreenFrameRun, SoftKeysComeFromTheMenuAndEndTheScreenWithTheirCommand)
{
    ShownDevice device;
    ScreenProbe screen;
    QString title;
    QString left;
    QString right;
    ScopedStartHook hook([&](ScreenFrame& s) {
        title = device.ShownTitle();
        left = device.VisibleMenuBar()->KeyText(0);
        right = device.VisibleMenuBar()->KeyText(1);
        // F1 acts as the left soft key, so it sends Done and ends the run. It goes to the focused
        // child if there is one, as a real key press would, and to the screen itself otherwise.
        QTest::keyClick(s.focusWidget() ? s.focusWidget() : &s, Qt::Key_F1);
    });
    EXPECT_EQ(screen.Run(&device), ID_DONE);
    EXPECT_EQ(title, QStringLiteral("Properties"));
    EXPECT_EQ(left, QStringLiteral("Done"));
    EXPECT_EQ(right, QStringLiteral("Cancel"));
    // Once Run is back, the screen has left the device, its bar is gone and its handle is zero.
    EXPECT_EQ(device.ScreenCount(), 0);
    EXPECT_EQ(device.VisibleMenuBar(), nullptr);
    EXPECT_EQ(screen.Handle(), 0u);
}

TEST(ScreenFrameRun, FailsWithMinusOneWithoutAMenuOrADevice)
{
    {
        ShownDevice device;
        // No bar comes from menu 9999, so Run gives up with -1 before init is called and leaves no
        // screen on the device.
        ScreenProbe screen(ScreenTemplate {100, 9999, false, 0});
        bool started = false;
        screen.init = [&](ScreenProbe&) { started = true; };
        EXPECT_EQ(screen.Run(&device), -1);
        EXPECT_FALSE(started);
        EXPECT_EQ(device.ScreenCount(), 0);
    }
    ScreenProbe orphan;
    EXPECT_EQ(orphan.Run(nullptr), -1);
}

TEST(ScreenFrameRun, ActionKeyRunsTheOkOperationAndMessagesReachTheHandler)
{
    ShownDevice device;
    ScreenProbe screen;
    ScopedStartHook hook([&](ScreenFrame& s) {
        // The command is queued ahead of the key press and no events are run in between; it still
        // has to reach OnCommand before Run returns with IDOK.
        platform::Messages::Post(s.Handle(), platform::WM_COMMAND, 4711, 0);
        QTest::keyClick(&s, Qt::Key_Return);
    });
    EXPECT_EQ(screen.Run(&device), IDOK);
    EXPECT_TRUE(screen.commands.contains(4711));
}

TEST(ScreenFrameKeys, BackspaceErasesInATextFieldEscapeLeavesFromItEndDoesNothing)
{
    ShownDevice device;
    ScreenProbe screen;
    TextEntryField* field = nullptr;
    QLabel* other = nullptr;
    screen.init = [&](ScreenProbe& s) {
        field = new TextEntryField(&s);
        field->setGeometry(10, 10, 200, 24);
        field->setText(QStringLiteral("abc"));
        field->show();
        other = new QLabel(&s);
        other->setFocusPolicy(Qt::StrongFocus);
        other->setGeometry(10, 40, 200, 24);
        other->show();
    };
    QString afterBackspace;
    bool stillOpenAfterEnd = false;
    ScopedStartHook hook([&](ScreenFrame& s) {
        field->setFocus();
        // With the cursor after the c, Backspace turns abc into ab; the screen has to stay open
        // for the steps that follow.
        field->setCursorPosition(3);
        QTest::keyClick(field, Qt::Key_Backspace);
        QApplication::processEvents();
        afterBackspace = field->text();
        QTest::keyClick(field, Qt::Key_F4);
        QApplication::processEvents();
        // Result() is -1 as long as nothing has ended the screen, so this shows that F4 left it
        // running and without a result.
        stillOpenAfterEnd = s.IsRunning() && s.Result() == -1;
        // Escape in the field leaves, as it does from any other control.
        QTest::keyPress(field, Qt::Key_Escape);
        QTest::keyRelease(field, Qt::Key_Escape);
    });
    EXPECT_EQ(screen.Run(&device), IDCANCEL);
    EXPECT_EQ(afterBackspace, QStringLiteral("ab"));
    // The field is a child of the screen, which lives until the test ends, so it can still be read
    // after Run.
    EXPECT_EQ(field->text(), QStringLiteral("ab"));
    EXPECT_TRUE(stillOpenAfterEnd);
}

TEST(ScreenFrameScroll, RangeFollowsTheLastControlAndLinesMove23Pixels)
{
    ShownDevice device;
    ScreenProbe screen;
    QWidget* last = nullptr;
    int shortMax = -1;
    int longMax = -1;
    int afterOneLine = -1;
    int lastYAfterOneLine = 0;
    int lastYBefore = 0;
    ScopedStartHook hook([&](ScreenFrame& frame) {
        // The cast holds because the screen run here is the ScreenProbe above, which makes
        // UpdateScrollRange public.
        auto& s = static_cast<ScreenProbe&>(frame);
        const int h = s.height();
        // Ends above h - 3 (in screen coordinates, 26 below the title strip).
        last = new QWidget(&s);
        // The bottom is at h - 36, or h - 10 in screen coordinates. That lies above h - 3, so
        // there is nothing to scroll to and the range is 0.
        last->setGeometry(0, 0, 100, h - 26 - 10);
        last->show();
        s.UpdateScrollRange();
        shortMax = s.ScrollMax();
        last->setGeometry(0, 200, 100, 400);
        s.UpdateScrollRange();
        longMax = s.ScrollMax();
        // Taken at position 0, where y is 200; one line down moves the control up to 177.
        lastYBefore = last->y();
        s.Dispatch(platform::WM_VSCROLL, SB_LINEDOWN, 0);
        afterOneLine = s.ScrollPos();
        lastYAfterOneLine = last->y();
        s.EndScreen(ID_DONE);
    });
    screen.Run(&device);
    EXPECT_EQ(shortMax, 0);
    // Bottom edge 600 + 26 in screen coordinates, position 0.
    EXPECT_EQ(longMax, 626 - 25);
    EXPECT_EQ(afterOneLine, 23);
    EXPECT_EQ(lastYAfterOneLine, lastYBefore - 23);
}

TEST(ScreenFrameFitControl, PlacesAcrossTheParentByFlagsAndMargins)
{
    QWidget parent;
    parent.resize(240, 300);
    QWidget child(&parent);
    child.setGeometry(7, 20, 100, 30);
    // With flag 0 the child keeps its own left offset: 7 + 5 = 12. The right edge stops 5 short of
    // the parent's 240, at 235, which leaves a width of 223; the height stays 30.
    EXPECT_EQ(ScreenFrame::FitControl(&child, 0, 5, 5, 0), QRect(12, 20, 235 - 12, 30));
    // The start rectangle is set again before the next call, so no case depends on where the
    // previous one left the child.
    child.setGeometry(7, 20, 100, 30);
    // With flag 1 and side margins the child's own left no longer counts: x is 5 and the width 240
    // - 5 - 5 = 230. The last margin stretches it down from y 20 to 10 above the bottom, a height
    // of 270.
    EXPECT_EQ(ScreenFrame::FitControl(&child, 1, 5, 5, 10), QRect(5, 20, 230, 300 - 10 - 20));
    child.setGeometry(7, 20, 100, 30);
    // With flag 1 and no margins the size is kept and the child is centred: (240 - 100) / 2 = 70.
    EXPECT_EQ(ScreenFrame::FitControl(&child, 1, 0, 0, 0), QRect(70, 20, 100, 30));
    QLineEdit edit(&parent);
    edit.setGeometry(0, 50, 50, 50);
    const QFontMetrics fm(edit.font());
    // A line edit gets the height of one text line plus 7 in place of its own height, here 50.
    EXPECT_EQ(ScreenFrame::FitControl(&edit, 1, 5, 5, 0).height(), fm.height() + fm.leading() + 7);
    EXPECT_EQ(edit.textMargins().left(), 3);
    EXPECT_TRUE(ScreenFrame::FitControl(nullptr, 0, 0, 0, 0).isEmpty());
}

TEST(ScreenFrameSoftKeys, DisabledKeysDoNothingAndPopupsAreAdjustedBeforeOpening)
{
    ShownDevice device;
    ScreenProbe screen(ScreenTemplate {100, 222, false, 21023});
    int enableResult = -1;
    bool leftEnabled = true;
    const MenuItem* cancelSeen = nullptr;
    bool cancelEnabled = true;
    // The hook takes the place of the menu: it gets the pop-up after the probe's OnInitMenuPopup
    // has disabled 32797, and the command it returns counts as the user's choice.
    SoftKeyBar::SetPopupHookForTest([&](MenuItem& popup) {
        cancelSeen = popup.Find(32797);
        cancelEnabled = cancelSeen && cancelSeen->enabled;
        return 32798;
    });
    ScopedStartHook hook([&](ScreenFrame& s) {
        enableResult = ScreenFrame::EnableSoftKeys(&s, false, true);
        leftEnabled = device.VisibleMenuBar()->IsKeyEnabled(0);
        device.PressSoftKey(0); // disabled: nothing is posted
        device.PressSoftKey(1); // the "Menu" pop-up; the hook picks Done
    });
    EXPECT_EQ(screen.Run(&device), ID_DONE);
    // The hook is static and refers to locals of this test, so it is cleared before they go out of
    // scope.
    SoftKeyBar::SetPopupHookForTest(nullptr);
    EXPECT_EQ(enableResult, 1);
    EXPECT_FALSE(leftEnabled);
    EXPECT_FALSE(screen.commands.contains(32808));
    EXPECT_EQ(screen.popupsOpened, QList<int> {32771});
    ASSERT_NE(cancelSeen, nullptr);
    EXPECT_FALSE(cancelEnabled);
    EXPECT_EQ(ScreenFrame::EnableSoftKeys(&screen, true, true), 0); // no bar after the run
}

TEST(ScreenFrameTitle, OnlyTheWindowInFrontReachesTheTitleStrip)
{
    ShownDevice device;
    ScreenProbe lower;
    ScreenProbe upper(ScreenTemplate {100, 213, false, 21004});
    QString whileUpper;
    QString afterUpper;
    lower.init = [&](ScreenProbe&) {};
    // The hook is called for both screens, so it tells them apart by address.
    ScopedStartHook hook([&](ScreenFrame& s) {
        if (&s == &lower) {
            // A zero timer starts the upper screen from the lower one's event loop, after this
            // hook has returned. The inner Run blocks, so the title read after it is the one shown
            // once the upper screen has ended.
            QTimer::singleShot(0, [&]() {
                upper.Run(&lower);
                afterUpper = device.ShownTitle();
                lower.EndScreen(ID_DONE);
            });
        } else {
            // The lower screen is covered here, so its new title must not reach the strip.
            ScreenFrame::SetScreenTitle(&lower, QStringLiteral("Hidden"));
            whileUpper = device.ShownTitle();
            s.EndScreen(ID_DONE);
        }
    });
    lower.Run(&device);
    EXPECT_EQ(whileUpper, QStringLiteral("About"));
    // Back in front, the lower screen shows its own title again.
    EXPECT_EQ(afterUpper, QStringLiteral("Properties"));
}

TEST(ScreenFrameMenus, ReplaceMenuBarSwitchesTheSoftKeysAndExchangeErrorsFocusTheControl)
{
    ShownDevice device;
    ScreenProbe screen(ScreenTemplate {220, 219, true, 21139});
    QLineEdit* field = nullptr;
    screen.init = [&](ScreenProbe& s) {
        field = new QLineEdit(&s);
        ControlHelpers::SetControlId(field, 1011);
        field->setGeometry(5, 5, 200, 24);
        field->show();
    };
    QStringList keys;
    // A start value that is not null and is not dereferenced, so the null checked at the end must
    // come from ReplaceMenuBar.
    SoftKeyBar* none = reinterpret_cast<SoftKeyBar*>(1);
    ScopedMessageBoxes boxes;
    bool fieldFocused = false;
    ScopedStartHook hook([&](ScreenFrame& s) {
        keys << device.VisibleMenuBar()->KeyText(0);
        SoftKeyBar* busy = ScreenFrame::ReplaceMenuBar(236, &s, true, 0);
        keys << busy->KeyText(0) << busy->KeyText(1);
        keys << (device.VisibleMenuBar() == busy ? QStringLiteral("shown") : QStringLiteral("hidden"));
        none = ScreenFrame::ReplaceMenuBar(0, &s, true, 0);
        // The focus is taken off the field first; otherwise the check below would hold even if
        // ReportExchangeError did not move it.
        s.setFocus();
        ScreenFrame::ReportExchangeError(&s, 1011);
        fieldFocused = field->hasFocus();
        s.EndScreen(ID_DONE);
    });
    screen.Run(&device);
    EXPECT_EQ(keys, (QStringList {"Search", " ", "Cancel", "shown"}));
    EXPECT_EQ(none, nullptr);
    ASSERT_EQ(boxes.boxes.size(), 1);
    EXPECT_EQ(boxes.boxes[0].text, QStringLiteral("Control (ID:1011) DoDataExchange fail"));
    EXPECT_EQ(boxes.boxes[0].caption, QStringLiteral("DDX Error"));
    EXPECT_EQ(boxes.boxes[0].style, MB_ICONWARNING | MB_SETFOREGROUND);
    EXPECT_TRUE(fieldFocused);
}

TEST(ScreenFrameMenus, TheInputPanelButtonTakesTheMiddleOfTheBarWhenTheScreenShowsIt)
{
    ShownDevice device;
    // A tap just left of the middle: the button's with one, the left key's (Done) without.
    auto tapLeftOfMiddle = [&](ScreenProbe& s) {
        // The bar is looked up at every tap because ReplaceMenuBar puts another one in its place.
        SoftKeyBar* bar = device.VisibleMenuBar();
        // Commands of earlier taps stay in the list, so just those added after this point are
        // returned.
        const int before = int(s.commands.size());
        QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(bar->width() / 2 - 10, bar->height() / 2));
        QCoreApplication::processEvents();
        return s.commands.mid(before);
    };
    ScreenProbe shown(ScreenTemplate {209, 208, true, 21052});
    bool hadButton = false;
    // The start values are the opposite of what is expected, so a hook that did not run would fail
    // the test.
    bool buttonAfterReplace = true;
    QList<int> withButton;
    QList<int> afterReplace;
    ScopedStartHook hook([&](ScreenFrame&) {
        hadButton = device.VisibleMenuBar()->HasInputPanelButton();
        withButton = tapLeftOfMiddle(shown);
        // The flags of the bar a screen switches to decide again.
        buttonAfterReplace
            = ScreenFrame::ReplaceMenuBar(208, &shown, true, SHCMBF_HIDESIPBUTTON)->HasInputPanelButton();
        afterReplace = tapLeftOfMiddle(shown);
        // The Done tapped before has already made the probe end the screen; this call covers a run
        // in which the tap gave no command.
        shown.EndScreen(IDCANCEL);
    });
    shown.Run(&device);
    EXPECT_TRUE(hadButton);
    EXPECT_TRUE(withButton.isEmpty());
    EXPECT_FALSE(buttonAfterReplace);
    EXPECT_EQ(afterReplace, QList<int> {ID_DONE});

    ScreenProbe hidden(ScreenTemplate {209, 208, false, 21052});
    bool hiddenHadButton = true;
    QList<int> withoutButton;
    // This replaces the hook above, which is still in scope. Both destructors merely clear the
    // hook, so their order does not matter.
    ScopedStartHook hiddenHook([&](ScreenFrame&) {
        hiddenHadButton = device.VisibleMenuBar()->HasInputPanelButton();
        withoutButton = tapLeftOfMiddle(hidden);
        hidden.EndScreen(IDCANCEL);
    });
    hidden.Run(&device);
    EXPECT_FALSE(hiddenHadButton);
    EXPECT_EQ(withoutButton, QList<int> {ID_DONE});
}
