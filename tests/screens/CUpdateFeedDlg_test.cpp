// SPDX-License-Identifier: MIT
#include "helpers/WaitUntil.h"
#include "screens/update/CUpdateFeedDlg.h"

#include "helpers/LoopbackServer.h"
#include "helpers/TempDevice.h"
#include "helpers/TestSession.h"
#include "net/CConnectionManager.h"
#include "platform/FileSystem.h"
#include "platform/Strings.h"
#include "settings/CSettings.h"
#include "subscriptions/Channel.h"
#include "subscriptions/ChannelFileName.h"
#include "subscriptions/SubscriptionStore.h"
#include "ui/ScreenProbe.h"
#include "ui/SoftKeyBar.h"
#include "ui/TextLabel.h"
#include "util/TextUtil.h"

#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QProgressBar>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

using namespace ui;

namespace {

// Builds a small feed whose items are titled "Episode 0", "Episode 1" and so on. The title goes in
// unescaped, so it must not contain markup characters.
std::string Rss(const char* title, int items = 1)
{
    std::string body
        = std::string("<?xml version=\"1.0\"?><rss version=\"2.0\"><channel><title>") + title + "</title>";
    for (int i = 0; i < items; ++i)
        body += "<item><title>Episode " + std::to_string(i) + "</title></item>";
    return body + "</channel></rss>";
}

// Builds the expected closing line from the string table. The id tells how the run ended: 21072
// for stopped, 21071 for disconnected.
QString Closing(int id, int updated, int total)
{
    return FormatText(platform::Strings::Get(id), {QString::number(updated), QString::number(total)});
}

// Runs the update screen against a local server with one good, one missing and one stalling
// address. Run returns only when the screen has ended, so most tests set a start hook first; it
// drives the open screen, copies its state into locals and ends it. The checks on those locals
// follow after Run.
class UpdateScreenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(session.Settings().Load());
        // Tests begin online so that the screen's first check of the connection succeeds; the test
        // of a failed probe overrides this.
        session.Connections().OnReachabilityChanged(Reachability::Online);
        server.Http().Get("/ok", [](const httplib::Request&, httplib::Response& r) {
            // The 300 items are counted again later, when the feed is read from the cache.
            r.set_content(Rss("Fine", 300), "application/rss+xml");
        });
        server.Http().Get("/missing", [](const httplib::Request&, httplib::Response& r) { r.status = 404; });
        server.Http().Get("/stall", [this](const httplib::Request&, httplib::Response& r) {
            // Counted before the wait, so a test that sees a value above 0 knows that this fetch
            // is under way and has no answer yet.
            ++stalled;
            server.Stall(15000);
            r.set_content(Rss("Late"), "application/rss+xml");
        });
        ASSERT_TRUE(server.Start());
    }
    void TearDown() override { session.Connections().OnReachabilityChanged(Reachability::Online); }

    Channel* AddChannel(const QString& title, const QString& path)
    {
        auto entry = std::make_unique<ChannelEntry>();
        entry->title = title;
        entry->text = title;
        entry->xmlUrl = server.Url(path);
        entry->kind = EntryKindChannel;
        records.push_back(Channel::ForNewEntry(std::move(entry), session.Settings().GetXmlPath()));
        // records owns the channel and list only lends it to the screen. The pointer stays good
        // when records grows, because only the unique_ptr moves.
        list.push_back(records.back().get());
        return records.back().get();
    }

    // Key 0 is Done and key 1 is Cancel. With no menu bar shown, a key counts as disabled.
    bool Key(int index) const
    {
        return device.VisibleMenuBar() && device.VisibleMenuBar()->IsKeyEnabled(index);
    }

    /// Presses Done and makes sure the screen ends even when Done did not work.
    void PressDone(ScreenFrame& s)
    {
        device.PressSoftKey(0);
        WaitUntil([&] { return s.Result() == ID_DONE; }, 2000);
        // -2 is neither ID_DONE nor the -1 of an open screen, so a dead Done key fails the check
        // on Run's result instead of hanging the test.
        if (s.Result() != ID_DONE)
            s.EndScreen(-2);
    }

    // Declared before the session, which is built on it and must be destroyed first.
    TempDevice temp;
    TestSession session {temp};
    LoopbackServer server;
    // Atomic because the server raises it on its own thread while the test thread polls it.
    std::atomic<int> stalled {0};
    std::vector<std::unique_ptr<Channel>> records;
    std::vector<Channel*> list;
    ShownDevice device;
};

} // namespace

TEST_F(UpdateScreenTest, AFailedProbeClosesWithCancelAfterTheMessage)
{
    AddChannel(QStringLiteral("Fine"), QStringLiteral("/ok"));
    session.Connections().OnReachabilityChanged(Reachability::Disconnected);
    ScopedMessageBoxes boxes;
    CUpdateFeedDlg screen(session);
    screen.SetChannels(list);
    // Needs no hook: the failed probe ends the screen by itself.
    EXPECT_EQ(screen.Run(&device), ID_CANCEL_KEY);
    ASSERT_EQ(boxes.boxes.size(), 1);
    EXPECT_EQ(boxes.boxes[0].text, platform::Strings::Get(21141));
    EXPECT_EQ(boxes.boxes[0].caption, QStringLiteral("Podcasts"));
    EXPECT_TRUE(boxes.boxes[0].style & MB_ICONERROR);
    EXPECT_EQ(screen.StatusLabel()->Text(), QStringLiteral("Connection failed."));
    // No request reached the server, so the screen gave up before fetching anything.
    EXPECT_EQ(server.Hits(), 0);
    EXPECT_FALSE(records[0]->feed);
}

