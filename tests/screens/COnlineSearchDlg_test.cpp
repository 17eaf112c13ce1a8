// SPDX-License-Identifier: MIT
#include "screens/search/COnlineSearchDlg.h"

#include "QueryMenuClose.h"
#include "TestScreens.h"
#include "helpers/SearchServer.h"
#include "helpers/TempDevice.h"
#include "helpers/TestSession.h"
#include "helpers/WaitUntil.h"
#include "net/CConnectionManager.h"
#include "platform/FileSystem.h"
#include "platform/Strings.h"
#include "screens/frame/ProgramScreens.h"
#include "screens/shared/ChannelSelection.h"
#include "screens/shared/PropertiesScreen.h"
#include "screens/subscriptions/CChannelListDlg.h"
#include "settings/CSettings.h"
#include "subscriptions/SubscriptionStore.h"
#include "ui/ListViewControl.h"
#include "ui/RealPopup.h"
#include "ui/ScreenProbe.h"
#include "ui/SoftKeyBar.h"
#include "ui/TextEntryField.h"

#include <QDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace ui;
using platform::Strings;

namespace {

// Gives a test a loaded session that is marked online, a local server standing for four search
// directories, and a device to show screens on. A test sets a start hook and calls Run on a
// screen; the hook then drives the screen from inside that call with Command, SearchFor and
// AddRow. What it sees is kept in locals, which are checked once Run has returned.
class OnlineSearchScreenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A failed assertion here ends SetUp and makes gtest skip the test body, so no test runs
        // on settings that did not load or against a server that did not start.
        ASSERT_TRUE(session.Settings().Load());
        session.Subscriptions().LoadTree(QString());
        session.Connections().OnReachabilityChanged(Reachability::Online);
        ASSERT_TRUE(server.Start());
        server.Configure(session.Registry(), QStringLiteral("rss,itunes,gpodder,fyyd"));
        server.AnswerAllFour();
    }
    void TearDown() override
    {
        // The hook is set through a static call and belongs to no single screen. Clearing it keeps
        // a lambda that refers to one test's locals from being called in the next.
        ScreenFrame::SetStartHookForTest(nullptr);
    }
    bool Key(int index) const
    {
        // A missing menu bar counts as a disabled key. A false result therefore does not prove
        // that a bar is up, which is why the lost network test checks an enabled key beside the
        // disabled one.
        return device.VisibleMenuBar() && device.VisibleMenuBar()->IsKeyEnabled(index);
    }

    static void Command(COnlineSearchDlg& s, int id)
    {
        // Dispatch runs the handler before it returns. The event pass after it delivers what the
        // handler queued, so that callers can read the screen at once.
        s.Dispatch(platform::WM_COMMAND, platform::WPARAM(id), 0);
        QCoreApplication::processEvents();
    }
    // Runs one whole search: text, command, wait, then an event pass so that queued work is done
    // before rows are read. The result of the wait is dropped, so a search that does not finish
    // shows only in the caller's own checks.
    static void SearchFor(COnlineSearchDlg& s, const QString& words)
    {
        s.Edit()->setText(words);
        Command(s, ui::ID_SEARCH);
        WaitUntil([&] { return !s.Search().IsBusy(); });
        QCoreApplication::processEvents();
    }
    static void AddRow(COnlineSearchDlg& s, int row)
    {
        // ID_ADD carries no row, so the selection has to be made first. Rows count from 0.
        s.List()->SelectRow(row);
        Command(s, ui::ID_ADD);
        WaitUntil([&] { return !s.Search().IsBusy(); });
        QCoreApplication::processEvents();
    }

    // Order matters, since members are built from top to bottom: session takes temp, and current
    // takes the subscriptions of session. Destruction runs the other way, so neither outlives what
    // it was given.
    TempDevice temp;
    TestSession session {temp};
    ChannelSelection current {session.Subscriptions()};
    SearchServer server;
    ShownDevice device;
};

class OnlineSearchMenuClose : public OnlineSearchScreenTest,
                              public testing::WithParamInterface<FieldListMenuClose> { };

} // namespace

