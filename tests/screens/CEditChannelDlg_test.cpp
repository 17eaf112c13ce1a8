// SPDX-License-Identifier: MIT
// The channel list's Edit... through the real screens, fields and keys.
#include "screens/subscriptions/CEditChannelDlg.h"

#include "helpers/TempDevice.h"
#include "helpers/TestSession.h"
#include "platform/FileSystem.h"
#include "screens/frame/ProgramScreens.h"
#include "screens/shared/ChannelSelection.h"
#include "screens/subscriptions/CChannelListDlg.h"
#include "settings/CSettings.h"
#include "subscriptions/SubscriptionStore.h"
#include "ui/ListViewControl.h"
#include "ui/ScreenProbe.h"
#include "ui/TextEntryField.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace ui;

namespace {

// Edits a channel's title through the channel list and its edit screen, and checks the list, the
// files and the stored subscriptions afterwards. The fixture subscribes to Alpha and Bravo, gives
// Alpha an episode file and saves the tree. EditFirstRow runs the list, and one hook serves both
// screens, because the edit screen starts while the list's command is still being handled. What
// the hook sees goes into the fixture's members, which the tests compare once the list has closed.
class EditChannelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(session.Settings().Load());
        ASSERT_TRUE(model.LoadTree(QString()));
        for (const char* title : {"Alpha", "Bravo"}) {
            ASSERT_TRUE(session.AddChannel(QString::fromLatin1(title), {},
                "<rss version=\"2.0\"><channel><title>x</title></channel></rss>"));
        }
        // An episode in the channel's folder, so that a rename has a file to take along and a
        // refused one has a file to leave alone.
        temp.WriteFile(session.Settings().GetMyDevicePath(QStringLiteral("Alpha\\One.mp3")), "abc");
        ASSERT_TRUE(model.SaveTree());
    }

    QStringList Rows(const ListViewControl& list) const
    {
        QStringList rows;
        for (int i = 0; i < list.RowCount(); ++i)
            rows << list.RowText(i);
        return rows;
    }

    /// Opens Edit... on the first row through the list's command and, in the
    /// edit screen, replaces the title field's text by typing `title`, then
    /// presses Return; `after` runs in the edit screen once Return is handled.
    void EditFirstRow(const QString& title, const std::function<void(CEditChannelDlg&)>& after)
    {
        // Called first for the list, whose command opens the edit screen, and then again, nested,
        // for that screen. Dispatch returns only when the edit screen has closed, so the rows read
        // after it show the outcome.
        ScopedStartHook hook([&](ScreenFrame& s) {
            if (auto* edit = dynamic_cast<CEditChannelDlg*>(&s)) {
                initialTitle = edit->TitleEdit()->text();
                initialUrl = edit->UrlEdit()->text();
                EXPECT_TRUE(edit->TitleEdit()->hasFocus());
                // Select all, so that the typed title replaces the old one instead of being added
                // to it.
                QTest::keyClick(edit->TitleEdit(), Qt::Key_A, Qt::ControlModifier);
                QTest::keyClicks(edit->TitleEdit(), title);
                QTest::keyClick(edit->TitleEdit(), Qt::Key_Return);
                QCoreApplication::processEvents();
                // Runs while the edit screen still exists. If Return did not close it, the
                // callback has to, or the list's command would not return.
                after(*edit);
                return;
            }
            // Whatever is not the edit screen is taken to be the list, so a test that opens a
            // third kind of screen must extend the check above.
            auto& list = static_cast<CChannelListDlg&>(s);
            list.List()->SelectRow(0);
            s.Dispatch(platform::WM_COMMAND, ID_EDIT_CHANNEL, 0);
            rows = Rows(*list.List());
            s.EndScreen(ID_CANCEL_KEY);
        });
        CChannelListDlg screen(session, current, screens);
        screen.Run(&device);
    }

    TempDevice temp;
    TestSession session {temp};
    ChannelSelection current {session.Subscriptions()};
    // A reference into the session, so it has to stay declared after it.
    SubscriptionStore& model = session.Subscriptions();
    ProgramScreens screens {session};
    ShownDevice device;
    QString initialTitle;
    QString initialUrl;
    QStringList rows;
};

} // namespace

TEST_F(EditChannelTest, ReturnRenamesTheChannelAndItsFilesAndTheListTakesTheNewOrder)
{
    ScopedMessageBoxes boxes;
    bool ended = false;
    // Return must have ended the screen with ID_DONE by the time the callback runs, so nothing is
    // left to close.
    EditFirstRow(QStringLiteral("Zulu"), [&](CEditChannelDlg& edit) { ended = edit.Result() == ID_DONE; });
    EXPECT_TRUE(ended);
    EXPECT_TRUE(boxes.boxes.isEmpty());
    EXPECT_EQ(initialTitle, QStringLiteral("Alpha"));
    EXPECT_EQ(initialUrl, QStringLiteral("http://127.0.0.1/Alpha"));
    // The renamed channel moves from the first row to the second: Zulu sorts after Bravo.
    EXPECT_EQ(rows, (QStringList {"Bravo", "Zulu"}));
    const QString xml = session.Settings().GetXmlPath();
    // The cached feed is named after the title, so it has to move with it and leave no file under
    // the old name.
    EXPECT_TRUE(platform::FileSystem::IsFile(xml + QStringLiteral("\\Zulu.xml")));
    EXPECT_FALSE(platform::FileSystem::Exists(xml + QStringLiteral("\\Alpha.xml")));
    EXPECT_TRUE(
        platform::FileSystem::IsFile(session.Settings().GetMyDevicePath(QStringLiteral("Zulu\\One.mp3"))));
    // A second store reads the tree from disk, which shows that the rename was saved and not only
    // made in memory.
    SubscriptionStore reread {session.Settings()};
    reread.LoadTree(QString());
    ASSERT_EQ(reread.Channels().size(), 2u);
    EXPECT_EQ(reread.Channels()[1]->entry->title, QStringLiteral("Zulu"));
    // Only the title changes; the address stays the one Alpha was subscribed with.
    EXPECT_EQ(reread.Channels()[1]->entry->xmlUrl, QStringLiteral("http://127.0.0.1/Alpha"));
}

// Bravo belongs to the other channel, so the rename is refused with a box that names the owner's
// address, and neither the rows nor the files change.
TEST_F(EditChannelTest, ATakenTitleIsShownWithItsChannelAndTheScreenStays)
{
    ScopedMessageBoxes boxes;
    bool stayed = false;
    EditFirstRow(QStringLiteral("Bravo"), [&](CEditChannelDlg& edit) {
        stayed = edit.Result() != ID_DONE;
        // The refused screen is still open, and the list waits for it; this closes it.
        edit.Dispatch(platform::WM_COMMAND, ID_CANCEL_KEY, 0);
    });
    EXPECT_TRUE(stayed);
    ASSERT_EQ(boxes.boxes.size(), 1);
    EXPECT_EQ(boxes.boxes[0].text,
        QStringLiteral("The title \"Bravo\" is taken by the channel at http://127.0.0.1/Bravo."));
    EXPECT_EQ(rows, (QStringList {"Alpha", "Bravo"}));
    EXPECT_TRUE(
        platform::FileSystem::IsFile(session.Settings().GetMyDevicePath(QStringLiteral("Alpha\\One.mp3"))));
}