TEST_F(UpdateScreenTest, RunsToTheEndThenOffersOnlyDone)
{
    Channel* fine = AddChannel(QStringLiteral("Fine"), QStringLiteral("/ok"));
    AddChannel(QStringLiteral("Missing"), QStringLiteral("/missing"));
    ScopedMessageBoxes boxes;
    CUpdateFeedDlg screen(session);
    screen.SetChannels(list);
    QString title;
    // The flags start at the opposite of what is expected, so a hook that never ran would fail the
    // test.
    bool doneWhileRunning = true;
    bool cancelWhileRunning = false;
    QList<int> positions;
    QString closing;
    bool doneAfter = false;
    bool cancelAfter = true;
    int barAfter = 0;
    ScopedStartHook hook([&](ScreenFrame& s) {
        title = device.ShownTitle();
        doneWhileRunning = Key(0);
        cancelWhileRunning = Key(1);
        // The condition is evaluated again and again while waiting, which makes it the place to
        // note each new value of the bar. Repeated values are skipped.
        WaitUntil([&] {
            if (positions.isEmpty() || positions.last() != screen.ProgressBar()->value())
                positions << screen.ProgressBar()->value();
            return screen.Update().IsFinished();
        });
        closing = screen.StatusLabel()->Text();
        doneAfter = Key(0);
        cancelAfter = Key(1);
        barAfter = screen.ProgressBar()->value();
        // The action key once the run is over must not take Done away, and
        // Escape then is Done.
        s.Dispatch(platform::WM_COMMAND, IDOK, 0);
        QTest::keyClick(&s, Qt::Key_Escape);
        // PressDone would send the Done key, and here Escape has to end the screen, so its
        // fallback is repeated.
        WaitUntil([&] { return s.Result() == ID_DONE; }, 2000);
        if (s.Result() != ID_DONE)
            s.EndScreen(-2);
    });
    EXPECT_EQ(screen.Run(&device), ID_DONE);
    EXPECT_EQ(title, QStringLiteral("Update Channels"));
    EXPECT_FALSE(doneWhileRunning);
    EXPECT_TRUE(cancelWhileRunning);
    // One channel of two updated, and not every channel was asked for: "stopped".
    EXPECT_EQ(
        closing, Closing(21072, 1, 2) + QStringLiteral("\r\nMissing: The server answered 404 Not Found"));
    EXPECT_TRUE(doneAfter);
    EXPECT_FALSE(cancelAfter);
    EXPECT_EQ(barAfter, 100);
    // The bar only ever moves forward.
    for (int i = 1; i < positions.size(); ++i)
        EXPECT_GE(positions[i], positions[i - 1]);
    // The channel that answered 404 is named in the closing text only, without a message box.
    EXPECT_TRUE(boxes.boxes.isEmpty());
    // No screen shows the channel, so its feed is read from the cache.
    EXPECT_FALSE(fine->feed);
    ASSERT_TRUE(SubscriptionStore::LoadFeed(fine));
    EXPECT_EQ(fine->feed->items.size(), 300u);
}

TEST_F(UpdateScreenTest, TheClosingScreenShowsEveryFailedChannelAndScrollsToTheLast)
{
    // The run's own line names 3 failures and counts the rest, 14 - 3 = 11, which is the number
    // looked for below.
    constexpr int kBroken = 14;
    for (int i = 1; i <= kBroken; ++i)
        AddChannel(QStringLiteral("Broken %1").arg(i), QStringLiteral("/missing"));
    CUpdateFeedDlg screen(session);
    screen.SetChannels(list);
    QString closing;
    int bottomBefore = 0;
    int bottomAfter = 0;
    int height = 0;
    int scrolled = 0;
    ScopedStartHook hook([&](ScreenFrame& s) {
        ASSERT_TRUE(WaitUntil([&] { return screen.Update().IsFinished(); }));
        // Lets the label take its final size before its position is measured.
        QCoreApplication::processEvents();
        closing = screen.StatusLabel()->Text();
        height = s.height();
        bottomBefore = screen.StatusLabel()->geometry().bottom();
        // Pressed often enough to reach the end of a text with 14 failures.
        for (int i = 0; i < 40; ++i)
            QTest::keyClick(&s, Qt::Key_Down);
        scrolled = s.ScrollPos();
        bottomAfter = screen.StatusLabel()->geometry().bottom();
        PressDone(s);
    });
    EXPECT_EQ(screen.Run(&device), ID_DONE);
    // The run's own line names three and counts the rest; the screen names all.
    EXPECT_TRUE(screen.Update().FailureLine().contains(QStringLiteral("11")));
    // The colon after the number matters: "Broken 1:" does not match the lines of "Broken 10" to
    // "Broken 14".
    for (int i = 1; i <= kBroken; ++i)
        EXPECT_TRUE(
            closing.contains(QStringLiteral("\r\nBroken %1: The server answered 404 Not Found").arg(i)))
            << i;
    // The text must run past the lower edge at first, or the scrolling would prove nothing.
    EXPECT_GT(bottomBefore, height);
    EXPECT_GT(scrolled, 0);
    EXPECT_LE(bottomAfter, height);
}