// Closing the menu gives the focus back to the field or the list, whose
// handler puts up a new bar while the old bar's menu is still returning.
TEST_P(OnlineSearchMenuClose, TheScreenSurvivesEveryCloseOfItsMenuAndKeepsTheAddedChannel)
{
    const FieldListMenuClose c = GetParam();
    TestScreens screens([](int command) -> std::unique_ptr<ScreenFrame> {
        // The screen's own command is ID_RESULT_PROPERTIES, but the factory is asked for
        // ID_CHANNEL_PROPERTIES. Other commands get no screen.
        if (command == ui::ID_CHANNEL_PROPERTIES)
            return std::make_unique<PropertiesScreen>();
        return nullptr;
    });
    COnlineSearchDlg screen(session, screens);
    ScopedMessageBoxes boxes(IDYES); // keep the added channel on Cancel
    QueryMenuClose menu;
    QString cache;
    int propertiesShown = 0;
    // The hook also runs for the properties screen that a menu choice opens. Ending that one at
    // once lets control come back to the search screen and the rest of the menu case.
    ScopedStartHook hook([&](ScreenFrame& s) {
        if (&s != &screen) {
            ++propertiesShown;
            s.EndScreen(IDOK);
            return;
        }
        SearchFor(screen, QStringLiteral("show"));
        AddRow(screen, 1);
        ASSERT_EQ(screen.NewChannels().size(), 1u);
        // Copy the path before the menu runs, as some closes end the screen.
        cache = screen.NewChannels().front()->CachePath();
        menu.Run(device, screen, c);
    });
    EXPECT_EQ(screen.Run(&device), c.endsWith);
    menu.Expect(c);
    // Choosing the properties entry must open one such screen; the other closes must open none.
    EXPECT_EQ(propertiesShown, c.command == ui::ID_RESULT_PROPERTIES ? 1 : 0);
    // What the visit added is still there for the channel list.
    EXPECT_EQ(screen.NewChannels().size(), 1u);
    EXPECT_TRUE(platform::FileSystem::Exists(cache));
}

INSTANTIATE_TEST_SUITE_P(Closes, OnlineSearchMenuClose,
    testing::ValuesIn(FieldListMenuCloses(ui::ID_RESULT_PROPERTIES)),
    FieldListMenuCloseName<testing::TestParamInfo<FieldListMenuClose>>);

TEST_F(OnlineSearchScreenTest, AChannelAddedBeforeTheMenuWasDismissedIsSubscribedOnDone)
{
    ProgramScreens screens {session};
    CChannelListDlg list(session, current, screens);
    ScopedMessageBoxes boxes;
    QString cache;
    RealPopup dismissed;
    RealPopup done;
    ScopedStartHook hook([&](ScreenFrame& s) {
        // The channel list starts first. The command is posted, not dispatched, so the list can
        // finish starting before the search screen opens over it.
        if (qobject_cast<CChannelListDlg*>(&s)) {
            platform::Messages::Post(s.Handle(), platform::WM_COMMAND, ui::ID_ONLINE_SEARCH, 0);
            return;
        }
        auto* search = qobject_cast<COnlineSearchDlg*>(&s);
        if (!search) {
            s.EndScreen(IDOK);
            return;
        }
        SearchFor(*search, QStringLiteral("show"));
        AddRow(*search, 0);
        ASSERT_EQ(search->NewChannels().size(), 1u);
        cache = search->NewChannels().front()->CachePath();
        // Move the focus to the field and let its handlers run before the first key press, so that
        // the popup opens from a settled menu bar.
        search->Edit()->setFocus(Qt::OtherFocusReason);
        QCoreApplication::processEvents();
        // Key 1 opens the menu twice. Escape must leave both the added channel and the menu
        // usable, since the second popup has to offer ID_DONE.
        dismissed = PressAndClosePopup(device, 1, PopupClose::Escape);
        QCoreApplication::processEvents();
        done = PressAndClosePopup(device, 1, PopupClose::Choose, ID_DONE);
        QCoreApplication::processEvents();
        // The list takes the channels only after the search screen has returned to it, so it
        // cannot be ended from here directly. With the list as context, the timer is dropped if
        // the list is destroyed first.
        QTimer::singleShot(300, &list, [&] { list.EndScreen(IDCANCEL); });
    });
    list.Run(&device);
    EXPECT_TRUE(dismissed.opened);
    EXPECT_TRUE(done.found);
    // Asserted, not expected, because the next line reads element 0.
    ASSERT_EQ(session.Subscriptions().Channels().size(), 1u);
    EXPECT_EQ(session.Subscriptions().Channels()[0]->CachePath(), cache);
    EXPECT_TRUE(platform::FileSystem::Exists(cache));
}

