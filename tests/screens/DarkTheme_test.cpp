// SPDX-License-Identifier: MIT
// The device screen in both schemes: the colours read, every surface takes
// the scheme, and the window starts in the scheme the setting asks for.
// Grabs go to the screenshot folder with a "-dark"/"-light" suffix.
#include "AppFixture.h"
#include "ScreenGrab.h"
#include "helpers/CliProcess.h"
#include "helpers/ScopedEnv.h"

#include "screens/frame/CAboutDlg.h"
#include "screens/subscriptions/CChannelListDlg.h"
#include "settings/CSettings.h"
#include "ui/DeviceTheme.h"
#include "ui/MessageBox.h"

#include <QPushButton>
#include <QTimer>

using ui::DeviceTheme;
using Scheme = ui::DeviceTheme::Scheme;

namespace {

// Judges the theme by numbers instead of by stored pictures. Colour pairs go through the WCAG
// contrast ratio, built on this relative luminance: each sRGB channel is made linear, then
// weighted with green counting most. Grabbed screens are judged by their share of pure white
// pixels. The scheme is state shared by the whole process, so the tests that change it put Light
// back when they are done. The last test sets the theme with the command line program and reads it
// back through a session on the same device folder.
double Luminance(const QColor& c)
{
    auto channel = [](double v) {
        v /= 255.0;
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
}

// The lighter colour is always the numerator, so the order of the arguments does not matter. The
// result runs from 1 for equal colours to 21 for black on white: (1 + 0.05) / (0 + 0.05).
double Contrast(const QColor& a, const QColor& b)
{
    const double la = Luminance(a);
    const double lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

/// The share of the grab's pixels that are the light window's white.
double WhiteShare(const QImage& image)
{
    // The mask drops the alpha byte, so a pixel counts when red, green and blue are all 255. The
    // blended edge of a white letter does not count.
    qint64 white = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            white += (image.pixel(x, y) & 0xFFFFFF) == 0xFFFFFF;
    }
    return double(white) / double(image.width() * image.height());
}

} // namespace

TEST(DeviceTheme, EveryTextReadsOnItsSurfaceInBothSchemes)
{
    // The colours are held as functions, not values, because the same table is read again after
    // each SetScheme and has to give that scheme's colours.
    struct Pair {
        const char* name;
        QColor (*text)();
        QColor (*surface)();
        double least;
    };
    const Pair pairs[] = {
        {"text on window", &DeviceTheme::WindowText, &DeviceTheme::Window, 7.0},
        {"grey text on window", &DeviceTheme::GrayText, &DeviceTheme::Window, 3.0},
        {"button text on face", &DeviceTheme::ButtonText, &DeviceTheme::ButtonFace, 4.5},
        {"selection", &DeviceTheme::HighlightText, &DeviceTheme::Highlight, 4.5},
        {"text on a chooser", &DeviceTheme::WindowText, &DeviceTheme::ChooserFace, 4.5},
        {"title on the bar", [] { return QColor(Qt::white); }, &DeviceTheme::BarBottom, 7.0},
        {"list text on an unfocused selection", &DeviceTheme::ButtonText, &DeviceTheme::InactiveCaption, 3.0},
    };
    for (const Scheme scheme : {Scheme::Light, Scheme::Dark}) {
        DeviceTheme::SetScheme(scheme);
        for (const Pair& p : pairs)
            EXPECT_GE(Contrast(p.text(), p.surface()), p.least)
                << p.name << (scheme == Scheme::Dark ? " dark" : "");
    }
    DeviceTheme::SetScheme(Scheme::Dark);
    EXPECT_LT(DeviceTheme::Window().lightness(), 64);
    // Pictures drawn for white keep a light plate under them.
    ASSERT_TRUE(DeviceTheme::PicturePlate().isValid());
    EXPECT_GT(DeviceTheme::PicturePlate().lightness(), 192);
    // In the light scheme an invalid colour stands for no plate. This call also leaves the process
    // in Light for the tests that follow.
    DeviceTheme::SetScheme(Scheme::Light);
    EXPECT_FALSE(DeviceTheme::PicturePlate().isValid());
}

TEST(DeviceTheme, TheSettingOrTheDesktopChoosesTheScheme)
{
    struct Case {
        const char* setting;
        Scheme desktop;
        Scheme chosen;
    };
    // "auto" and an empty setting follow the desktop, while "light" and "dark" override it in any
    // desktop scheme. "Dark" shows that letter case is ignored, and the unknown word "purple" on a
    // light desktop gives Light.
    const Case cases[] = {
        {"auto", Scheme::Dark, Scheme::Dark},
        {"auto", Scheme::Light, Scheme::Light},
        {"", Scheme::Dark, Scheme::Dark},
        {"light", Scheme::Dark, Scheme::Light},
        {"dark", Scheme::Light, Scheme::Dark},
        {"Dark", Scheme::Light, Scheme::Dark},
        {"purple", Scheme::Light, Scheme::Light},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DeviceTheme::SchemeFor(QString::fromLatin1(c.setting), c.desktop), c.chosen) << c.setting;

    // Without a colour-scheme hint (offscreen has none) the palette decides.
    const QPalette before = QApplication::palette();
    // The palette belongs to the whole application, so only a copy is changed and the first one is
    // put back. The second check relies on that first palette being a light one.
    QPalette dark = before;
    dark.setColor(QPalette::Window, QColor(40, 40, 40));
    QApplication::setPalette(dark);
    EXPECT_EQ(DeviceTheme::DesktopScheme(), Scheme::Dark);
    QApplication::setPalette(before);
    EXPECT_EQ(DeviceTheme::DesktopScheme(), Scheme::Light);
}

class DarkScreens : public AppTest, public ::testing::WithParamInterface<Scheme> {
protected:
    void SetUp() override
    {
        // The base fixture is set up first and the scheme chosen after it, but still before the
        // test builds its frame, so the frame is created in the scheme under test.
        AppTest::SetUp();
        DeviceTheme::SetScheme(GetParam());
    }
    void TearDown() override
    {
        DeviceTheme::SetScheme(Scheme::Light);
        AppTest::TearDown();
    }
    bool Dark() const { return GetParam() == Scheme::Dark; }
    void Save(const QImage& image, const char* name) const
    {
        image.save(ShotDir() + QLatin1Char('/') + QLatin1String(name)
            + (Dark() ? QStringLiteral("-dark.png") : QStringLiteral("-light.png")));
    }
    /// Dark: nothing but text is white. Light: at least `lightShare` is the
    /// white window, which shows that the measure sees a light surface.
    void ExpectScheme(const QImage& image, const char* what, double lightShare) const
    {
        const double share = WhiteShare(image);
        if (Dark())
            EXPECT_LT(share, 0.04) << what;
        else
            EXPECT_GT(share, lightShare) << what;
    }
};

TEST_P(DarkScreens, EverySurfaceTakesTheScheme)
{
    CMainFrame frame {session};
    ASSERT_TRUE(frame.Create());
    frame.show();
    const QImage main = GrabDevice(frame);
    // With a share of 0.0 and a strict comparison, the light run asks only for some white in the
    // main view. The dark run still has to stay under 4 percent.
    ExpectScheme(main, "main view", 0.0);
    Save(main, "theme-main");

    // The start hook fills these while the screens run. One that is still null afterwards means
    // its screen was never reached, which the assertions below catch before any pixel is counted.
    QImage channels;
    QImage about;
    QImage box;
    // The hook sees both screens this test opens. The about screen is grabbed and ended at once;
    // whatever else starts is taken to be the channel list and also gets the message box.
    ui::ScreenFrame::SetStartHookForTest([&](ui::ScreenFrame& s) {
        if (qobject_cast<CAboutDlg*>(&s)) {
            about = GrabDevice(frame);
            s.EndScreen(ui::ID_DONE);
            return;
        }
        channels = GrabDevice(frame);
        // A real box, drawn inside the device window, answered by its button.
        QTimer::singleShot(0, [&] {
            // This runs from the event loop while the box is open. It was queued before Show,
            // because Show comes back only after the box has been answered.
            box = GrabDevice(frame);
            const auto buttons = frame.DeviceScreen()->findChildren<QPushButton*>();
            if (!buttons.isEmpty())
                buttons.first()->click();
        });
        ui::MessageBox::Show(&s, QStringLiteral("Delete \"Small Machines Weekly\"?"), 21023, 0x4);
        s.EndScreen(ui::ID_MAIN);
    });
    platform::Messages::Send(frame.View().Handle(), platform::WM_COMMAND, ui::ID_PODCAST, 0);
    CAboutDlg aboutScreen;
    aboutScreen.Run(&frame.View());
    // The hook refers to this test's local variables, so it has to be gone before they are.
    ui::ScreenFrame::SetStartHookForTest(nullptr);

    ASSERT_FALSE(channels.isNull());
    ASSERT_FALSE(box.isNull());
    ASSERT_FALSE(about.isNull());
    // The least white share in the light scheme differs by picture: 30 percent for the two full
    // screens, but only 3 percent for the grab with the box.
    ExpectScheme(channels, "channel list", 0.3);
    ExpectScheme(box, "message box", 0.03);
    ExpectScheme(about, "about", 0.3);
    Save(channels, "theme-channels");
    Save(box, "theme-message-box");
    Save(about, "theme-about");

    // Fields and buttons the toolkit draws take the scheme from the screen.
    EXPECT_EQ(frame.DeviceScreen()->palette().color(QPalette::Base), DeviceTheme::Window());
    EXPECT_EQ(frame.DeviceScreen()->palette().color(QPalette::Text), DeviceTheme::WindowText());
    EXPECT_EQ(CloseAndRun(frame), 0);
}

INSTANTIATE_TEST_SUITE_P(Schemes, DarkScreens, ::testing::Values(Scheme::Light, Scheme::Dark),
    [](const auto& info) { return info.param == Scheme::Dark ? std::string("Dark") : std::string("Light"); });

TEST(ThemeSetting, PodcastsCliSetsWhatTheWindowReads)
{
    TempDevice device;
    // The program runs as a process of its own and inherits this variable, which points it at the
    // temporary device that the sessions below read.
    const ScopedEnv root {"PODCASTS_DEVICE_ROOT", device.Root().toUtf8()};
    const auto cli = [](const QStringList& args) { return RunProgram(QStringLiteral(PODCASTS_CLI), args); };
    EXPECT_EQ(cli({QStringLiteral("config"), QStringLiteral("Theme")}).out, QByteArray("auto\n"));
    const CliRun refused = cli({QStringLiteral("config"), QStringLiteral("Theme"), QStringLiteral("sepia")});
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_TRUE(refused.err.contains("auto, light or dark")) << refused.err.constData();
    for (const char* value : {"dark", "light", "auto"}) {
        const CliRun set
            = cli({QStringLiteral("config"), QStringLiteral("Theme"), QString::fromLatin1(value)});
        ASSERT_EQ(set.exitCode, 0) << set.err.constData();
        // A new session for each value reads what the program stored, not something an earlier
        // session might still hold.
        TestSession session {device};
        EXPECT_EQ(CSettings::GetTheme(session.Registry()), QLatin1String(value));
    }
    // A value stored by hand that the window does not know follows the desktop.
    {
        TestSession session {device};
        // Writing straight to the registry goes around the check that made the program refuse
        // "sepia" above, so here GetTheme itself has to turn the unknown word into "auto".
        session.Registry().SetString(platform::Hive::CurrentUser,
            QStringLiteral("Software\\norvale\\TobrinPlayer\\Settings"), QStringLiteral("Theme"),
            QStringLiteral("sepia"));
        EXPECT_EQ(CSettings::GetTheme(session.Registry()), QStringLiteral("auto"));
    }
}
