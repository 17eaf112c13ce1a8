// SPDX-License-Identifier: MIT
// The program's start-up as separate processes: one instance per user and
// name, a second start bringing the first forward, and the reload request.
#include "PodcastsApp.h"
#include "helpers/ScopedEnv.h"
#include "platform/Registry.h"
#include "platform/SingleInstance.h"
#include "settings/CSettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Holds the folders and the environment for starting the real program as separate processes.
// Programs started from one object share a runtime folder and a device root and therefore meet as
// instances, while two objects keep their programs apart. A test usually starts a first program
// with Environment, waits until the path from ServerPath exists, and then uses Run for the starts
// that are expected to end by themselves. The object must outlive those processes, since its
// temporary folder goes with it.
class ProgramRun {
public:
    ProgramRun()
    {
        // mkpath follows the umask, so the mode is set separately. A runtime folder has to belong
        // to its user alone.
        QDir().mkpath(Runtime());
        ::chmod(QFile::encodeName(Runtime()).constData(), 0700);
    }
    QString Runtime() const { return m_dir.path() + QStringLiteral("/run"); }
    // Only named here, not created, so a test can tell from its existence whether the program
    // wrote to the device.
    QString DeviceRoot() const { return m_dir.path() + QStringLiteral("/device"); }

    QProcessEnvironment Environment(bool display = true) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PODCASTS_DEVICE_ROOT"), DeviceRoot());
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), Runtime());
        env.insert(QStringLiteral("PODCASTS_TRACE"), QStringLiteral("1"));
        // The variable makes a program quit once its window is shown. Inherited from the caller's
        // shell, it would end the first instances that have to keep running, so tests that want it
        // add it themselves.
        env.remove(QStringLiteral("PODCASTS_EXIT_WHEN_SHOWN"));
        if (display) {
            // Qt's offscreen platform needs no display server, so the windows work on a build
            // machine too.
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        } else {
            // All three have to go, as each of them alone could still lead Qt to a platform or a
            // display.
            env.remove(QStringLiteral("QT_QPA_PLATFORM"));
            env.remove(QStringLiteral("DISPLAY"));
            env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        }
        return env;
    }

    /// Runs the program to its end; its exit code, or -1 when it did not end.
    int Run(const QStringList& args, const QProcessEnvironment& env, QByteArray* out = nullptr,
        QByteArray* err = nullptr)
    {
        // Blocks the calling thread without running its event loop, so it does not suit a test
        // whose own thread has to answer the program.
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(PODCASTS_GUI), args);
        // After 30 seconds the process is killed and waited for, so none is left behind. out and
        // err then keep what they held before.
        if (!p.waitForFinished(30000)) {
            p.kill();
            p.waitForFinished();
            return -1;
        }
        // A null pointer means that the caller does not want this stream. Otherwise the array is
        // overwritten, not added to, so it holds the output of the last run only.
        if (out)
            *out = p.readAllStandardOutput();
        if (err)
            *err = p.readAllStandardError();
        // exitCode has a meaning only after a normal exit, so a crash is reported as -1 too and
        // cannot pass for an expected code.
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }

    /// The path the first instance listens on, for this run's folders.
    QString ServerPath() const
    {
        // The path is worked out in this process, so the variable the programs get through
        // Environment must be set here as well for the duration of the call.
        ScopedEnv runtime("XDG_RUNTIME_DIR", Runtime().toUtf8());
        // The temporary object is only asked for its path. It does not call TryAcquire, so it does
        // not compete with the program for the lock.
        return platform::SingleInstance(QStringLiteral("Podcasts"), DeviceRoot()).ServerPath();
    }

private:
    QTemporaryDir m_dir;
};

// waitForStarted says only that the process exists. The tests wait for the server path to appear
// before they start a second program, which then has something to talk to. With the default there
// are 20000 / 50 = 400 looks at the path.
bool WaitForFile(const QString& path, int ms = 20000)
{
    for (int waited = 0; waited < ms; waited += 50) {
        if (QFileInfo::exists(path))
            return true;
        QThread::msleep(50);
    }
    return false;
}

