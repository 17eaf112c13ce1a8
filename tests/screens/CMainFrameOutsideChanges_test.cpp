// SPDX-License-Identifier: MIT
// What podcasts-cli changes while the window runs: a real podcasts-cli
// process on the same device, the real frame, view and screens offscreen, a
// feed served on loopback.
#include "AppFixture.h"
#include "helpers/CliProcess.h"
#include "helpers/LoopbackServer.h"
#include "helpers/ScopedEnv.h"
#include "helpers/WaitUntil.h"

#include "net/CConnectionManager.h"
#include "platform/FileSystem.h"
#include "screens/episodes/CEpisodeListDlg.h"
#include "screens/settings/COptionsDlg.h"
#include "screens/subscriptions/CChannelListDlg.h"
#include "screens/update/CUpdateFeedDlg.h"
#include "settings/CSettings.h"
#include "ui/HeaderLabel.h"
#include "ui/ListViewControl.h"
#include "ui/MessageBox.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QMutex>
#include <QTimer>
#include <QWaitCondition>

#include <atomic>

using namespace ui;

namespace {

// Makes a feed with one item, titled "One", and the given channel title, so a request for
// /feeds/Alpha yields a channel called Alpha. The title goes in unescaped and must be plain XML
// text.
QByteArray Rss(const char* title)
{
    return QByteArray("<rss version=\"2.0\"><channel><title>") + title
        + "</title><item><title>One</title><enclosure url=\"http://127.0.0.1/one.mp3\" "
          "type=\"audio/mpeg\" length=\"10\"/></item></channel></rss>";
}

// Puts an empty subscription store on the test device, serves the feeds, and lets a child process
// work on the same device while a frame is open. The feed handler and the test run side by side:
// held and release belong to the mutex, while hold is atomic because the handler reads it before
// taking the lock.
class OutsideChanges : public AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        // No seed channels: the subscription file is there, and empty.
        ASSERT_TRUE(session.Settings().Load());
        // Kept for the tests, since one of them needs the path before its frame exists.
        subscriptions = session.Settings().GetSubscriptionFilePath();
        session.Settings().Save();
        device.WriteFile(subscriptions, "<?xml version=\"1.0\"?><opml version=\"1.0\"><head/><body/></opml>");
        // The last part of the path is captured and becomes the channel title, so a test can make
        // up a feed just by asking for its name.
        server.Http().Get("/feeds/(.*)", [this](const httplib::Request& request, httplib::Response& r) {
            // Both conditions matter: the update test first subscribes to this same feed with hold
            // still false. Were that request held, the CLI call would wait on a release that comes
            // only later in the test.
            if (request.matches[1] == "slow" && hold) {
                // Held until the test lets it go, so that an update is
                // running while the store changes.
                QMutexLocker lock(&mutex);
                // Counted before the wait, under the mutex, so a test that reads held > 0 knows a
                // request is stuck here. The loop checks release again after each wake-up, and
                // once release is true later requests pass straight through.
                ++held;
                while (!release)
                    released.wait(&mutex);
            }
            r.set_content(Rss(request.matches[1].str().c_str()).toStdString(), "application/rss+xml");
        });
        ASSERT_TRUE(server.Start());
    }
    void TearDown() override
    {
        // A test that stopped at a failed assertion may have left a request waiting. It has to be
        // let go before the server member is destroyed, which happens after TearDown.
        Release();
        MessageBox::SetHookForTest(nullptr);
        AppTest::TearDown();
    }

    // Returns null when Create fails, so callers assert the pointer before using it. Online is
    // reported by hand once the frame exists, and the events are run so that the window has been
    // shown before a test acts on it.
    std::unique_ptr<CMainFrame> StartProgram()
    {
        auto frame = std::make_unique<CMainFrame>(session);
        if (!frame->Create())
            return nullptr;
        session.Connections().OnReachabilityChanged(Reachability::Online);
        frame->show();
        frame->activateWindow();
        QApplication::setActiveWindow(frame.get());
        QApplication::processEvents();
        return frame;
    }

    // Callers read the exit code straight away, so the CLI has finished by then; what is left to
    // wait for is the window noticing the change.
    CliRun Cli(const QStringList& args) const { return RunProgram(QStringLiteral(PODCASTS_CLI), args); }

    // Can be called more than once: the update test calls it and TearDown calls it again. The flag
    // is set under the mutex, so a handler cannot miss the wake-up between its check and its wait.
    void Release()
    {
        QMutexLocker lock(&mutex);
        release = true;
        released.wakeAll();
    }

    // Takes a copy of the row texts, which can still be compared after the screen that owned the
    // list has closed.
    static QStringList Rows(const ListViewControl& list)
    {
        QStringList rows;
        for (int i = 0; i < list.RowCount(); ++i)
            rows << list.RowText(i);
        return rows;
    }

    // A child process inherits this variable, which is how the CLI comes to work on the test's
    // device. The device belongs to the base class, so it already exists when this is initialised.
    ScopedEnv root {"PODCASTS_DEVICE_ROOT", QFile::encodeName(device.Root())};
    LoopbackServer server;
    QString subscriptions;
    QMutex mutex;
    QWaitCondition released;
    bool release = false;
    int held = 0;
    std::atomic<bool> hold {false};
};

} // namespace

