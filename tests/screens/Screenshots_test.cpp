// SPDX-License-Identifier: MIT
// Grabs the main view (both orientations), the About screen, a properties
// screen, the episode list (both orientations), a download in progress and
// the two library screens into the build folder, or PODCASTS_SCREENSHOT_DIR
// when set.
#include "AppFixture.h"
#include "ScreenGrab.h"
#include "helpers/LoopbackServer.h"
#include "helpers/WaitUntil.h"

#include "library/LibraryEntry.h"
#include "net/CConnectionManager.h"
#include "screens/episodes/CDownloadFileDlg.h"
#include "screens/episodes/CEpisodeListDlg.h"
#include "screens/frame/CAboutDlg.h"
#include "screens/frame/ProgramScreens.h"
#include "screens/library/CLastPodcastDlg.h"
#include "screens/library/CLibraryDlg.h"
#include "screens/shared/PropertiesScreen.h"
#include "settings/CSettings.h"
#include "ui/DeviceTheme.h"
#include "ui/HeaderLabel.h"
#include "ui/ListViewControl.h"

#include <QTest>
#include <QTimeZone>

#include <QDir>
#include <QProgressBar>

// PODCASTS_SCREENSHOT_SCHEME=dark grabs the same screens in the dark scheme.
class Screenshots : public AppTest {
protected:
    // The scheme is applied before the test body builds its frame. With the variable unset, or set
    // to something other than exactly "dark", nothing is changed here.
    void SetUp() override
    {
        AppTest::SetUp();
        if (qgetenv("PODCASTS_SCREENSHOT_SCHEME") == "dark")
            ui::DeviceTheme::Apply(ui::DeviceTheme::Scheme::Dark);
    }
    // Puts the light scheme back whatever the test used; the scheme is set by a static call, so a
    // dark one would carry over to the next test.
    void TearDown() override
    {
        ui::DeviceTheme::Apply(ui::DeviceTheme::Scheme::Light);
        AppTest::TearDown();
    }
};

TEST_F(Screenshots, MainViewAboutAndPropertiesAreDrawn)
{
    CMainFrame frame {session};
    ASSERT_TRUE(frame.Create());
    frame.show();
    const QImage portrait = GrabDevice(frame);
    // GrabDevice draws at twice the logical size: 240 by 26 + 320 + 26 = 372 becomes an image of
    // 480 by 744. Turned, 400 by 292 becomes 800 by 584.
    EXPECT_EQ(portrait.size(), QSize(240 * 2, (26 + 320 + 26) * 2));
    EXPECT_TRUE(portrait.save(ShotDir() + QStringLiteral("/main-portrait.png")));

    frame.SetOrientation(true);
    const QImage landscape = GrabDevice(frame);
    EXPECT_EQ(landscape.size(), QSize(400 * 2, (26 + 240 + 26) * 2));
    EXPECT_TRUE(landscape.save(ShotDir() + QStringLiteral("/main-landscape.png")));
    frame.SetOrientation(false);

    QImage about;
    QImage properties;
    // The hook is called when a screen has started, inside its Run. It grabs the whole frame with
    // the screen open in it and ends the screen, which lets Run return. It stays set until it is
    // replaced, so the next screen gets a new hook that writes to another image.
    ui::ScreenFrame::SetStartHookForTest([&](ui::ScreenFrame& s) {
        about = GrabDevice(frame);
        s.EndScreen(ui::ID_DONE);
    });
    CAboutDlg aboutScreen;
    aboutScreen.Run(&frame.View());
    ui::ScreenFrame::SetStartHookForTest([&](ui::ScreenFrame& s) {
        properties = GrabDevice(frame);
        s.EndScreen(ui::ID_DONE);
    });
    ui::PropertiesScreen props;
    props.AddRow(21029, QStringLiteral("The Example Show"));
    props.AddRow(21028, QStringLiteral("http://127.0.0.1:8080/feeds/example-show.xml"));
    props.AddRow(21027, QStringLiteral("http://127.0.0.1:8080/"));
    props.AddRow(21025, QStringLiteral("21/12/25 09:30"));
    props.AddRow(21024,
        QStringLiteral("A weekly conversation about small computers, the people who build them and "
                       "the programs that keep them useful long after their time."));
    props.Run(&frame.View());
    // The hook captures locals of this test by reference, so it must not outlive them.
    ui::ScreenFrame::SetStartHookForTest(nullptr);
    EXPECT_TRUE(about.save(ShotDir() + QStringLiteral("/about.png")));
    EXPECT_TRUE(properties.save(ShotDir() + QStringLiteral("/properties.png")));
    EXPECT_EQ(CloseAndRun(frame), 0);
}