/// Reads a running program's standard error until it holds every line, or
/// the time is up; what it read.
QByteArray WaitForTrace(QProcess& program, const QList<QByteArray>& lines, int ms = 20000)
{
    QByteArray trace;
    // Searches all that has been read so far, so a line split between two reads is still found and
    // the order of the lines does not matter.
    const auto complete = [&] {
        for (const QByteArray& line : lines) {
            if (!trace.contains(line))
                return false;
        }
        return true;
    };
    // The limit counts rounds: by default 20000 / 100 = 200, each waiting up to 100 ms. No event
    // loop runs here, so it is the waiting call that takes in the program's output.
    for (int waited = 0; waited < ms && !complete(); waited += 100) {
        program.waitForReadyRead(100);
        trace += program.readAllStandardError();
    }
    // Returned even when lines are missing, so the caller can check each one and print what did
    // arrive. Text read here is gone from the process object.
    return trace;
}

} // namespace

// The trace proves the hand-over across processes: Step 1 must appear in the second program's
// output, Steps 2 and 3 in the first one's.
TEST(TwoInstances, ASecondStartBringsTheFirstForwardAndAReloadReachesIt)
{
    ProgramRun run;
    QProcess first;
    first.setProcessEnvironment(run.Environment());
    first.start(QStringLiteral(PODCASTS_GUI), {});
    ASSERT_TRUE(first.waitForStarted());
    ASSERT_TRUE(WaitForFile(run.ServerPath()));

    QByteArray said;
    // Exit code 1 stands for another instance already running, and the first window is brought
    // forward.
    EXPECT_EQ(run.Run({}, run.Environment(), nullptr, &said), 1);
    EXPECT_TRUE(said.contains("podcasts: already running: brought it to the front\n")) << said.constData();
    // Text that is neither a link nor a file nor the switch is treated like a start without
    // arguments.
    EXPECT_EQ(run.Run({QStringLiteral("some other text")}, run.Environment()), 1);
    QByteArray secondTrace;
    // The switch is compared without regard to case.
    EXPECT_EQ(run.Run({QStringLiteral("-RELOAD")}, run.Environment(), nullptr, &secondTrace), 1);
    EXPECT_TRUE(
        secondTrace.contains("[CMainFrame::ActivatePreviousInstance] Reload Episode List ========[Step 1]"));
    EXPECT_TRUE(secondTrace.contains("podcasts: reload sent to the running program\n"));
    // A second start must not end the first one, whatever arguments it was given.
    EXPECT_EQ(first.state(), QProcess::Running);

    QByteArray firstTrace;
    // At most 100 rounds of up to 100 ms, about ten seconds, as the first program handles the
    // request in its own time.
    for (int i = 0; i < 100 && !firstTrace.contains("[Step 3]"); ++i) {
        first.waitForReadyRead(100);
        firstTrace += first.readAllStandardError();
    }
    EXPECT_TRUE(firstTrace.contains("[CMainFrame::OnChannelRefresh] Reload Episode List ========[Step 2]"));
    EXPECT_TRUE(firstTrace.contains("[CMainFrame::OnChannelRefresh] Reload Episode List ========[Step 3]"));
    first.terminate();
    // Waits for the end, so the program no longer uses the temporary folder when run removes it.
    first.waitForFinished();
}

