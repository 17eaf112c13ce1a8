// SPDX-License-Identifier: MIT
// Grabs the main view (both orientations), the About screen and a properties
// screen into the build folder, or PODCASTS_SCREENSHOT_DIR when set.
#include "AppFixture.h"

#include "screens/CAboutDlg.h"
#include "screens/PropertiesScreen.h"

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