// Draws the episode list of a channel whose cached feed is written here, then a download held
// still at a known percentage. Both screens are run directly on the main view, one after the
// other, each under its own start hook.
TEST_F(Screenshots, EpisodeListAndADownloadAreDrawn)
{
    // The server sends 1,240,000 of 2,000,000 bytes, which is 62 %, and then stalls. The
    // download's hook waits for exactly that value, so the bar is grabbed at the same place on
    // every run.
    constexpr size_t kBody = 2000000;
    constexpr size_t kSent = 1240000;
    LoopbackServer server;
    server.Http().Get("/media/ep13.mp3", [&server](const httplib::Request&, httplib::Response& r) {
        r.set_content_provider(
            kBody, "audio/mpeg", [&server](size_t offset, size_t, httplib::DataSink& sink) {
                // httplib calls the provider again with the offset moved on by what was written.
                // The first call, at 0, sends the whole part; the second, at 1,240,000, waits in
                // Stall and then returns false whatever Stall gives, which breaks the response
                // off.
                if (offset >= kSent)
                    return server.Stall(20000) && false;
                const std::string part(kSent, 'm');
                sink.write(part.data(), part.size());
                return true;
            });
    });
    ASSERT_TRUE(server.Start());

    CMainFrame frame {session};
    ASSERT_TRUE(frame.Create());
    frame.show();
    session.Connections().OnReachabilityChanged(Reachability::Online);
    SubscriptionStore& model = session.Subscriptions();
    ChannelSelection current {model};
    Channel* shown = nullptr;
    for (const char* title : {"Small Machines Weekly", "The Quiet Kitchen", "Night Trains"}) {
        auto entry = std::make_unique<ChannelEntry>();
        entry->title = QString::fromLatin1(title);
        entry->text = entry->title;
        entry->xmlUrl = QStringLiteral("http://127.0.0.1:8080/") + entry->title;
        entry->kind = EntryKindChannel;
        // ForNewEntry takes the entry over, so nothing may read it after this. The record gives
        // the path for the cache file, which is written before the channel goes into the model.
        std::unique_ptr<Channel> record
            = Channel::ForNewEntry(std::move(entry), session.Settings().GetXmlPath());
        device.WriteFile(record->CachePath(),
            "<rss version=\"2.0\"><channel><title>Small Machines Weekly</title>"
            "<item><title>Episode 14: Keyboards that last</title><enclosure "
            "url=\"http://127.0.0.1:8080/ep14.mp3\" "
            "type=\"audio/mpeg\" length=\"48210000\"/></item>"
            "<item><title>Episode 13: The pocket computer</title><enclosure "
            "url=\"http://127.0.0.1:8080/ep13.mp3\" "
            "type=\"audio/mpeg\" length=\"2000000\"/></item>"
            "<item><title>Workshop tour (video)</title><enclosure url=\"http://127.0.0.1:8080/tour.mp4\" "
            "type=\"video/mp4\" length=\"153400000\"/></item>"
            "<item><title>Episode 12: Batteries</title><enclosure url=\"http://127.0.0.1:8080/ep12.mp3\" "
            "type=\"audio/mpeg\" length=\"39870000\"/></item>"
            "<item><title>Show notes and links</title></item></channel></rss>");
        Channel* added = model.AddChannel(record);
        if (!shown)
            shown = added;
    }
    ASSERT_TRUE(shown);
    // Two of the five episodes get a file, in a folder named after the channel. The colon of
    // "Episode 12: Batteries" is an underscore in the file name.
    device.WriteFile(session.Settings().GetDownloadRoot(
                         QStringLiteral("Small Machines Weekly\\Episode 12_ Batteries.mp3")),
        "x");
    device.WriteFile(session.Settings().GetDownloadRoot(
                         QStringLiteral("Small Machines Weekly\\Workshop tour (video).mp4")),
        "x");
    current.Set(shown);

    QImage portrait;
    QImage landscape;
    // Both orientations are grabbed from one open screen; the frame is turned back before the
    // screen ends, so that the download below is drawn in portrait.
    ui::ScreenFrame::SetStartHookForTest([&](ui::ScreenFrame& s) {
        portrait = GrabDevice(frame);
        frame.SetOrientation(true);
        landscape = GrabDevice(frame);
        frame.SetOrientation(false);
        s.EndScreen(ui::ID_DONE);
    });
    ProgramScreens screens {session};
    CEpisodeListDlg episodes(session, current, screens);
    episodes.Run(&frame.View());

    QImage downloading;
    ui::ScreenFrame::SetStartHookForTest([&](ui::ScreenFrame& s) {
        // This unchecked cast holds because the download screen is the one screen run while this
        // hook is set.
        auto& download = static_cast<CDownloadFileDlg&>(s);
        WaitUntil([&] { return download.ProgressBar()->value() == 62; }, 10000);
        downloading = GrabDevice(frame);
        s.Dispatch(platform::WM_COMMAND, ui::ID_CANCEL_KEY, 0);
        // Gives the transfer up to ten seconds to stop before the screen, and later the server,
        // goes away.
        WaitUntil([&] { return !download.Download().IsDownloading(); }, 10000);
        s.EndScreen(ui::ID_DONE);
    });
    FeedItem item;
    item.title = QStringLiteral("Episode 13: The pocket computer");
    item.enclosure.url = server.Url(QStringLiteral("/media/ep13.mp3"));
    item.enclosure.type = QStringLiteral("audio/mpeg");
    item.enclosure.length = qint64(kBody);
    CDownloadFileDlg download(session);
    download.SetRequest(shown->fileName, item);
    download.Run(&frame.View());
    ui::ScreenFrame::SetStartHookForTest(nullptr);

    EXPECT_EQ(portrait.size(), QSize(240 * 2, (26 + 320 + 26) * 2));
    EXPECT_EQ(landscape.size(), QSize(400 * 2, (26 + 240 + 26) * 2));
    EXPECT_TRUE(portrait.save(ShotDir() + QStringLiteral("/episodes-portrait.png")));
    EXPECT_TRUE(landscape.save(ShotDir() + QStringLiteral("/episodes-landscape.png")));
    EXPECT_TRUE(downloading.save(ShotDir() + QStringLiteral("/download.png")));
}

