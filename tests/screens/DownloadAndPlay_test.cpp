// SPDX-License-Identifier: MIT
// The road a listener takes: the real main frame, from the main view to the
// channel list, a channel's episodes, a download from loopback and the
// player, on a device of its own.
#include "AppFixture.h"
#include "helpers/RecordingPlayer.h"
#include "helpers/WaitUntil.h"

#include "helpers/LoopbackServer.h"
#include "net/CConnectionManager.h"
#include "platform/Device.h"
#include "platform/ShellOpen.h"
#include "screens/episodes/CDownloadFileDlg.h"
#include "screens/episodes/CEpisodeListDlg.h"
#include "screens/subscriptions/CChannelListDlg.h"
#include "settings/CSettings.h"
#include "ui/ListViewControl.h"
#include "ui/SoftKeyBar.h"
#include "ui/TextLabel.h"

#include <QMouseEvent>
#include <QProgressBar>
#include <QTest>

using namespace ui;

namespace {

// Drives the whole path from the main view to a playing episode through real screens and a
// loopback server. The fixture saves one channel and writes its feed into the cache, then resets
// the store so that the frame starts from what is on the device. The test is steered by a start
// hook: as each screen opens, the hook queues the next user action, and that action opens the
// following screen. Results are collected in local variables and compared once the event loop has
// ended.
class DownloadAndPlay : public AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        server.Http().Get("/media/e1.mp3", [](const httplib::Request&, httplib::Response& r) {
            r.set_content(std::string(250000, 'm'), "audio/mpeg");
        });
        ASSERT_TRUE(server.Start());
        // A device with one subscribed channel whose feed is cached.
        ASSERT_TRUE(session.Settings().Load());
        SubscriptionStore& model = session.Subscriptions();
        ASSERT_TRUE(model.LoadTree(QString()));
        // Whatever the loaded tree holds is removed from the front until nothing is left, so row 0
        // of the channel list is sure to be the channel added below.
        while (!model.Channels().empty())
            model.DeleteChannel(model.Channels().front().get());
        auto entry = std::make_unique<ChannelEntry>();
        entry->title = QStringLiteral("Tiny \"Talks\"");
        entry->text = entry->title;
        entry->xmlUrl = server.Url(QStringLiteral("/feed.xml"));
        entry->kind = EntryKindChannel;
        std::unique_ptr<Channel> record
            = Channel::ForNewEntry(std::move(entry), session.Settings().GetXmlPath());
        // The path is read before AddChannel is handed the owning pointer.
        const QString cache = record->CachePath();
        ASSERT_TRUE(model.AddChannel(record));
        ASSERT_TRUE(model.SaveTree());
        // The item title carries an apostrophe, $( ) and backticks, which a shell would act on.
        // They must come through unchanged in the file name and in the player's argument.
        device.WriteFile(cache,
            "<rss version=\"2.0\"><channel><title>Tiny</title><item><title>It's $(one) `two`</title>"
            "<enclosure url=\""
                + server.Url(QStringLiteral("/media/e1.mp3")).toUtf8()
                + "\" type=\"audio/mpeg\" length=\"250000\"/></item></channel></rss>");
        // Dropping the tree from memory makes the test depend on the saved one.
        model.Reset();
        session.Settings().Save();
    }

    LoopbackServer server;
};

} // namespace

