// SPDX-License-Identifier: MIT
// The scheme follows the desktop while the window runs: the settings portal
// of a session bus of the test's own (a recording service that answers the
// first read and sends changes), the application palette, and the setting
// read again when the program comes back to the front.
#include "ScreenProbe.h"

#include "helpers/SessionBus.h"
#include "helpers/WaitUntil.h"

#include "ui/DeviceTheme.h"
#include "ui/DeviceThemeFollower.h"
#include "ui/ListViewControl.h"

#include <QCheckBox>
#include <QDBusVariant>
#include <QLineEdit>
#include <QScrollBar>
#include <QtGui/qevent.h>

#include <gtest/gtest.h>

using ui::DeviceTheme;
using Scheme = ui::DeviceTheme::Scheme;

namespace {

// Runs a DeviceThemeFollower against a private session bus and checks which scheme it puts in
// force. The fixture opens the client connection and, where a test asks for it, a portal service
// on its own connection and thread. A test then changes the desktop by a bus signal, by the
// application palette or by the setting, and waits for CurrentScheme to follow, because a signal
// arrives some time after it is sent. Scheme and palette belong to the whole process, so TearDown
// puts both back. The last test needs no bus and translates colours between the schemes.
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kAppearance = QStringLiteral("org.freedesktop.appearance");

/// The desktop's settings portal: answers Read of the colour scheme with
/// the value it holds (wrapped twice, as the portal does) and counts reads.
class PortalService : public QDBusVirtualObject {
public:
    explicit PortalService(uint scheme)
        : m_scheme(scheme)
    {
    }
    // Called from the test's thread while handleMessage may be counting on the service's thread,
    // hence the lock.
    int Reads() const
    {
        QMutexLocker l(&m_mutex);
        return m_reads;
    }
    QString introspect(const QString&) const override { return QString(); }
    // Returning true tells Qt that a reply has gone out; false leaves the message unhandled.
    // Anything but a two-argument Read on the settings interface takes the second way and is not
    // counted.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        const QVariantList a = message.arguments();
        if (message.interface() != kInterface || message.member() != QLatin1String("Read") || a.size() != 2)
            return false;
        QMutexLocker l(&m_mutex);
        // Counted before the key is looked at, so a read of some other key would also raise the
        // number the tests compare with 1.
        ++m_reads;
        if (a[0].toString() != kAppearance || a[1].toString() != QLatin1String("color-scheme")) {
            connection.send(message.createErrorReply(
                QStringLiteral("org.freedesktop.portal.Error.NotFound"), QStringLiteral("no such key")));
            return true;
        }
        // The reply is a variant holding a variant holding the unsigned number; a reader that
        // unwraps once gets another QDBusVariant, not the scheme.
        const QDBusVariant inner(QVariant::fromValue(m_scheme));
        connection.send(message.createReply(QVariant::fromValue(QDBusVariant(QVariant::fromValue(inner)))));
        return true;
    }

private:
    mutable QMutex m_mutex;
    // Stays at the starting value: DesktopChangesTo sends a signal and leaves this alone, so a
    // later Read would still answer the first scheme.
    const uint m_scheme;
    int m_reads = 0;
};

// Averages the HSL lightness over the picture, from 0 for black to 255 for white; alpha is
// ignored. An empty picture gives 0 / 0, not a number, which fails both the less-than and the
// greater-than checks.
double MeanLightness(const QImage& image)
{
    double sum = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            sum += QColor(image.pixel(x, y)).lightness();
    }
    return sum / double(image.width() * image.height());
}

class ThemeFollowerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (bus.Address().isEmpty())
            GTEST_SKIP() << "dbus-daemon is not installed (scripts/install-deps.sh installs it)";
        client = QDBusConnection::connectToBus(bus.Address(), QStringLiteral("theme-client"));
        ASSERT_TRUE(client.isConnected());
        // Taken before the test builds a follower, so this is the palette to return to and the
        // reference for the light scheme.
        desktopPalette = QApplication::palette();
    }
    void TearDown() override
    {
        // The palette comes second so that it overwrites whatever applying the scheme left in the
        // application.
        DeviceTheme::Apply(Scheme::Light);
        QApplication::setPalette(desktopPalette);
        QDBusConnection::disconnectFromBus(QStringLiteral("theme-client"));
        // The thread runs only after OfferPortal. It must have stopped before the fixture's
        // members go, since the portal lives on it and destroying a running QThread aborts the
        // program.
        if (thread.isRunning()) {
            QDBusConnection::disconnectFromBus(QStringLiteral("portal-service"));
            thread.quit();
            thread.wait();
        }
    }
    /// Puts the portal on the bus with `scheme` as the desktop's.
    PortalService* OfferPortal(uint scheme)
    {
        portal = std::make_unique<PortalService>(scheme);
        // On its own thread the portal can answer even while the test's thread is blocked waiting
        // for the reply.
        portal->moveToThread(&thread);
        thread.start();
        service = QDBusConnection::connectToBus(bus.Address(), QStringLiteral("portal-service"));
        if (!service.registerService(QStringLiteral("org.freedesktop.portal.Desktop"))
            || !service.registerVirtualObject(kPath, portal.get()))
            return nullptr;
        return portal.get();
    }
    /// The desktop tells that its colour scheme is now `scheme`.
    void DesktopChangesTo(uint scheme, const QString& group = kAppearance)
    {
        QDBusMessage signal = QDBusMessage::createSignal(kPath, kInterface, QStringLiteral("SettingChanged"));
        signal << group << QStringLiteral("color-scheme") << QVariant::fromValue(QDBusVariant(scheme));
        // A failed assertion leaves this function alone, not the calling test. A successful send
        // just queues the signal, so callers wait for its effect.
        ASSERT_TRUE(service.send(signal));
    }

    // Declared first and so destroyed last, after both connections that use it.
    PrivateSessionBus bus;
    QDBusConnection client {QString()};
    QDBusConnection service {QString()};
    QThread thread;
    std::unique_ptr<PortalService> portal;
    QPalette desktopPalette;
    // The followers' callbacks read this member at the time of the call, so a new value counts
    // from the next read.
    QString setting = QStringLiteral("auto");
};