TEST_F(OnlineSearchScreenTest, SearchShowsMergedRowsAndTwoAddsReachTheChannelList)
{
    // Subscribe one of the channels that the search will find, so that one result row is already
    // taken when the screen opens.
    auto entry = std::make_unique<ChannelEntry>();
    entry->title = QStringLiteral("Echo Radio");
    entry->xmlUrl = server.Url(QStringLiteral("/feeds/e"));
    entry->kind = EntryKindChannel;
    // The entry is moved into the channel, so it is empty from here on.
    std::unique_ptr<Channel> record = Channel::ForNewEntry(std::move(entry), session.Settings().GetXmlPath());
    ASSERT_TRUE(session.Subscriptions().AddChannel(record));

    ProgramScreens screens {session};
    CChannelListDlg list(session, current, screens);
    ScopedMessageBoxes boxes;
    QStringList rows;
    QList<int> pictures;
    QList<bool> left;
    QString shown;
    ScopedStartHook hook([&](ScreenFrame& s) {
        if (qobject_cast<CChannelListDlg*>(&s)) {
            platform::Messages::Post(s.Handle(), platform::WM_COMMAND, ui::ID_ONLINE_SEARCH, 0);
            return;
        }
        auto* search = qobject_cast<COnlineSearchDlg*>(&s);
        if (!search) {
            s.EndScreen(IDOK);
            return;
        }
        shown = device.ShownTitle();
        search->Edit()->setText(QStringLiteral("s"));
        left << Key(0); // one character
        SearchFor(*search, QStringLiteral("show"));
        // Rows and pictures are read before the adds, so picture 1 can only come from the channel
        // subscribed beforehand.
        for (int i = 0; i < search->List()->RowCount(); ++i) {
            rows << search->List()->RowText(i);
            pictures << search->List()->RowImage(i);
        }
        EXPECT_TRUE(search->ListMode());
        // Row 3 is Echo Radio. The add key must be off for it, which puts the second false into
        // left; the first came from the text of one character.
        search->List()->SelectRow(3); // the subscribed one
        left << Key(0);
        AddRow(*search, 0);
        AddRow(*search, 1);
        // An added row gets the same picture as a subscribed one, although the channel is not in
        // the store yet.
        EXPECT_EQ(search->List()->RowImage(0), 1);
        QDir().mkpath(QDir::currentPath() + QStringLiteral("/screenshots"));
        // Twice the device's size at a pixel ratio of 2, so the drawing fills the pixmap at double
        // sharpness. The result of save is not checked, so a failed write does not fail the test.
        QPixmap pixmap(device.size() * 2);
        pixmap.setDevicePixelRatio(2);
        device.render(&pixmap);
        pixmap.save(QDir::currentPath() + QStringLiteral("/screenshots/online-search.png"));
        Command(*search, ID_DONE);
        // The channel list ends once it has taken the channels.
        QTimer::singleShot(300, &list, [&] { list.EndScreen(IDCANCEL); });
    });
    list.Run(&device);
    EXPECT_EQ(shown, QStringLiteral("Online Search"));
    EXPECT_EQ(left, QList<bool>({false, false}));
    EXPECT_EQ(rows,
        QStringList({QStringLiteral("Foxtrot Feed"), QStringLiteral("Alpha Show"),
            QStringLiteral("Bravo Hour (again)"), QStringLiteral("Echo Radio"), QStringLiteral("Golf Weekly"),
            QStringLiteral("Delta Cast"), QStringLiteral("Charlie Talk")}));
    EXPECT_EQ(pictures, QList<int>({0, 0, 0, 1, 0, 0, 0}));
    QStringList texts;
    for (const auto& box : boxes.boxes)
        texts << box.text;
    EXPECT_TRUE(texts.contains(QStringLiteral("\"Foxtrot Feed\" added.")));
    EXPECT_TRUE(texts.contains(QStringLiteral("\"2\" channel(s) added."))) << texts.join(u'|').toStdString();
    // One channel subscribed beforehand and two added.
    EXPECT_EQ(session.Subscriptions().Channels().size(), 3u);
}

