// SPDX-License-Identifier: MIT
// Grabs the main view (both orientations), the About screen, a properties
// screen and the two library screens into the build folder, or
// PODCASTS_SCREENSHOT_DIR when set.
#include "AppFixture.h"

#include "library/LibraryEntry.h"
#include "screens/CAboutDlg.h"
#include "screens/CLastPodcastDlg.h"
#include "screens/CLibraryDlg.h"
#include "screens/PropertiesScreen.h"
#include "ui/HeaderLabel.h"
#include "ui/ListViewControl.h"

#include <QTest>
#include <QTimeZone>

#include <QDir>

namespace {

QString ShotDir()
{
    const QString dir = qEnvironmentVariableIsEmpty("PODCASTS_SCREENSHOT_DIR")
        ? QDir::currentPath() + QStringLiteral("/screenshots")
        : qEnvironmentVariable("PODCASTS_SCREENSHOT_DIR");
    QDir().mkpath(dir);
    return dir;
}

QImage GrabDevice(CMainFrame& frame)
{
    QApplication::processEvents();
    // Twice the logical size, as the program shows itself on a desktop.
    QPixmap pixmap(frame.size() * 2);
    pixmap.setDevicePixelRatio(2);
    frame.render(&pixmap);
    return pixmap.toImage();
}

} // namespace

class Screenshots : public AppTest { };

TEST_F(Screenshots, MainViewAboutAndPropertiesAreDrawn)
{
    CMainFrame frame;
    ASSERT_TRUE(frame.Create());
    frame.show();
    const QImage portrait = GrabDevice(frame);
    EXPECT_EQ(portrait.size(), QSize(240 * 2, (26 + 320 + 26) * 2));
    EXPECT_TRUE(portrait.save(ShotDir() + QStringLiteral("/main-portrait.png")));

    frame.SetOrientation(true);
    const QImage landscape = GrabDevice(frame);
    EXPECT_EQ(landscape.size(), QSize(400 * 2, (26 + 240 + 26) * 2));
    EXPECT_TRUE(landscape.save(ShotDir() + QStringLiteral("/main-landscape.png")));
    frame.SetOrientation(false);

    QImage about;
    QImage properties;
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
    ui::ScreenFrame::SetStartHookForTest(nullptr);
    EXPECT_TRUE(about.save(ShotDir() + QStringLiteral("/about.png")));
    EXPECT_TRUE(properties.save(ShotDir() + QStringLiteral("/properties.png")));
    EXPECT_EQ(CloseAndRun(frame), 0);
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
    CMainFrame frame;
    ASSERT_TRUE(frame.Create());
    frame.show();
    // Fixed times, so that the rows read the same on every run.
    MediaLibrary& library = AppModel::Instance().Library();
    library.RefreshLibrary();
    QDateTime when(QDate(2025, 12, 1), QTime(7, 30), QTimeZone::utc());
    for (const auto& entry : library.Entries()) {
        entry->created = FileTimeFromUtc(when);
        when = when.addDays(2).addSecs(3600 * 5);
    }

    QImage libraryShot;
    QImage recentShot;
    ui::ScreenFrame::SetStartHookForTest([&](ui::ScreenFrame& s) {
        if (auto* screen = qobject_cast<CLibraryDlg*>(&s)) {
            screen->List()->SetCheck(1, true);
            QTest::mouseClick(screen->Header(), Qt::LeftButton, {}, QPoint(30, 8));
            libraryShot = GrabDevice(frame);
            s.EndScreen(ui::ID_LAST_PODCASTS);
        } else if (auto* recent = qobject_cast<CLastPodcastDlg*>(&s)) {
            recent->List()->SetCheck(0, true);
            recent->List()->SetCheck(2, true);
            recentShot = GrabDevice(frame);
            s.EndScreen(ui::ID_MAIN);
        } else {
            s.EndScreen(ui::ID_MAIN);
        }
    });
    platform::Messages::Send(frame.View().Handle(), platform::WM_COMMAND, ui::ID_LIBRARY, 0);
    ui::ScreenFrame::SetStartHookForTest(nullptr);
    ASSERT_FALSE(libraryShot.isNull());
    ASSERT_FALSE(recentShot.isNull());
    EXPECT_TRUE(libraryShot.save(ShotDir() + QStringLiteral("/library.png")));
    EXPECT_TRUE(recentShot.save(ShotDir() + QStringLiteral("/recent-downloads.png")));
    EXPECT_EQ(CloseAndRun(frame), 0);
}