TEST_F(UpdateScreenTest, CancelWaitsForTheChannelBeingFetched)
{
    AddChannel(QStringLiteral("Fine"), QStringLiteral("/ok"));
    AddChannel(QStringLiteral("Late"), QStringLiteral("/stall"));
    AddChannel(QStringLiteral("Never"), QStringLiteral("/ok"));
    CUpdateFeedDlg screen(session);
    screen.SetChannels(list);
    screen.SetAllChannels(true);
    bool keysWhileStopping = true;
    bool waitCursorWhileStopping = false;
    QString closing;
    bool doneAfter = false;
    ScopedStartHook hook([&](ScreenFrame& s) {
        // By now the first channel is finished and the second is waiting for its answer, so Cancel
        // falls in the middle of a fetch.
        ASSERT_TRUE(WaitUntil([&] { return stalled > 0; }));
        EXPECT_TRUE(Key(1));
        // Escape neither closes nor stops a run under way.
        QTest::keyClick(&s, Qt::Key_Escape);
        QCoreApplication::processEvents();
        EXPECT_EQ(s.Result(), -1);
        EXPECT_TRUE(Key(1));
        // Sent as the Cancel key posts it, so that the end of the aborted
        // fetch cannot slip in before the checks.
        s.Dispatch(platform::WM_COMMAND, ID_CANCEL_KEY, 0);
        // Read straight after the command: both keys must be off until the aborted fetch has
        // ended.
        keysWhileStopping = Key(0) || Key(1);
        waitCursorWhileStopping = QGuiApplication::overrideCursor() != nullptr;
        WaitUntil([&] { return screen.Update().IsFinished(); });
        closing = screen.StatusLabel()->Text();
        doneAfter = Key(0);
        PressDone(s);
    });
    EXPECT_EQ(screen.Run(&device), ID_DONE);
    EXPECT_FALSE(keysWhileStopping);
    EXPECT_TRUE(waitCursorWhileStopping);
    // The wait cursor has to be taken off again, since an override cursor applies to the whole
    // application.
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(closing, Closing(21072, 1, 3)); // stopped, although all channels were asked for
    EXPECT_TRUE(doneAfter);
    // The third channel comes after the cancelled one and must not have been fetched.
    EXPECT_FALSE(records[2]->feed);
    // The aborted fetch must leave no temporary cache file behind.
    EXPECT_FALSE(platform::FileSystem::Exists(TempFeedCachePath(session.Settings().GetXmlPath())));
}

TEST_F(UpdateScreenTest, NetworkLostDuringAFetchStopsWithTheDisconnectedMessage)
{
    AddChannel(QStringLiteral("Fine"), QStringLiteral("/ok"));
    AddChannel(QStringLiteral("Late"), QStringLiteral("/stall"));
    AddChannel(QStringLiteral("Never"), QStringLiteral("/ok"));
    ScopedMessageBoxes boxes;
    CUpdateFeedDlg screen(session);
    screen.SetChannels(list);
    QString closing;
    int boxesAtEnd = -1;
    ScopedStartHook hook([&](ScreenFrame& s) {
        // Before any transfer runs the loss is not this screen's business.
        platform::Messages::Send(s.Handle(), platform::WM_NETWORK_LOST, 0, 0);
        EXPECT_FALSE(screen.Update().IsDisconnected());
        // The same message is sent again once a fetch is under way, and this time it must stop the
        // run.
        ASSERT_TRUE(WaitUntil([&] { return stalled > 0; }));
        platform::Messages::Send(s.Handle(), platform::WM_NETWORK_LOST, 0, 0);
        EXPECT_FALSE(Key(0) || Key(1));
        WaitUntil([&] { return screen.Update().IsFinished(); });
        closing = screen.StatusLabel()->Text();
        // Counted while the screen is still open, so the message came before Done. The later check
        // of the size shows that none was added.
        boxesAtEnd = int(boxes.boxes.size());
        PressDone(s);
    });
    EXPECT_EQ(screen.Run(&device), ID_DONE);
    // The first channel was finished before the loss, hence 1 of 3, and the id is that of a lost
    // connection, not of a stop.
    EXPECT_EQ(closing, Closing(21071, 1, 3));
    EXPECT_EQ(boxesAtEnd, 1);
    ASSERT_EQ(boxes.boxes.size(), 1);
    EXPECT_EQ(boxes.boxes[0].text, QStringLiteral("The device is disconnected from the network."));
    EXPECT_TRUE(boxes.boxes[0].style & MB_ICONERROR);
    EXPECT_TRUE(boxes.boxes[0].style & MB_TOPMOST);
}