TEST_F(OnlineSearchScreenTest, CancelAsksAndNoDropsTheCachedFeeds)
{
    // The second round can add row 1 again because the first one subscribed nothing; both use a
    // new screen.
    for (int answer : {IDNO, IDYES}) {
        TestScreens screens;
        COnlineSearchDlg screen(session, screens);
        ScopedMessageBoxes boxes(answer);
        QString cache;
        ScopedStartHook hook([&](ScreenFrame&) {
            SearchFor(screen, QStringLiteral("show"));
            AddRow(screen, 1);
            ASSERT_EQ(screen.NewChannels().size(), 1u);
            cache = screen.NewChannels().front()->CachePath();
            Command(screen, ID_CANCEL_KEY);
        });
        EXPECT_EQ(screen.Run(&device), ID_CANCEL_KEY);
        ASSERT_FALSE(boxes.boxes.isEmpty());
        // Adding shows a box of its own, so the question about leaving is the last one, not the
        // first.
        EXPECT_EQ(boxes.boxes.last().text,
            QStringLiteral("\"1\" feed(s) exist for adding.\r\nClick Yes to add channels"));
        EXPECT_EQ(screen.NewChannels().size(), answer == IDYES ? 1u : 0u);
        // Yes keeps the channel and its file for the caller to take; No must remove both.
        EXPECT_EQ(platform::FileSystem::Exists(cache), answer == IDYES);
    }
}

TEST_F(OnlineSearchScreenTest, MessagesForFailuresAndTheLostNetwork)
{
    TestScreens screens;
    COnlineSearchDlg screen(session, screens);
    ScopedMessageBoxes boxes;
    int endedWith = 0;
    ScopedStartHook hook([&](ScreenFrame&) {
        // Four failing directories give one message, 129. Four good answers without a match give a
        // different one, 21140.
        for (auto id :
            {SearchDirectory::Rss, SearchDirectory::Itunes, SearchDirectory::Gpodder, SearchDirectory::Fyyd})
            server.Set(id, {"", 503});
        SearchFor(screen, QStringLiteral("show")); // 129
        server.AnswerAllFour();
        for (auto id : {SearchDirectory::Rss, SearchDirectory::Itunes, SearchDirectory::Gpodder})
            server.Set(id, {"itunes_empty.json"});
        server.Set(SearchDirectory::Fyyd, {"fyyd_empty.json"});
        SearchFor(screen, QStringLiteral("show")); // 21140
        EXPECT_TRUE(screen.Edit()->hasFocus());
        server.Set(SearchDirectory::Itunes, {"itunes_three.json", 200, 10000});
        screen.Edit()->setText(QStringLiteral("show"));
        // Sent with Command because SearchFor would wait for the end, and the keys have to be read
        // while the search is still running.
        Command(screen, ui::ID_SEARCH);
        EXPECT_TRUE(Key(1));
        EXPECT_FALSE(Key(0));
        // Losing the network must end the running search, so the wait below finishes and message
        // 21119 is shown.
        screen.Dispatch(platform::WM_NETWORK_LOST, 0, 0);
        WaitUntil([&] { return !screen.Search().IsBusy(); });
        QCoreApplication::processEvents();
        // Backspace in a list with rows leaves at once.
        server.AnswerAllFour();
        SearchFor(screen, QStringLiteral("show"));
        screen.List()->setFocus();
        QTest::keyClick(screen.List(), Qt::Key_Backspace);
        // Read inside the hook, straight after the key, to show that the key itself ended the
        // screen.
        endedWith = screen.Result();
    });
    screen.Run(&device);
    EXPECT_EQ(endedWith, ID_CANCEL_KEY);
    QStringList texts;
    for (const auto& box : boxes.boxes)
        texts << box.text;
    // The whole list is compared, so the last search and Backspace must show no box. Nothing was
    // added, so there is nothing to ask about.
    EXPECT_EQ(texts, QStringList({Strings::Get(129), Strings::Get(21140), Strings::Get(21119)}));
}