// Unlike a plain second start, which ends with 1, a start whose link or file was taken over ends
// with 0.
TEST(TwoInstances, ALinkOrAnOpmlFileGivenToASecondStartReachesTheFirst)
{
    ProgramRun run;
    QProcess first;
    first.setProcessEnvironment(run.Environment());
    first.start(QStringLiteral(PODCASTS_GUI), {});
    ASSERT_TRUE(first.waitForStarted());
    ASSERT_TRUE(WaitForFile(run.ServerPath()));

    // What a web browser starts for a podcast link, and a file manager for a
    // file: handed over, it is done, so the desktop's opener reports success.
    EXPECT_EQ(run.Run({QStringLiteral("feed:https://127.0.0.1/show.rss")}, run.Environment()), 0);
    QTemporaryDir files;
    // The space in the name checks that the path arrives as one piece.
    const QString opml = files.path() + QStringLiteral("/my channels.opml");
    QFile file(opml);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(
        "<opml version=\"1.0\"><body><outline text=\"a\" xmlUrl=\"http://127.0.0.1/a\"/></body></opml>");
    // Closed before the start below, so that the program finds the whole document on disk.
    file.close();
    EXPECT_EQ(run.Run({opml}, run.Environment()), 0);
    EXPECT_EQ(first.state(), QProcess::Running);

    // The leading feed: is taken off and the https address inside it is kept. Trace lines end in a
    // carriage return and a newline, which also pins down the end of the address.
    const QByteArray enterUrl = "<TobPly> : [CEnterUrlDlg::SetUrl] https://127.0.0.1/show.rss\r\n";
    const QByteArray import = "<TobPly> : [CTobrinPlayerView::OpenLink] OPML file " + opml.toUtf8() + "\r\n";
    // Both requests were accepted before this point, but the first program may trace them later,
    // so they are waited for together.
    const QByteArray trace = WaitForTrace(first, {enterUrl, import});
    EXPECT_TRUE(trace.contains(enterUrl)) << trace.constData();
    EXPECT_TRUE(trace.contains(import)) << trace.constData();
    first.terminate();
    first.waitForFinished();
}

TEST(TwoInstances, ReloadWithoutARunningInstanceExitsWithOneAndWritesNoSettings)
{
    ProgramRun run;
    QByteArray said;
    EXPECT_EQ(run.Run({QStringLiteral("-reload")}, run.Environment(), nullptr, &said), 1);
    EXPECT_TRUE(said.contains("podcasts: not running: nothing to reload\n")) << said.constData();
    // The environment names this folder but nothing has created it, so its absence shows that the
    // reload wrote nothing to the device.
    EXPECT_FALSE(QFileInfo::exists(run.DeviceRoot()));
    // And the lock it took is free again: a normal start runs.
    QProcessEnvironment env = run.Environment();
    // Makes the next program end by itself after showing its window, so Run can return and
    // shown-at-ms= proves that a window came up.
    env.insert(QStringLiteral("PODCASTS_EXIT_WHEN_SHOWN"), QStringLiteral("1"));
    QByteArray out;
    EXPECT_EQ(run.Run({}, env, &out), 0);
    EXPECT_TRUE(out.contains("shown-at-ms="));
}

TEST(TwoInstances, AnInstanceThatNeverShowsItsWindowIsWaitedForThenIgnored)
{
    ProgramRun run;
    // Set before the holder is used, so that it and the program look for the lock in the same
    // folder.
    ScopedEnv runtime("XDG_RUNTIME_DIR", run.Runtime().toUtf8());
    // This process plays the first instance, with the same name and device root that the program
    // uses.
    platform::SingleInstance holder(QStringLiteral("Podcasts"), run.DeviceRoot());
    // The lock is held, but Listen is not called, so the program meets a lock whose owner does not
    // answer.
    ASSERT_EQ(holder.TryAcquire(), 1);
    QProcessEnvironment env = run.Environment();
    env.insert(QStringLiteral("PODCASTS_EXIT_WHEN_SHOWN"), QStringLiteral("1"));
    QByteArray out;
    // It must give up waiting within the 30 seconds that Run allows, and then open its own window
    // as if it were alone.
    EXPECT_EQ(run.Run({}, env, &out), 0);
    EXPECT_TRUE(out.contains("shown-at-ms="));
}

// A hand-over that the running window does not take ends the second start:
// it says why and never opens a second window on the device.
TEST(TwoInstances, ALinkTooLongToHandOverEndsTheSecondStartWithTheReason)
{
    ProgramRun run;
    QProcess first;
    first.setProcessEnvironment(run.Environment());
    first.start(QStringLiteral(PODCASTS_GUI), {});
    ASSERT_TRUE(first.waitForStarted());
    ASSERT_TRUE(WaitForFile(run.ServerPath()));

    QProcessEnvironment env = run.Environment();
    // Makes a wrongly opened second window visible: the program would print shown-at-ms= and exit
    // with 0, instead of staying open until Run kills it.
    env.insert(QStringLiteral("PODCASTS_EXIT_WHEN_SHOWN"), QStringLiteral("1"));
    // 23 characters of prefix and 17 * 1024 = 17408 letters make a link of 17431 characters.
    const QString link = QStringLiteral("feed:https://127.0.0.1/") + QString(17 * 1024, u'a');
    QByteArray out;
    QByteArray err;
    EXPECT_EQ(run.Run({link}, env, &out, &err), 1);
    EXPECT_TRUE(err.contains("podcasts: not handed to the running program: the request is"))
        << err.constData();
    EXPECT_FALSE(out.contains("shown-at-ms=")) << "no second window";
    // The oversized request must not harm the program that was already running.
    EXPECT_EQ(first.state(), QProcess::Running);
    first.terminate();
    first.waitForFinished();
}