TEST_F(ThemeFollowerTest, TheOpenScreenRedrawsWhenThePortalChangesTheScheme)
{
    ASSERT_TRUE(OfferPortal(1));
    ui::DeviceWindow device;
    device.show();
    ScreenProbe screen;
    ui::ListViewControl* list = nullptr;
    QScrollBar* bar = nullptr;
    screen.init = [&](ScreenProbe& s) {
        list = new ui::ListViewControl(&s);
        list->setGeometry(0, 0, 200, 100);
        list->show();
        // Stock widgets the style draws from the palette.
        bar = new QScrollBar(Qt::Vertical, &s);
        bar->setRange(0, 10);
        bar->setGeometry(210, 0, 13, 150);
        bar->show();
    };
    struct Step {
        const char* what;
        uint portal; // what the desktop changes to; 99: no change, the first read only
        Scheme scheme;
    };
    // Neighbouring steps expect different schemes, so no wait can pass on the state the step
    // before left behind.
    const Step steps[] = {
        {"the first read says dark", 99, Scheme::Dark},
        {"the desktop turns light", 2, Scheme::Light},
        {"and dark again", 1, Scheme::Dark},
        {"no preference: the light palette decides", 0, Scheme::Light},
    };
    QImage lightList;
    QImage lightBar;
    const ui::DeviceThemeFollower follower([this] { return setting; }, client);
    ScopedStartHook hook([&](ui::ScreenFrame& s) {
        for (const Step& step : steps) {
            if (step.portal != 99)
                DesktopChangesTo(step.portal);
            EXPECT_TRUE(WaitUntil([&] { return DeviceTheme::CurrentScheme() == step.scheme; })) << step.what;
            QApplication::processEvents();
            const QImage shownList = list->grab().toImage();
            const QImage shownBar = bar->grab().toImage();
            if (step.scheme == Scheme::Dark) {
                EXPECT_LT(MeanLightness(shownList), 64) << step.what;
                EXPECT_LT(MeanLightness(shownBar), 128) << step.what;
                EXPECT_EQ(QApplication::palette().color(QPalette::Button), DeviceTheme::ButtonFace());
            } else {
                EXPECT_GT(MeanLightness(shownList), 240) << step.what;
                EXPECT_GT(MeanLightness(shownBar), 160) << step.what;
                // Light is the desktop's own palette and draws as before.
                EXPECT_EQ(QApplication::palette(), desktopPalette) << step.what;
                // The second step, the first light one, supplies the reference pictures; the
                // fourth must match them pixel for pixel.
                if (lightList.isNull()) {
                    lightList = shownList;
                    lightBar = shownBar;
                } else {
                    EXPECT_EQ(shownList, lightList) << step.what;
                    EXPECT_EQ(shownBar, lightBar) << step.what;
                }
            }
        }
        // Another group's change is not the colour scheme.
        DesktopChangesTo(1, QStringLiteral("org.example.other"));
        QApplication::processEvents();
        // The steps ended on light, so taking this 1 for the colour scheme would show as dark.
        EXPECT_EQ(DeviceTheme::CurrentScheme(), Scheme::Light);
        s.EndScreen(ui::ID_DONE);
    });
    screen.Run(&device);
    EXPECT_EQ(portal->Reads(), 1);
}