TEST_F(DownloadAndPlay, FromTheMainViewToAPlayingEpisode)
{
    CMainFrame frame {session};
    ASSERT_TRUE(frame.Create());
    session.Connections().OnReachabilityChanged(Reachability::Online);
    frame.show();
    frame.activateWindow();
    QApplication::setActiveWindow(&frame);
    RecordingPlayer player;
    ASSERT_TRUE(platform::ShellOpen::SetPlayerCommand(session.Registry(), player.Command()));
    ScopedMessageBoxes boxes;

    QStringList titles;
    QString statusAtEnd;
    int barAtEnd = -1;
    QList<int> pictures;
    bool listBack = false;
    bool played = false;
    // Each branch queues its action with a zero timer, so it runs in the event loop of the started
    // screen and not inside the hook, where the screen is still starting.
    ScopedStartHook hook([&](ScreenFrame& s) {
        titles << frame.ShownTitle();
        if (auto* list = qobject_cast<CChannelListDlg*>(&s)) {
            QTimer::singleShot(0, list, [&frame, &listBack, list] {
                // A double tap on the channel opens its episodes over the list.
                ListViewControl* rows = list->List();
                // RowRect is in the list's coordinates, but the event goes to the viewport, so the
                // point has to be mapped.
                const QPoint at = rows->viewport()->mapFrom(rows, rows->RowRect(0).center());
                QMouseEvent tap(QEvent::MouseButtonDblClick, at, rows->viewport()->mapToGlobal(at),
                    Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
                QApplication::sendEvent(rows->viewport(), &tap);
                // The episode list opens and closes while the tap is being handled, so at this
                // point the channel list should be showing again.
                listBack = list->isVisible();
                list->Dispatch(platform::WM_COMMAND, ID_CANCEL_KEY, 0);
                // Close is posted, not sent, so the frame handles it after this function has
                // returned and the list has been cancelled.
                platform::Messages::Post(frame.Handle(), platform::WM_CLOSE, 0, 0);
            });
        } else if (auto* episodes = qobject_cast<CEpisodeListDlg*>(&s)) {
            QTimer::singleShot(0, episodes, [&, episodes] {
                pictures << episodes->List()->RowImage(0);
                // Enter on an episode that is not there starts its download.
                QTest::keyClick(episodes->List(), Qt::Key_Return);
                // The player is a separate process, so its start is waited for, up to 15 seconds.
                // The row picture is read again only after that.
                WaitUntil([&] { return player.HasRun(); }, 15000);
                played = player.HasRun();
                pictures << episodes->List()->RowImage(0);
                frame.PressSoftKey(1); // Menu
                episodes->Dispatch(platform::WM_COMMAND, ID_CANCEL_KEY, 0); // Close
            });
        } else if (auto* download = qobject_cast<CDownloadFileDlg*>(&s)) {
            QTimer::singleShot(0, download, [&, download] {
                // Label and bar are read once the download has stopped running, which makes them
                // final values.
                WaitUntil([&] { return !download->Download().IsDownloading(); }, 15000);
                statusAtEnd = download->StatusLabel()->Text();
                barAtEnd = download->ProgressBar()->value();
                frame.PressSoftKey(0); // Done
            });
        }
    });
    // Answers the popup menu at once, since nobody is there to choose from it.
    SoftKeyBar::SetPopupHookForTest([](MenuItem&) { return 0; });
    // The command is only posted here; it is handled when RunUntilQuit turns the event loop, with
    // both hooks in place.
    platform::Messages::Post(frame.View().Handle(), platform::WM_COMMAND, platform::WPARAM(ID_PODCAST), 0);
    EXPECT_EQ(RunUntilQuit(30000), 0);
    SoftKeyBar::SetPopupHookForTest(nullptr);

    EXPECT_EQ(titles, (QStringList {"Podcast", "Episode List", "Download"}));
    EXPECT_EQ(statusAtEnd, QStringLiteral("Download successful."));
    EXPECT_EQ(barAtEnd, 100);
    EXPECT_TRUE(played);
    EXPECT_EQ(pictures, (QList<int> {5, 6}));
    EXPECT_TRUE(listBack);
    EXPECT_TRUE(boxes.boxes.isEmpty());
    // The channel title Tiny "Talks" becomes the folder Tiny _Talks_: quotation marks are
    // replaced, while the characters of the episode title are kept.
    const QString file = platform::Device::ToHostPath(
        session.Settings().GetDownloadRoot(QStringLiteral("Tiny _Talks_\\It's $(one) `two`.mp3")));
    EXPECT_EQ(player.Arguments(), QStringList {file});
    EXPECT_EQ(QFileInfo(file).size(), 250000);
}