// The screens are modal, so all steps happen in the start hook, nested inside the Send below, and
// the results are kept in locals to be checked once it returns.
TEST_F(OutsideChanges, ASubscriptionMadeWithTheCliShowsInTheOpenChannelAndEpisodeLists)
{
    std::unique_ptr<CMainFrame> frame = StartProgram();
    ASSERT_TRUE(frame);
    CliRun first;
    CliRun second;
    QStringList before;
    QStringList after;
    QString header;
    int chooserRows = -1;
    CliRun deleted;
    QString headerAfterDelete;
    QStringList rowsAfterDelete;
    ScopedStartHook hook([&](ScreenFrame& s) {
        if (auto* list = qobject_cast<CChannelListDlg*>(&s)) {
            before = Rows(*list->List());
            first = Cli({QStringLiteral("subscribe"), server.Url(QStringLiteral("/feeds/Alpha"))});
            // The result of the wait is not asserted: after a timeout the screen must still be
            // ended, and the rows recorded next make the test fail below.
            WaitUntil([&] { return list->List()->RowCount() == 1; });
            after = Rows(*list->List());
            // Opens the episode list on top of this one; the hook is entered again for it before
            // this call returns.
            list->Dispatch(platform::WM_COMMAND, ID_EPISODE_LIST, 0);
        } else if (auto* episodes = qobject_cast<CEpisodeListDlg*>(&s)) {
            // The channel shown is read again with the file; a second
            // subscription shows in its chooser.
            second = Cli({QStringLiteral("subscribe"), server.Url(QStringLiteral("/feeds/Bravo"))});
            WaitUntil([&] { return episodes->Chooser()->RowCount() == 2; });
            chooserRows = episodes->Chooser()->RowCount();
            header = episodes->Header()->Text();
            // The channel shown is deleted elsewhere: the list shows the one left.
            deleted = Cli({QStringLiteral("delete"), QStringLiteral("Alpha")});
            WaitUntil([&] { return episodes->Chooser()->RowCount() == 1; });
            headerAfterDelete = episodes->Header()->Text();
            rowsAfterDelete = Rows(*episodes->List());
            // The channel list is not ended anywhere in this hook, so ID_MAIN has to close both
            // screens for the Send below to return.
            episodes->EndScreen(ID_MAIN);
        }
    });
    platform::Messages::Send(frame->View().Handle(), platform::WM_COMMAND, platform::WPARAM(ID_PODCAST), 0);
    EXPECT_EQ(first.exitCode, 0) << first.err.constData();
    EXPECT_EQ(second.exitCode, 0) << second.err.constData();
    EXPECT_EQ(before, QStringList());
    EXPECT_EQ(after, QStringList {QStringLiteral("Alpha (1)")}); // its episode is new
    EXPECT_EQ(chooserRows, 2);
    EXPECT_EQ(header, QStringLiteral("Alpha"));
    EXPECT_EQ(deleted.exitCode, 0) << deleted.err.constData();
    EXPECT_EQ(headerAfterDelete, QStringLiteral("Bravo"));
    ASSERT_EQ(rowsAfterDelete.size(), 1);
    EXPECT_TRUE(rowsAfterDelete[0].contains(QStringLiteral("One"))) << rowsAfterDelete[0].toStdString();
    EXPECT_EQ(session.Subscriptions().Channels().size(), 1u);
    EXPECT_EQ(CloseAndRun(*frame), 0);
}