// The holder lives in this process and does listen, so its answer can be chosen: it refuses each
// request. That must end the second start, unlike a holder that does not answer at all.
TEST(TwoInstances, AHandOverTheRunningInstanceRefusesEndsTheSecondStart)
{
    ProgramRun run;
    ScopedEnv runtime("XDG_RUNTIME_DIR", run.Runtime().toUtf8());
    platform::SingleInstance holder(QStringLiteral("Podcasts"), run.DeviceRoot());
    ASSERT_EQ(holder.TryAcquire(), 1);
    int asked = 0;
    ASSERT_TRUE(holder.Listen([&](const QByteArray&) {
        ++asked;
        // False is the refusal that the second program reports on its standard error.
        return false;
    }));
    QProcessEnvironment env = run.Environment();
    env.insert(QStringLiteral("PODCASTS_EXIT_WHEN_SHOWN"), QStringLiteral("1"));
    // Started directly and not through Run, which would block this thread: the holder could not
    // answer and the program would wait in vain.
    QProcess second;
    second.setProcessEnvironment(env);
    second.start(QStringLiteral(PODCASTS_GUI), {QStringLiteral("feed:https://127.0.0.1/show.rss")});
    ASSERT_TRUE(second.waitForStarted());
    // The holder answers from this thread's event loop.
    for (int i = 0; i < 600 && second.state() != QProcess::NotRunning; ++i) {
        // Each round gives the holder up to 50 ms to answer and then the process up to 50 ms to
        // end, so 600 rounds last about a minute at most.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        second.waitForFinished(50);
    }
    // Exit code and output are final only once the process has ended, so the test stops here if it
    // has not.
    ASSERT_EQ(second.state(), QProcess::NotRunning);
    EXPECT_EQ(second.exitCode(), 1);
    const QByteArray err = second.readAllStandardError();
    EXPECT_TRUE(err.contains("podcasts: not handed to the running program: the running program refused"))
        << err.constData();
    EXPECT_FALSE(second.readAllStandardOutput().contains("shown-at-ms="));
    // Shows that the refusal came from the callback and not from a failed connection. How often
    // the program asks is left open.
    EXPECT_GT(asked, 0);
}

TEST(TwoInstances, AnotherDeviceRootIsAnotherDeviceAndStarts)
{
    ProgramRun run;
    QProcess first;
    first.setProcessEnvironment(run.Environment());
    first.start(QStringLiteral(PODCASTS_GUI), {});
    ASSERT_TRUE(first.waitForStarted());
    ASSERT_TRUE(WaitForFile(run.ServerPath()));

    QTemporaryDir otherRoot;
    QProcessEnvironment env = run.Environment();
    // Only the device root changes. The runtime folder stays the same, so the two programs are
    // kept apart by the root alone.
    env.insert(QStringLiteral("PODCASTS_DEVICE_ROOT"), otherRoot.path());
    env.insert(QStringLiteral("PODCASTS_EXIT_WHEN_SHOWN"), QStringLiteral("1"));
    QByteArray out;
    EXPECT_EQ(run.Run({}, env, &out), 0);
    EXPECT_TRUE(out.contains("shown-at-ms="));
    // The first program must not have been asked to give way.
    EXPECT_EQ(first.state(), QProcess::Running);
    first.terminate();
    first.waitForFinished();
}

