// SPDX-License-Identifier: MIT
#include "PodcastsApp.h"

#include "platform/Clock.h"
#include "platform/Device.h"
#include "platform/MessageLoop.h"
#include "platform/SingleInstance.h"
#include "platform/Strings.h"
#include "platform/Translations.h"
#include "screens/frame/CMainFrame.h"
#include "session/Session.h"
#include "settings/CSettings.h"
#include "ui/DeviceTheme.h"
#include "ui/DeviceThemeFollower.h"
#include "ui/DeviceWindow.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QScreen>
#include <QTimer>

#include <cstdio>
#include <memory>

namespace {

// Peak resident memory of the process so far, in kB; 0 when unknown.
long long PeakResidentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return 0;
}

bool PlatformPluginExists(const QString& name)
{
    const QDir plugins(QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platforms"));
    return !plugins.entryList({QStringLiteral("libq%1*.so").arg(name)}, QDir::Files).isEmpty();
}

} // namespace

bool PodcastsApp::HasDisplay()
{
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        return true;
    if (!qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") && PlatformPluginExists(QStringLiteral("wayland")))
        return true;
    const QString display = qEnvironmentVariable("DISPLAY");
    if (display.isEmpty())
        return false;
    // A local display ":N" answers on its socket; a remote one is trusted.
    if (display.startsWith(QLatin1Char(':')) || display.startsWith(QLatin1String("unix:"))) {
        const QString number = display.section(QLatin1Char(':'), 1).section(QLatin1Char('.'), 0, 0);
        return QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X") + number);
    }
    return true;
}

QString PodcastsApp::NoDisplayMessage()
{
    return QStringLiteral("podcasts: no display to show the program on. Start it from a desktop session, "
                          "or set DISPLAY (X11) or WAYLAND_DISPLAY.");
}

QString PodcastsApp::CommandLine(const QStringList& arguments)
{
    return arguments.mid(1).join(QLatin1Char(' '));
}

FeedLink PodcastsApp::LinkOf(const QStringList& arguments, const QString& workingDir)
{
    for (const QString& argument : arguments.mid(1)) {
        const FeedLink link = FeedLink::FromArgument(argument, workingDir);
        if (link.kind != FeedLink::Kind::None)
            return link;
    }
    return {};
}

QString PodcastsApp::DesktopId() { return QStringLiteral(PODCASTS_APP_ID); }

int PodcastsApp::DefaultZoom(const QSize& available)
{
    // Room for the window manager's title bar and frame, which are not zoomed.
    constexpr int kDecorationHeight = 40;
    constexpr int kDecorationWidth = 8;
    const QSize window = ui::DeviceWindow::ScreenSize(false);
    const int byWidth = (available.width() - kDecorationWidth) / window.width();
    const int byHeight = (available.height() - kDecorationHeight) / window.height();
    return qMax(1, qMin(byWidth, byHeight));
}

int PodcastsApp::ResetZoom()
{
    bool ok = false;
    const int asked = qEnvironmentVariableIntValue("PODCASTS_SCALE", &ok);
    if (ok && asked >= 1)
        return qMin(asked, ui::DeviceWindow::kMaxZoom);
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? DefaultZoom(screen->availableGeometry().size()) : 1;
}

int PodcastsApp::StartZoom(Session& session)
{
    if (!qEnvironmentVariableIsEmpty("PODCASTS_SCALE"))
        return ResetZoom();
    // The zoom chosen on a larger screen must not put the soft keys off
    // this one: never more than fits.
    const int fits = ResetZoom();
    if (const std::optional<std::uint32_t> chosen = CSettings::GetWindowZoom(session.Settings().Store()))
        return qMin(int(*chosen), fits);
    return fits;
}

int PodcastsApp::Main(int argc, char** argv)
{
    const bool display = HasDisplay();
    std::unique_ptr<QCoreApplication> app;
    if (display)
        app = std::make_unique<QApplication>(argc, argv);
    else
        app = std::make_unique<QCoreApplication>(argc, argv);

    // The locale's translation first; a language file beside the program
    // still overrides it.
    platform::Translations::Install();
    // 1, 2: the language file beside the program overrides the strings.
    const QString language = platform::Strings::LanguageId(platform::Clock::Locale());
    const QString program = QCoreApplication::applicationFilePath();
    platform::Strings::LoadLanguageFile(platform::Strings::LanguageFileName(program, language));

    // 3, 4: one instance; a reload request never starts the program. A link
    // (a feed address clicked in a web browser, a file opened from the
    // desktop) goes to the running instance when there is one.
    const QString commandLine = CommandLine(QCoreApplication::arguments());
    const bool reload = commandLine.compare(QLatin1String("-reload"), Qt::CaseInsensitive) == 0;
    const FeedLink link = LinkOf(QCoreApplication::arguments(), QDir::currentPath());
    // Held for the whole run by the first instance.
    std::unique_ptr<platform::SingleInstance> lock;
    const int previous = CMainFrame::ActivatePreviousInstance(lock, commandLine, link.ToRequest());
    if (previous == platform::SingleInstance::kEAbort) {
        // The running window holds the device: this start ends, whatever it brought.
        std::fprintf(stderr, "podcasts: not handed to the running program: %s\n",
            qPrintable(CMainFrame::InstanceProblem(lock.get())));
        return 1;
    }
    if (previous < 0) {
        std::fprintf(
            stderr, "podcasts: cannot start: %s\n", qPrintable(CMainFrame::InstanceProblem(lock.get())));
        return previous;
    }
    if (previous == 1) {
        // A link handed over is done, not refused: the desktop's opener
        // (xdg-open) reports any other exit code as a failure to open it.
        if (link.kind != FeedLink::Kind::None) {
            std::fprintf(stderr, "podcasts: handed to the running program\n");
            return 0;
        }
        std::fprintf(stderr, "%s\n",
            reload ? "podcasts: reload sent to the running program"
                   : "podcasts: already running: brought it to the front");
        return previous;
    }
    if (reload) {
        std::fprintf(stderr, "podcasts: not running: nothing to reload\n");
        return 1;
    }
    if (!display) {
        std::fprintf(stderr, "%s\n", qPrintable(NoDisplayMessage()));
        return 2;
    }
    // A second start that only hands over to the first never opens the
    // device. The session outlives the frame and every screen it opens.
    Session session;
    if (!session.Open()) {
        std::fprintf(
            stderr, "podcasts: cannot create the device folder %s\n", qPrintable(platform::Device::Root()));
        return 2;
    }
    QApplication::setFont(ui::DeviceTheme::SystemFont());
    // Chosen before the first window, then kept on what the setting and the
    // desktop ask for while the program runs.
    const ui::DeviceThemeFollower theme(
        [&session] { return CSettings::GetTheme(session.Registry()); }, QDBusConnection::sessionBus());
    QGuiApplication::setDesktopFileName(DesktopId());
    return RunUserInterface(session, lock.get(), link);
}

int PodcastsApp::RunUserInterface(Session& session, platform::SingleInstance* lock, const FeedLink& link)
{
    platform::MessageLoop loop;
    int result = 0;
    {
        CMainFrame frame(session, lock);
        if (!frame.Create())
            return 0;
        // The screens are laid out for a 240 x 320 handheld: the window
        // zooms them so that they read comfortably on a desktop, and keeps
        // the zoom the user chooses.
        const int zoom = StartZoom(session);
        frame.SetDefaultZoom(ResetZoom());
        frame.SetZoom(zoom);
        frame.resize(ui::DeviceWindow::ScreenSize(false) * zoom);
        QObject::connect(&frame, &ui::DeviceWindow::ZoomChanged, &frame, [&session](int chosen) {
            CSettings::SetWindowZoom(session.Settings().Store(), std::uint32_t(chosen));
        });
        frame.show();
        // What was queued or running when the program last ended goes on.
        session.Downloads().Load();
        session.Downloads().Pump();
        frame.OpenLink(link);
        if (qEnvironmentVariableIntValue("PODCASTS_EXIT_WHEN_SHOWN") == 1) {
            // For the start-up benchmark: report when the main view has been
            // painted, then leave as the user would.
            QTimer::singleShot(0, &frame, [&frame]() {
                frame.View().repaint();
                std::fprintf(stdout, "shown-at-ms=%lld\npeak-rss-kb=%lld\nzoom=%d\n",
                    QDateTime::currentMSecsSinceEpoch(), PeakResidentKb(), frame.Zoom());
                std::fflush(stdout);
                platform::Messages::Post(
                    frame.Handle(), platform::WM_COMMAND, platform::WPARAM(ui::ID_APP_EXIT), 0);
            });
        }
        result = QApplication::exec();
    }
    return result;
}
