// SPDX-License-Identifier: MIT
// What a screen reader is told: names, roles and states of the main view's
// buttons, the soft keys, list rows, headers, message boxes and pop-ups,
// read through QAccessible from the real widgets.
#include "AppFixture.h"

#include "helpers/WaitUntil.h"
#include "screens/episodes/CEpisodeListDlg.h"
#include "screens/frame/PictureButton.h"
#include "ui/Accessibility.h"
#include "ui/HeaderLabel.h"
#include "ui/ListViewControl.h"
#include "ui/MessageBox.h"
#include "ui/SoftKeyBar.h"

#include <QAccessible>
#include <QMenu>
#include <QPushButton>
#include <QTimer>

namespace {

// Asks the running widgets for their QAccessible interfaces and compares the names, roles and
// states found there with what should be read out. Two of the tests show a real main frame and end
// by closing it through the message loop; the last uses a bare list. Pop-ups and message boxes are
// open only while events are being handled, so timers and the start hook copy their contents into
// locals, which are checked once control is back in the test body.
QAccessibleInterface* Of(QObject* object) { return QAccessible::queryAccessibleInterface(object); }

// A null interface gives a marker text and not a crash, so a missing one shows up as a readable
// mismatch. An interface that exists but has no name gives an empty string, which keeps the two
// cases apart.
QString Name(QAccessibleInterface* iface)
{
    return iface ? iface->text(QAccessible::Name) : QStringLiteral("<none>");
}

/// Depth-first: is `target` reachable from `root` through children?
bool Reaches(QAccessibleInterface* root, QAccessibleInterface* target, int depth = 0)
{
    // The depth limit ends the search even if the tree leads back into itself. The price is that a
    // target more than 30 levels below the first root counts as not reachable.
    if (!root || depth > 30)
        return false;
    if (root == target)
        return true;
    for (int i = 0; i < root->childCount(); ++i) {
        if (Reaches(root->child(i), target, depth + 1))
            return true;
    }
    return false;
}

} // namespace

class AccessibilityTest : public AppTest { };

TEST_F(AccessibilityTest, TheMainViewsButtonsAndSoftKeysHaveNamesAndRoles)
{
    CMainFrame frame {session};
    ASSERT_TRUE(frame.Create());
    frame.show();
    // Lets the pending show and layout events be handled before the tree is read.
    QApplication::processEvents();

    const QList<PictureButton*> buttons = frame.View().findChildren<PictureButton*>();
    ASSERT_EQ(buttons.size(), 4);
    QStringList names;
    for (PictureButton* b : buttons) {
        QAccessibleInterface* iface = Of(b);
        ASSERT_TRUE(iface);
        EXPECT_EQ(iface->role(), QAccessible::Button);
        names << Name(iface);
        // The window's tree leads to the button through the device screen.
        EXPECT_TRUE(Reaches(Of(&frame), iface)) << qPrintable(Name(iface));
    }
    // findChildren follows the order of the object tree, so sorting keeps the check free of the
    // order in which the buttons were made.
    names.sort();
    EXPECT_EQ(names,
        QStringList({QStringLiteral("Episode List"), QStringLiteral("Last 10 Podcasts"),
            QStringLiteral("Library"), QStringLiteral("Podcast")}));
    // The way up has to agree with the way down: Reaches came from the frame to the buttons, and
    // the screen must name the frame as its parent.
    QAccessibleInterface* screen = Of(frame.DeviceScreen());
    ASSERT_TRUE(screen && screen->parent());
    EXPECT_EQ(screen->parent()->object(), &frame);

    auto* bar = frame.DeviceScreen()->findChild<ui::SoftKeyBar*>();
    ASSERT_TRUE(bar);
    QAccessibleInterface* keys = Of(bar);
    ASSERT_TRUE(keys);
    EXPECT_EQ(keys->role(), QAccessible::ToolBar);
    ASSERT_EQ(keys->childCount(), 2);
    EXPECT_EQ(Name(keys->child(0)), QStringLiteral("Exit"));
    EXPECT_EQ(keys->child(0)->role(), QAccessible::PushButton);
    EXPECT_EQ(Name(keys->child(1)), QStringLiteral("Menu"));
    EXPECT_EQ(keys->child(1)->role(), QAccessible::ButtonMenu);
    EXPECT_TRUE(keys->child(1)->state().hasPopup);
    // Index and parent have to be the inverse of child(), or a reader that moves from key to key
    // loses its place.
    EXPECT_EQ(keys->indexOfChild(keys->child(1)), 1);
    EXPECT_EQ(keys->child(1)->parent(), keys);

    // The pop-up a key opens lists its items, each a menu item with its text;
    // a screen reader's press opens it.
    QStringList items;
    // Armed before the press, this fires while WaitUntil below handles events. It reads the open
    // pop-up and then closes it, so that the menu does not stay up over the frame.
    QTimer::singleShot(50, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (QAccessibleInterface* iface = menu ? Of(menu) : nullptr) {
            for (int i = 0; i < iface->childCount(); ++i) {
                // Children with another role, such as separators, are left out of the list.
                if (iface->child(i)->role() == QAccessible::MenuItem)
                    items << Name(iface->child(i));
            }
        }
        if (menu)
            menu->close();
    });
    QAccessibleActionInterface* action = keys->child(1)->actionInterface();
    ASSERT_TRUE(action);
    action->doAction(QAccessibleActionInterface::showMenuAction());
    // The press comes after the answer, as a screen reader waits for that.
    EXPECT_TRUE(items.isEmpty());
    // If no pop-up was open when the timer fired, the list stays empty and this fails.
    EXPECT_TRUE(WaitUntil([&] { return !items.isEmpty(); }));
    EXPECT_EQ(items,
        QStringList({QStringLiteral("Options"), QStringLiteral("Downloads"), QStringLiteral("About")}));
    // The fixture gives -1 if the loop had to be stopped by its guard timer, so 0 also shows that
    // the close really ended the program.
    EXPECT_EQ(CloseAndRun(frame), 0);
}