TEST(TwoInstances, AFolderAnotherUserMadeInTheTemporaryFolderIsPassedOver)
{
    // Without XDG_RUNTIME_DIR the lock goes under the temporary folder, where
    // anyone may have made "podcasts-<uid>" first; here it is open to all.
    ProgramRun run;
    QTemporaryDir tmp;
    QTemporaryDir home;
    // For user 1000 this is podcasts-1000, the name the program itself would choose.
    const QString taken = tmp.path() + QStringLiteral("/podcasts-%1").arg(::getuid());
    ASSERT_TRUE(QDir().mkpath(taken));
    ::chmod(QFile::encodeName(taken).constData(), 0777);
    QProcessEnvironment env = run.Environment();
    env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    env.insert(QStringLiteral("TMPDIR"), tmp.path());
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("PODCASTS_EXIT_WHEN_SHOWN"), QStringLiteral("1"));
    QByteArray out;
    QByteArray err;
    EXPECT_EQ(run.Run({}, env, &out, &err), 0) << err.constData();
    EXPECT_TRUE(out.contains("shown-at-ms="));
    // Still empty: the program did not put its lock into the folder that is open to others.
    EXPECT_TRUE(QDir(taken).isEmpty());
    // The place it turns to instead lies under the home folder, which is why HOME points to a
    // temporary folder as well.
    EXPECT_TRUE(QFileInfo(home.path() + QStringLiteral("/.cache/podcasts-run")).isDir());

    // With no private folder at all it says why and exits non-zero.
    env.insert(QStringLiteral("HOME"), QStringLiteral("/"));
    // The folder under TMPDIR is still there and still open to all, and an ordinary user cannot
    // create folders in the root directory, so no place is left.
    EXPECT_NE(run.Run({}, env, &out, &err), 0);
    EXPECT_TRUE(err.contains("podcasts: cannot start: no private folder")) << err.constData();
}

// The copy and the build's own program share the runtime folder and the device root. They differ
// only in the language file beside the copy, so the name read from it is what keeps them apart.
TEST(TwoInstances, ALanguageFileNamesTheInstanceSoDifferentNamesDoNotMeet)
{
    ProgramRun run;
    QTemporaryDir copyDir;
    const QString copy = copyDir.path() + QStringLiteral("/podcasts");
    // The language file is looked for beside the program under the program's own name. A copy
    // keeps it away from the build folder, where it would affect the other tests.
    ASSERT_TRUE(QFile::copy(QStringLiteral(PODCASTS_GUI), copy));
    QFile::setPermissions(copy, QFile::permissions(copy) | QFileDevice::ExeOwner);
    QProcessEnvironment env = run.Environment();
    // Both are fixed so that the program looks for the .0409 file, the one for US English,
    // whatever the locale of the machine.
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("en_US.UTF-8"));
    env.insert(QStringLiteral("LANG"), QStringLiteral("en_US.UTF-8"));
    // An entry is a number, a tab and the text, and entry 128 supplies the instance name. The file
    // is closed when the lambda returns, before the next start reads it.
    auto writeLanguage = [&](const QByteArray& line) {
        QFile mui(copy + QStringLiteral(".0409.mui"));
        ASSERT_TRUE(mui.open(QIODevice::WriteOnly | QIODevice::Truncate));
        mui.write(line);
    };

    writeLanguage("128\tPodcasts (test language)\n");
    QProcess first;
    first.setProcessEnvironment(env);
    first.start(copy, {});
    ASSERT_TRUE(first.waitForStarted());
    {
        // The path is worked out from the translated name, so its appearance already shows that
        // the first program took its name from the file.
        ScopedEnv runtime("XDG_RUNTIME_DIR", run.Runtime().toUtf8());
        ASSERT_TRUE(
            WaitForFile(platform::SingleInstance(QStringLiteral("Podcasts (test language)"), run.DeviceRoot())
                            .ServerPath()));
    }
    // The program without the language file has another name: it starts.
    QProcessEnvironment shown = env;
    shown.insert(QStringLiteral("PODCASTS_EXIT_WHEN_SHOWN"), QStringLiteral("1"));
    // Run starts the build's program and not the copy, so it finds no instance of its own name and
    // shows a window.
    EXPECT_EQ(run.Run({}, shown), 0);
    // A second start of the same program finds the first.
    QProcess second;
    second.setProcessEnvironment(env);
    second.start(copy, {});
    EXPECT_TRUE(second.waitForFinished(30000));
    // Same name, same root: the copy meets its running twin and ends with the code of a second
    // start.
    EXPECT_EQ(second.exitCode(), 1);
    first.terminate();
    first.waitForFinished();

    // An empty instance name is a failure before anything is made.
    writeLanguage("128\t\n");
    QProcess empty;
    empty.setProcessEnvironment(env);
    empty.start(copy, {});
    EXPECT_TRUE(empty.waitForFinished(30000));
    // A process passes on only the low eight bits of its exit code, so the constant is cut down in
    // the same way before comparing.
    EXPECT_EQ(empty.exitCode(), platform::SingleInstance::kEFail & 0xFF);
}