TEST_F(Screenshots, TheLibraryWithItsFolderChooserAndTheRecentDownloadsAreDrawn)
{
    const QString root = QStringLiteral("\\My Documents\\Podcasts\\");
    const char* files[]
        = {"Small Computers\\Episode 41 - Keyboards.mp3", "Small Computers\\Episode 42 - Screens.mp3",
            "Small Computers\\Workshop tour.mp4", "Night Sky Notes\\The winter hexagon.mp3",
            "Night Sky Notes\\Comets explained.mp3", "Field Recordings\\Rain on a tin roof.mp3"};
    for (const char* file : files)
        device.WriteFile(root + QString::fromUtf8(file), "abc");
    CMainFrame frame {session};
    ASSERT_TRUE(frame.Create());
    frame.show();
    // Fixed times, so that the rows read the same on every run.
    MediaLibrary& library = session.Library();
    // The entries have to exist before their times can be set, so the library is read here, after
    // the files were written and before a screen opens.
    library.RefreshLibrary();
    QDateTime when(QDate(2025, 12, 1), QTime(7, 30), QTimeZone::utc());
    for (const auto& entry : library.Entries()) {
        entry->created = FileTimeFromUtc(when);
        // Each entry is 2 days and 5 hours later than the one before, so no two share a time and
        // their order by time is definite.
        when = when.addDays(2).addSecs(3600 * 5);
    }

    QImage libraryShot;
    QImage recentShot;
    ui::ScreenFrame::SetStartHookForTest([&](ui::ScreenFrame& s) {
        // One hook serves both screens. Ending the library with ID_LAST_PODCASTS makes the program
        // open the recent downloads, whose start calls the hook again, this time for the second
        // branch.
        if (auto* screen = qobject_cast<CLibraryDlg*>(&s)) {
            screen->List()->SetCheck(1, true);
            // The click on the header comes before the grab, so the chooser it opens is in the
            // picture.
            QTest::mouseClick(screen->Header(), Qt::LeftButton, {}, QPoint(30, 8));
            libraryShot = GrabDevice(frame);
            s.EndScreen(ui::ID_LAST_PODCASTS);
        } else if (auto* recent = qobject_cast<CLastPodcastDlg*>(&s)) {
            recent->List()->SetCheck(0, true);
            recent->List()->SetCheck(2, true);
            recentShot = GrabDevice(frame);
            s.EndScreen(ui::ID_MAIN);
        } else {
            // Another kind of screen is ended at once, so that the Send below can return.
            s.EndScreen(ui::ID_MAIN);
        }
    });
    // Send returns after the command has been handled, with both screens opened and ended within
    // it, so the images are ready on the next lines.
    platform::Messages::Send(frame.View().Handle(), platform::WM_COMMAND, ui::ID_LIBRARY, 0);
    ui::ScreenFrame::SetStartHookForTest(nullptr);
    ASSERT_FALSE(libraryShot.isNull());
    ASSERT_FALSE(recentShot.isNull());
    EXPECT_TRUE(libraryShot.save(ShotDir() + QStringLiteral("/library.png")));
    EXPECT_TRUE(recentShot.save(ShotDir() + QStringLiteral("/recent-downloads.png")));
    EXPECT_EQ(CloseAndRun(frame), 0);
}