TEST_F(ThemeFollowerTest, TheSettingWinsAndIsReadAgainWhenTheProgramComesBack)
{
    ASSERT_TRUE(OfferPortal(1));
    ui::DeviceThemeFollower follower([this] { return setting; }, client);
    ASSERT_TRUE(WaitUntil([&] { return portal->Reads() == 1; }));
    ASSERT_TRUE(WaitUntil([] { return DeviceTheme::CurrentScheme() == Scheme::Dark; }));

    struct Case {
        const char* setting;
        uint desktop;
        Scheme scheme;
    };
    // The first two rows set the desktop against the setting, the last two leave it to the
    // desktop. Starting from dark, the result flips in each row, so a stale scheme cannot pass.
    const Case cases[] = {
        {"light", 1, Scheme::Light},
        {"dark", 2, Scheme::Dark},
        {"auto", 2, Scheme::Light},
        {"auto", 1, Scheme::Dark},
    };
    for (const Case& c : cases) {
        // As `podcasts-cli config Theme` writes it while the window is away.
        setting = QString::fromLatin1(c.setting);
        // sendEvent delivers before it returns, so the return to the front is handled ahead of the
        // desktop's signal.
        QApplicationStateChangeEvent back(Qt::ApplicationActive);
        QCoreApplication::sendEvent(qApp, &back);
        DesktopChangesTo(c.desktop);
        EXPECT_TRUE(WaitUntil([&] { return DeviceTheme::CurrentScheme() == c.scheme; }))
            << c.setting << " on a desktop of " << c.desktop;
    }
}

TEST_F(ThemeFollowerTest, WithoutAPortalTheDesktopPaletteDecides)
{
    // Nothing answers on the bus: the start is not held up, and the palette
    // the desktop sets while the program runs chooses.
    ui::DeviceThemeFollower follower([this] { return setting; }, client);
    EXPECT_EQ(DeviceTheme::CurrentScheme(), Scheme::Light);
    QLineEdit field;
    field.resize(100, 24);
    QCheckBox box(QStringLiteral("Check"));
    box.resize(100, 24);
    const QImage lightField = field.grab().toImage();

    QPalette dark = desktopPalette;
    // Just the window colour changes, which is enough to count as a dark desktop.
    dark.setColor(QPalette::Window, QColor(40, 40, 40));
    QApplication::setPalette(dark);
    EXPECT_TRUE(WaitUntil([] { return DeviceTheme::CurrentScheme() == Scheme::Dark; }));
    // The scheme's own palette is in force, and the desktop's is still known.
    EXPECT_EQ(field.palette().color(QPalette::Base), DeviceTheme::Window());
    EXPECT_EQ(box.palette().color(QPalette::WindowText), DeviceTheme::WindowText());
    EXPECT_LT(MeanLightness(field.grab().toImage()), 96);
    EXPECT_EQ(follower.Desktop(), Scheme::Dark);

    QApplication::setPalette(desktopPalette);
    EXPECT_TRUE(WaitUntil([] { return DeviceTheme::CurrentScheme() == Scheme::Light; }));
    EXPECT_EQ(QApplication::palette(), desktopPalette);
    EXPECT_EQ(field.grab().toImage(), lightField);
}

TEST(DeviceThemeTranslate, EachColourKeepsItsRoleAcrossSchemes)
{
    using Use = DeviceTheme::Use;
    struct Case {
        QColor (*role)();
        Use use;
    };
    const Case cases[] = {
        {&DeviceTheme::Window, Use::Surface},
        {&DeviceTheme::ChooserFace, Use::Surface},
        {&DeviceTheme::ButtonFace, Use::Surface},
        {&DeviceTheme::BarTop, Use::Surface},
        {&DeviceTheme::WindowText, Use::Text},
        {&DeviceTheme::HighlightText, Use::Text},
        {&DeviceTheme::GrayText, Use::Text},
    };
    for (const Case& c : cases) {
        // A role returns the colour of the scheme in force, so the scheme is switched before each
        // call.
        DeviceTheme::SetScheme(Scheme::Light);
        const QColor light = c.role();
        DeviceTheme::SetScheme(Scheme::Dark);
        const QColor dark = c.role();
        EXPECT_EQ(DeviceTheme::Translate(light, Scheme::Light, Scheme::Dark, c.use), dark)
            << light.name().toStdString();
        EXPECT_EQ(DeviceTheme::Translate(dark, Scheme::Dark, Scheme::Light, c.use), light)
            << dark.name().toStdString();
    }
    DeviceTheme::SetScheme(Scheme::Light);
    // White is the light window and the selected text: each by its use.
    EXPECT_EQ(DeviceTheme::Translate(Qt::white, Scheme::Light, Scheme::Dark, Use::Text), QColor(Qt::white));
    EXPECT_NE(
        DeviceTheme::Translate(Qt::white, Scheme::Light, Scheme::Dark, Use::Surface), QColor(Qt::white));
    // A colour of neither scheme stays.
    EXPECT_EQ(DeviceTheme::Translate(QColor(1, 2, 3), Scheme::Light, Scheme::Dark), QColor(1, 2, 3));
}

} // namespace