TEST(StartUp, AFirstStartWithALinkOpensEnterUrlFilledWithItsWebAddress)
{
    ProgramRun run;
    QProcess first;
    first.setProcessEnvironment(run.Environment());
    first.start(QStringLiteral(PODCASTS_GUI), {QStringLiteral("itpc://127.0.0.1/show.xml")});
    ASSERT_TRUE(first.waitForStarted());
    // Here itpc: is replaced by http:, while the feed:https: form in the hand-over test keeps its
    // inner address.
    const QByteArray line = "<TobPly> : [CEnterUrlDlg::SetUrl] http://127.0.0.1/show.xml\r\n";
    // No other instance is running, so the program handles the link itself and its own trace holds
    // the line.
    const QByteArray trace = WaitForTrace(first, {line});
    EXPECT_TRUE(trace.contains(line)) << trace.constData();
    first.terminate();
    first.waitForFinished();
}

TEST(StartUp, WithoutADisplayItSaysSoAndExitsNonZero)
{
    ProgramRun run;
    QByteArray err;
    const int code = run.Run({}, run.Environment(false), nullptr, &err);
    // A code of its own, apart from the 1 for a running instance. It also excludes a crash or a
    // hang, which Run would report as -1.
    EXPECT_EQ(code, 2);
    EXPECT_TRUE(err.contains(PodcastsApp::NoDisplayMessage().toUtf8()));
}

TEST(StartUp, HelpAndVersionAnswerOnTheTerminalWithOrWithoutADisplay)
{
    ProgramRun run;
    // The run without a display shows that these switches are answered before one is needed.
    for (const bool display : {false, true}) {
        QByteArray out;
        QByteArray err;
        EXPECT_EQ(run.Run({QStringLiteral("--help")}, run.Environment(display), &out, &err), 0)
            << err.constData();
        EXPECT_TRUE(out.startsWith("Usage: podcasts [URL | FILE]\n")) << out.constData();
        EXPECT_TRUE(out.contains("--version")) << out.constData();
        // The switch counts even after a link: the usage is printed and the link is not opened.
        EXPECT_EQ(run.Run({QStringLiteral("feed://127.0.0.1/x.rss"), QStringLiteral("-h")},
                      run.Environment(display), &out, &err),
            0);
        EXPECT_TRUE(out.startsWith("Usage: podcasts")) << out.constData();
        EXPECT_EQ(run.Run({QStringLiteral("--version")}, run.Environment(display), &out, &err), 0);
        // Compared as a whole, so the version line is all that goes to standard output.
        EXPECT_EQ(out, QByteArray("podcasts " PODCASTS_VERSION "\n"));
        // Run overwrites err, so this looks at the --version run alone.
        EXPECT_FALSE(err.contains(PodcastsApp::NoDisplayMessage().toUtf8())) << err.constData();
    }
}

// Calls the function in this process. The first entry, the program's path, is dropped and the
// others are joined with one space. Their case is kept, since ignoring case is left to the
// comparison with the switch.
TEST(StartUp, CommandLineIsTheTextAfterTheProgram)
{
    EXPECT_EQ(PodcastsApp::CommandLine({QStringLiteral("/x/podcasts")}), QString());
    EXPECT_EQ(PodcastsApp::CommandLine({QStringLiteral("/x/podcasts"), QStringLiteral("-Reload")}),
        QStringLiteral("-Reload"));
    EXPECT_EQ(PodcastsApp::CommandLine({QStringLiteral("p"), QStringLiteral("-reload"), QStringLiteral("x")}),
        QStringLiteral("-reload x"));
}