TEST_F(OutsideChanges, AStorageChosenWithTheCliShowsInTheOpenOptionsAndDownloadsGoThere)
{
    // The card has to be there before the CLI is told to store on it.
    device.MakeFolder(QStringLiteral("\\Storage Card"));
    std::unique_ptr<CMainFrame> frame = StartProgram();
    ASSERT_TRUE(frame);
    ASSERT_EQ(session.Settings().GetDefaultStorage(), 1u);
    CliRun run;
    int rowBefore = -1;
    int locationShown = -1;
    ScopedStartHook hook([&](ScreenFrame& s) {
        if (auto* options = qobject_cast<COptionsDlg*>(&s)) {
            // The item's data is the storage number, 1 for internal and 2 for the card, and not
            // its row in the box.
            rowBefore = options->List()->currentData().toInt();
            run = Cli({QStringLiteral("options"), QStringLiteral("--storage"), QStringLiteral("card")});
            WaitUntil([&] { return options->List()->currentData().toInt() == 2; });
            locationShown = options->List()->currentData().toInt();
            // Leaving without Done keeps what the other program chose.
            options->Dispatch(platform::WM_COMMAND, ID_CANCEL_KEY, 0);
        }
    });
    platform::Messages::Send(frame->Handle(), platform::WM_COMMAND, platform::WPARAM(ID_OPTIONS), 0);
    EXPECT_EQ(run.exitCode, 0) << run.err.constData();
    EXPECT_EQ(rowBefore, 1);
    EXPECT_EQ(locationShown, 2);
    EXPECT_EQ(session.Settings().GetDefaultStorage(), 2u);
    EXPECT_EQ(session.Settings().GetDownloadRoot(), QStringLiteral("\\Storage Card\\Podcasts"));

    // Back on the main view, the CLI goes back to My Storage: the window
    // follows, and its exit save does not put the card back.
    run = Cli({QStringLiteral("options"), QStringLiteral("--storage"), QStringLiteral("internal")});
    EXPECT_EQ(run.exitCode, 0) << run.err.constData();
    EXPECT_TRUE(WaitUntil([this] { return session.Settings().GetDefaultStorage() == 1u; }));
    EXPECT_EQ(CloseAndRun(*frame), 0);
    // The frame is destroyed before the CLI reads the settings, so a late save by the window would
    // show up in what it prints.
    frame.reset();
    const CliRun shown = Cli({QStringLiteral("options")});
    EXPECT_TRUE(shown.out.contains("* internal")) << shown.out.constData();
}