TEST_F(AccessibilityTest, ListRowsHeadersAndMessageBoxesReadTheirTexts)
{
    CMainFrame frame {session};
    ASSERT_TRUE(frame.Create());
    frame.show();

    QStringList rows;
    QAccessible::State firstState;
    QAccessible::Role listRole = QAccessible::NoRole;
    QAccessible::Role boxRole = QAccessible::NoRole;
    QString boxName;
    QStringList boxButtons;
    bool listInTree = false;
    // The hook runs inside the Send below, once the screen has started, so the locals are filled
    // by the time Send returns.
    ui::ScreenFrame::SetStartHookForTest([&](ui::ScreenFrame& s) {
        auto* list = s.findChild<ui::ListViewControl*>();
        if (QAccessibleInterface* iface = list ? Of(list) : nullptr) {
            listRole = iface->role();
            listInTree = Reaches(Of(&frame), iface);
            for (int i = 0; i < iface->childCount(); ++i)
                rows << Name(iface->child(i));
            if (iface->childCount() > 0) {
                firstState = iface->child(0)->state();
                EXPECT_EQ(iface->child(0)->role(), QAccessible::ListItem);
                EXPECT_EQ(iface->indexOfChild(iface->child(1)), 1);
            }
        }
        // Show does not return until the box is answered, so the box must be read from a timer
        // that was queued before it opens.
        QTimer::singleShot(0, [&] {
            auto* layer = frame.DeviceScreen()->findChild<QWidget*>(QStringLiteral("MessageBoxLayer"));
            if (QAccessibleInterface* box = layer ? Of(layer) : nullptr) {
                boxRole = box->role();
                boxName = Name(box);
                EXPECT_TRUE(box->text(QAccessible::Description).contains(QLatin1String("Night Trains")));
            }
            const auto buttons = frame.DeviceScreen()->findChildren<QPushButton*>();
            for (QPushButton* b : buttons)
                boxButtons << Name(Of(b));
            // The last button is No here. The click lets Show return, and the hook then goes on to
            // end the screen.
            if (!buttons.isEmpty())
                buttons.last()->click();
        });
        ui::MessageBox::Show(&s, QStringLiteral("Delete \"Night Trains\"?"), 21023, 0x4);
        s.EndScreen(ui::ID_MAIN);
    });
    platform::Messages::Send(frame.View().Handle(), platform::WM_COMMAND, ui::ID_PODCAST, 0);
    // The hook holds references to this test's locals, so it must not outlive them.
    ui::ScreenFrame::SetStartHookForTest(nullptr);

    EXPECT_EQ(listRole, QAccessible::List);
    EXPECT_TRUE(listInTree);
    ASSERT_FALSE(rows.isEmpty());
    EXPECT_FALSE(rows.contains(QString()));
    EXPECT_TRUE(firstState.selectable);
    EXPECT_EQ(boxRole, QAccessible::AlertMessage);
    EXPECT_EQ(boxName, QStringLiteral("Properties"));
    EXPECT_EQ(boxButtons, QStringList({QStringLiteral("Yes"), QStringLiteral("No")}));

    // A header that opens a chooser reads as a combo box with its text.
    ui::HeaderLabel header;
    header.SetText(QStringLiteral("Small Machines Weekly"));
    QAccessibleInterface* iface = Of(&header);
    ASSERT_TRUE(iface);
    EXPECT_EQ(iface->role(), QAccessible::ComboBox);
    EXPECT_EQ(Name(iface), QStringLiteral("Small Machines Weekly"));
    EXPECT_EQ(CloseAndRun(frame), 0);
}

TEST_F(AccessibilityTest, AnEmptyListReadsItsNote)
{
    // Windows install the interfaces; this list has none around it.
    ui::Accessibility::Install();
    ui::ListViewControl list;
    list.SetEmptyText(QStringLiteral("There are no items."));
    QAccessibleInterface* iface = Of(&list);
    ASSERT_TRUE(iface);
    EXPECT_EQ(iface->childCount(), 0);
    EXPECT_EQ(Name(iface), QStringLiteral("There are no items."));
    list.InsertRow(0, QStringLiteral("Episode 14"));
    list.InsertColumn(0, QStringLiteral("Title"), 100);
    // The interface was fetched while the list was empty. It must now count the new row, so it has
    // to read the list each time and not keep a copy.
    EXPECT_EQ(iface->childCount(), 1);
    // With a row to read, the note for an empty list must no longer be the list's name.
    EXPECT_EQ(Name(iface), QString());
    EXPECT_EQ(Name(iface->child(0)), QStringLiteral("Episode 14"));
}