struct ZoomCase {
    // Becomes the end of the test's name, so it may hold only letters, digits and underscores.
    const char* name;
    // The area left for the window, which can be smaller than the screen, as in the case with a
    // panel.
    QSize available;
    int zoom;
};

class DefaultZoom : public ::testing::TestWithParam<ZoomCase> { };

TEST_P(DefaultZoom, IsTheLargestThatFitsTheAvailableArea)
{
    EXPECT_EQ(PodcastsApp::DefaultZoom(GetParam().available), GetParam().zoom);
}

// Both sides limit the zoom. 500 x 3000 stops at 2 by its width, though the smaller height of 2160
// allows 5. 1024 x 768 stays at 1 by its height, as its width would do for 2, so one step needs
// more than 768 / 2 = 384. At 200 x 200 not even one step fits, and 1 is still returned.
INSTANTIATE_TEST_SUITE_P(Screens, DefaultZoom,
    ::testing::Values(ZoomCase {"Hd720", {1280, 720}, 1}, ZoomCase {"Xga", {1024, 768}, 1},
        ZoomCase {"Hd1080LessAPanel", {1920, 1050}, 2}, ZoomCase {"Qhd", {2560, 1440}, 3},
        ZoomCase {"Uhd", {3840, 2160}, 5}, ZoomCase {"TallAndNarrow", {500, 3000}, 2},
        ZoomCase {"Tiny", {200, 200}, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// Three sources decide the zoom: PODCASTS_SCALE first, then the zoom kept in the settings, then
// the size of the screen.
TEST(StartUp, TheZoomFitsTheScreenTheChosenOneIsKeptAndPodcastsScaleWins)
{
    ProgramRun run;
    QProcessEnvironment env = run.Environment();
    env.insert(QStringLiteral("PODCASTS_EXIT_WHEN_SHOWN"), QStringLiteral("1"));
    // A scale factor from the caller's environment would change the sizes Qt reports and with them
    // the expected zoom.
    env.remove(QStringLiteral("QT_SCALE_FACTOR"));
    struct Start {
        int chosen; ///< the zoom kept in the settings before the start; 0: none
        const char* scale; ///< PODCASTS_SCALE; nullptr: unset
        // The line expected on standard output. Its newline keeps zoom=2 from matching a longer
        // number.
        const char* shown;
    };
    // The offscreen platform's screen is 800 x 800: zoom 2 fits.
    const Start starts[] = {{0, nullptr, "zoom=2\n"}, {0, "3", "zoom=3\n"}, {1, nullptr, "zoom=1\n"},
        // Chosen on a larger screen: no more than fits this one.
        {5, nullptr, "zoom=2\n"}, {1, "4", "zoom=4\n"}};
    // All starts share one device, so the order counts. The two rows without a kept zoom come
    // first, because a zoom stored by a later row stays in the settings.
    for (const Start& start : starts) {
        if (start.chosen > 0) {
            // The store object ends with this block, before the program opens the same file.
            platform::Registry store;
            store.LoadFrom(run.DeviceRoot() + QStringLiteral("/Windows/registry.json"));
            CSettings::SetWindowZoom(store, std::uint32_t(start.chosen));
        }
        // env is used again in each round, so the variable has to be removed as well as set.
        // Otherwise the third start would still see the 3 of the second.
        if (start.scale)
            env.insert(QStringLiteral("PODCASTS_SCALE"), QString::fromLatin1(start.scale));
        else
            env.remove(QStringLiteral("PODCASTS_SCALE"));
        QByteArray out;
        ASSERT_EQ(run.Run({}, env, &out), 0);
        // A kept 5 comes out as 2, the most that fits, but PODCASTS_SCALE=4 gives 4 on the same
        // screen: the variable is not held to the screen's size and also beats the kept 1.
        EXPECT_TRUE(out.contains(start.shown)) << start.shown << out.constData();
    }
}