TEST_F(OutsideChanges, AnUpdateRunningWhileTheStoreChangesKeepsTheValuesItStartedWith)
{
    // Subscribed before hold is set and before the frame starts, so the store the frame loads
    // already has the channel that will be updated.
    ASSERT_EQ(Cli({QStringLiteral("subscribe"), server.Url(QStringLiteral("/feeds/slow"))}).exitCode, 0);
    hold = true;
    std::unique_ptr<CMainFrame> frame = StartProgram();
    ASSERT_TRUE(frame);
    const QString started = session.Settings().GetXmlPath();
    const QString moved = QStringLiteral("\\My Documents\\Moved");
    CliRun config;
    // Starts as true, the failing value, so the test cannot pass if the update screen never opens.
    bool pickedUpDuringTheRun = true;
    QString xmlPathDuringTheRun;
    bool finished = false;
    QString xmlPathAfter;
    QStringList rowsAfter;
    ScopedStartHook hook([&](ScreenFrame& s) {
        if (auto* update = qobject_cast<CUpdateFeedDlg*>(&s)) {
            // The change must come while the feed request is held by the server; only then is the
            // update certain to be running.
            ASSERT_TRUE(WaitUntil([&] {
                QMutexLocker lock(&mutex);
                return held > 0;
            }));
            config = Cli({QStringLiteral("config"), QStringLiteral("XmlPath"), moved});
            // The change is there, and waits for the run to end.
            pickedUpDuringTheRun = frame->PickUpOutsideChanges();
            xmlPathDuringTheRun = session.Settings().GetXmlPath();
            // The update cannot finish while its request is held, so the release has to come
            // before the wait for IsFinished.
            Release();
            finished = WaitUntil([&] { return update->Update().IsFinished(); });
            frame->PressSoftKey(0); // Done
            WaitUntil([&] { return s.Result() == ID_DONE; }, 2000);
            // If Done did not close the screen within two seconds, it is ended by force, as the
            // modal run would otherwise never return.
            if (s.Result() != ID_DONE)
                s.EndScreen(-2);
        } else if (auto* list = qobject_cast<CChannelListDlg*>(&s)) {
            // Put off until the list's own loop runs. The pointer is copied because the hook's
            // local is gone by then, and the list as context drops the call if the screen is
            // destroyed first.
            QTimer::singleShot(0, list, [&, list] {
                // Runs the update screen, and with it the hook's first branch, before it returns.
                list->Dispatch(platform::WM_COMMAND, ui::ID_UPDATE, 0);
                // Back in the list, the other subscription file is read.
                WaitUntil([&] { return session.Settings().GetXmlPath() == moved; });
                xmlPathAfter = session.Settings().GetXmlPath();
                rowsAfter = Rows(*list->List());
                list->EndScreen(ID_MAIN);
            });
        }
    });
    platform::Messages::Send(frame->View().Handle(), platform::WM_COMMAND, platform::WPARAM(ID_PODCAST), 0);
    EXPECT_EQ(config.exitCode, 0) << config.err.constData();
    EXPECT_FALSE(pickedUpDuringTheRun);
    EXPECT_EQ(xmlPathDuringTheRun, started);
    EXPECT_TRUE(finished);
    // The run wrote where it started, and saved the subscriptions there.
    EXPECT_TRUE(platform::FileSystem::Exists(started + QStringLiteral("\\slow.xml")));
    EXPECT_FALSE(platform::FileSystem::Exists(moved + QStringLiteral("\\slow.xml")));
    EXPECT_EQ(xmlPathAfter, moved);
    // The moved folder had no subscription file: it starts as a first start does.
    EXPECT_FALSE(rowsAfter.contains(QStringLiteral("slow")));
    EXPECT_TRUE(platform::FileSystem::Exists(moved + QStringLiteral("\\Podcasts.opml")));
    EXPECT_EQ(CloseAndRun(*frame), 0);
}

TEST_F(OutsideChanges, OnANewDeviceTheSubscriptionFileMadeAtTheFirstStartIsWatchedToo)
{
    // No feed folder yet: the first start makes it and copies the seed.
    ASSERT_TRUE(QDir(device.Host(subscriptions.section(QLatin1Char('\\'), 0, -2))).removeRecursively());
    std::unique_ptr<CMainFrame> frame = StartProgram();
    ASSERT_TRUE(frame);
    // The size of the seed is not fixed here: the check is for one row more than it, and the
    // assertion after this makes sure that a seed was copied at all.
    const int seeded = int(session.Subscriptions().Channels().size());
    ASSERT_GT(seeded, 0);
    CliRun run;
    int rows = -1;
    ScopedStartHook hook([&](ScreenFrame& s) {
        if (auto* list = qobject_cast<CChannelListDlg*>(&s)) {
            run = Cli({QStringLiteral("subscribe"), server.Url(QStringLiteral("/feeds/Alpha"))});
            WaitUntil([&] { return list->List()->RowCount() == seeded + 1; });
            rows = list->List()->RowCount();
            list->EndScreen(ID_MAIN);
        }
    });
    platform::Messages::Send(frame->View().Handle(), platform::WM_COMMAND, platform::WPARAM(ID_PODCAST), 0);
    EXPECT_EQ(run.exitCode, 0) << run.err.constData();
    EXPECT_EQ(rows, seeded + 1);
    EXPECT_EQ(CloseAndRun(*frame), 0);
}
