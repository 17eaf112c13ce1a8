// SPDX-License-Identifier: MIT
// podcasts-cli as a user runs it, on a device root of its own.
#include "helpers/CliProcess.h"
#include "helpers/LoopbackServer.h"
#include "helpers/ScopedEnv.h"
#include "platform/DesktopOpener.h"
#include "platform/Registry.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <mutex>

#include <sys/stat.h>
#include <thread>

namespace {

// Each test gets a new temporary folder, named to the program through PODCASTS_DEVICE_ROOT, and
// runs the built PODCASTS_CLI as a child process that inherits that variable. One run hands its
// state to the next through files under that root. So a test first plants files or runs a command,
// then runs another command and checks its exit code, its two output streams and what it left on
// disk. Several tests call list once just to have the program create its files with their
// defaults.
class CliOnADevice : public ::testing::Test {
protected:
    CliRun Cli(const QStringList& args) { return RunProgram(QStringLiteral(PODCASTS_CLI), args); }
    QString SubscriptionFile() const
    {
        // filePath only joins the names and creates nothing, so whoever writes here first has to
        // make the folders.
        return m_root.filePath(QStringLiteral("Program Files/Podcasts/xml/Podcasts.opml"));
    }
    void WriteSubscriptions(const QByteArray& bytes) const
    {
        // Tests plant this file before the program has run, so the folder tree may not exist yet
        // and opening the file would fail without this.
        QDir().mkpath(QFileInfo(SubscriptionFile()).absolutePath());
        QFile file(SubscriptionFile());
        // A failed ASSERT returns from this helper only. The test is marked as failed but its body
        // runs on.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The file is closed, and its buffer written out, when the local QFile goes out of scope,
        // so the bytes are on disk before the caller starts the program.
        file.write(bytes);
    }

    // Has to stay above m_env: members are built in order of declaration, and the initialiser of
    // m_env reads this folder's path.
    QTemporaryDir m_root;
    ScopedEnv m_env {"PODCASTS_DEVICE_ROOT", m_root.path().toUtf8()};
};

} // namespace

// The count in the message shows how far reading got. With the NUL in front of channel 25, a
// reader that stopped there would report 24 channels, and one that goes on reports all 50.
TEST_F(CliOnADevice, ADamagedSubscriptionFileIsReportedAndKeptAside)
{
    QByteArray body;
    for (int i = 1; i <= 50; ++i) {
        // Puts one NUL byte between two complete elements, after channel 24, so no outline is
        // itself broken.
        if (i == 25)
            body += '\0';
        body += "<outline title=\"Channel " + QByteArray::number(i) + "\" xmlUrl=\"http://example.org/"
            + QByteArray::number(i) + ".xml\"/>\n";
    }
    // Joining QByteArrays goes by their stored size, so the NUL inside body survives. The same
    // text as one C string would end at it.
    const QByteArray damaged = "<opml version=\"1.1\"><head/><body>\n" + body + "</body></opml>\n";
    WriteSubscriptions(damaged);

    const CliRun list = Cli({QStringLiteral("list")});
    ASSERT_TRUE(list.finished);
    EXPECT_EQ(list.exitCode, 0) << list.err.constData();
    // The NUL does not end the document: every channel after it is read too.
    EXPECT_TRUE(list.err.contains("damaged: 50 channel(s) could be read")) << list.err.constData();
    // list prints one line for each channel. The damage report goes to standard error and so does
    // not disturb this count.
    EXPECT_EQ(list.out.count('\n'), 50) << list.out.constData();
    // The end of the copy's name is left to the program, so it is matched with a wildcard, and
    // exactly one copy is expected from one run.
    const QStringList copies
        = QFileInfo(SubscriptionFile()).absoluteDir().entryList({QStringLiteral("Podcasts.opml.damaged-*")});
    ASSERT_EQ(copies.size(), 1);
    // A read-only command leaves the user's file as it was.
    QFile file(SubscriptionFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Compares every byte, the NUL included, so even a rewrite that only dropped the NUL would
    // show.
    EXPECT_EQ(file.readAll(), damaged);
}

// The text output separates channels by newlines and columns by tabs, so a title or address
// holding such characters could pass for extra rows. The character references are decoded by the
// XML reader and reach the program as real control characters.
TEST_F(CliOnADevice, ControlCharactersInTitlesCannotForgeLines)
{
    WriteSubscriptions(
        "<opml version=\"1.1\"><head/><body>"
        "<outline title=\"Evil&#10;new      FAKE\tchannel\" xmlUrl=\"http://example.org/a&#13;b\"/>"
        // &#155; (CSI) reads as windows-1252 "›"; OSC has no character there.
        "<outline title=\"OSC &#157;0;red\" xmlUrl=\"http://example.org/c\"/>"
        "</body></opml>");
    const CliRun list = Cli({QStringLiteral("list")});
    ASSERT_TRUE(list.finished);
    EXPECT_EQ(list.exitCode, 0) << list.err.constData();
    // Two channels give two newlines. The decoded &#10; in the first title would make a third if
    // it were printed as it is.
    EXPECT_EQ(list.out.count('\n'), 2) << list.out.constData();
    EXPECT_TRUE(list.out.contains("Evil\\nnew")) << list.out.constData();
    EXPECT_TRUE(list.out.contains("a\\rb"));
    // 157 is 9d in hexadecimal. The escape ends after these two digits, and the 0 that follows is
    // the title's own text.
    EXPECT_TRUE(list.out.contains("OSC \\x9d0;red"));
    // These two bytes are U+009D in UTF-8, the raw form that must not reach a terminal.
    EXPECT_FALSE(list.out.contains("\xc2\x9d"));
    // JSON keeps the real text, escaped by JSON's own rules.
    const CliRun json = Cli({QStringLiteral("list"), QStringLiteral("--json")});
    // The bytes are the same as in the plain listing, but here the backslash and n are the JSON
    // escape for a newline, which a JSON reader turns back into one.
    EXPECT_TRUE(json.out.contains("Evil\\nnew")) << json.out.constData();
}

TEST_F(CliOnADevice, ADamagedSettingsStoreIsReportedByAReadOnlyCommandAndKeptAside)
{
    // Two settings are needed to tell the generations apart. After the second command the store
    // holds next-player and the copy before it my-player, so the answer at the end shows which of
    // them was used: my-player means that the earlier copy was restored.
    ASSERT_EQ(Cli({QStringLiteral("player"), QStringLiteral("my-player \"%1\"")}).exitCode, 0);
    ASSERT_EQ(Cli({QStringLiteral("player"), QStringLiteral("next-player \"%1\"")}).exitCode, 0);
    const QString store = m_root.filePath(QStringLiteral("Windows/registry.json"));
    QFile file(store);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    const QByteArray whole = file.readAll();
    // Half of a JSON document lacks its closing brackets and cannot be parsed as a whole. The
    // whole size is read first because the cut depends on it.
    ASSERT_TRUE(file.resize(whole.size() / 2));
    file.close();

    // list changes no setting, yet it is the first command to load the cut store, so the report
    // and the copy set aside have to come from it.
    const CliRun list = Cli({QStringLiteral("list")});
    EXPECT_EQ(list.exitCode, 0) << list.err.constData();
    EXPECT_TRUE(list.err.contains("The settings store was damaged")) << list.err.constData();
    EXPECT_EQ(QDir(m_root.filePath(QStringLiteral("Windows")))
                  .entryList({QStringLiteral("registry.json.damaged-*")}, QDir::Files)
                  .size(),
        1);
    // The previous copy is the store before the last player command, which
    // set every type in one save: all of them come back with the earlier one.
    EXPECT_EQ(Cli({QStringLiteral("player")}).out, "my-player \"%1\"\tsetting\n");
}

// The player command is checked when it is set, and again when it is run for
// one that was written into the store by hand.
TEST_F(CliOnADevice, APlayerCommandWithTheFileInsideAWordIsRefusedWithTheReason)
{
    // Unescaped, this is sh -c "echo \"%1\"": the file's place lies inside the quoted script, so
    // the shell would read a file name as part of its program text.
    const QString unsafe = QStringLiteral("sh -c \"echo \\\"%1\\\"\"");
    const CliRun set = Cli({QStringLiteral("player"), unsafe});
    EXPECT_EQ(set.exitCode, 2);
    EXPECT_TRUE(set.err.contains("inside the word echo \"%1\"")) << set.err.constData();
    // The advice passes the file as an argument of its own, which the script reads as $1 and the
    // shell does not parse again.
    EXPECT_TRUE(set.err.contains("sh -c '... \"$1\"' sh %1")) << "the safe form is shown";
    // Asked again after the refusal, the program still names the desktop default, so nothing was
    // stored. Only the end of the line is compared, because the opener's name depends on the
    // machine.
    const QByteArray unset = Cli({QStringLiteral("player")}).out;
    EXPECT_TRUE(unset.endsWith(" %1\tdesktop default\n")) << "nothing changed: " << unset.constData();

    const QString store = m_root.filePath(QStringLiteral("Windows/registry.json"));
    QFile file(store);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QByteArray json = file.readAll();
    file.close();
    // The raw string is the value as JSON spells it, with a backslash before each inner quote.
    // Without this check a store written differently would make the replace below do nothing, and
    // the test would go on with an unchanged store.
    ASSERT_TRUE(json.contains(R"("xdg-open \"%1\"")"));
    // Decoded from JSON, the new value is the same command as in unsafe above. It gets into the
    // store without passing the check that the player command makes.
    json.replace(R"("xdg-open \"%1\"")", R"("sh -c \"echo \\\"%1\\\"\"")");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(json);
    file.close();
    // The file handed over exists, so its absence cannot be the reason for the failure below.
    const QString media = m_root.filePath(QStringLiteral("a.mp3"));
    QFile audio(media);
    ASSERT_TRUE(audio.open(QIODevice::WriteOnly));
    audio.write("ID3");
    audio.close();
    const CliRun play = Cli({QStringLiteral("play-files"), media});
    // The same command gives exit code 2 when it is refused as an argument and 1 when it is met in
    // the store while playing.
    EXPECT_EQ(play.exitCode, 1);
    EXPECT_TRUE(play.err.contains("inside the word echo \"%1\"")) << play.err.constData();

    // Here %1 is a word of its own. In sh -c the word after the script becomes $0, so the file
    // arrives as $1. The command is accepted, replaces the one written by hand and is shown again
    // unchanged.
    const QString safe = QStringLiteral("sh -c 'exec true \"$1\"' sh %1");
    EXPECT_EQ(Cli({QStringLiteral("player"), safe}).exitCode, 0);
    EXPECT_EQ(Cli({QStringLiteral("player")}).out, (safe + QStringLiteral("\tsetting\n")).toUtf8());
}

// Ten processes change one subscription file at the same time. If each read, added and saved
// without regard to the others, a late save would drop channels whose runs had already reported
// success.
TEST_F(CliOnADevice, TenSubscribesAtOnceAllLand)
{
    LoopbackServer server;
    // The number in the path comes back in the title, so /feed/7 is listed as Show 7 and each run
    // can be told apart.
    server.Http().Get(R"(/feed/(\d+))", [](const httplib::Request& q, httplib::Response& r) {
        r.set_content("<rss version=\"2.0\"><channel><title>Show " + std::string(q.matches[1])
                + "</title><item><title>x</title></item></channel></rss>",
            "application/rss+xml");
    });
    ASSERT_TRUE(server.Start());
    ASSERT_EQ(Cli({QStringLiteral("list")}).exitCode, 0); // the device, seeded
    // A QProcess can be neither copied nor moved, so the vector holds pointers. Cli is no use
    // here, as it returns only with the result of a run.
    std::vector<std::unique_ptr<QProcess>> runs;
    for (int i = 0; i < 10; ++i) {
        auto p = std::make_unique<QProcess>();
        p->start(QStringLiteral(PODCASTS_CLI),
            {QStringLiteral("subscribe"), server.Url(QStringLiteral("/feed/%1").arg(i))});
        runs.push_back(std::move(p));
    }
    // Waiting starts only after all ten have been started. Waiting inside the first loop would run
    // them one after another.
    for (auto& p : runs) {
        ASSERT_TRUE(p->waitForFinished(60000));
        EXPECT_EQ(p->exitCode(), 0) << p->readAllStandardError().constData();
        EXPECT_TRUE(p->readAllStandardOutput().contains("added."));
    }
    // The exit codes alone would not show a lost channel, so the saved result is read back by a
    // new process. The tab after the number marks the end of the title column.
    const CliRun list = Cli({QStringLiteral("list")});
    for (int i = 0; i < 10; ++i)
        EXPECT_TRUE(list.out.contains(QStringLiteral("Show %1\t").arg(i).toUtf8()))
            << i << list.out.constData();
    // Each run fetched into a file of its own and left none behind.
    const QStringList temps = QDir(m_root.filePath(QStringLiteral("Program Files/Podcasts/xml")))
                                  .entryList({QStringLiteral("_temp_*")}, QDir::Files);
    EXPECT_TRUE(temps.isEmpty()) << temps.join(u' ').toStdString();
}

TEST_F(CliOnADevice, SettingThePlayerIsOneSaveOfTheStore)
{
    // Makes a first generation of the store, so that the player command below has something to put
    // into the backup.
    ASSERT_EQ(Cli({QStringLiteral("list")}).exitCode, 0); // the store, with its defaults
    const CliRun set = Cli({QStringLiteral("player"), QStringLiteral("new-player \"%1\"")});
    ASSERT_EQ(set.exitCode, 0) << set.err.constData();
    // Saved once: the generation before it knows nothing of the new player.
    QFile previous(m_root.filePath(QStringLiteral("Windows/registry.json.bak")));
    ASSERT_TRUE(previous.open(QIODevice::ReadOnly));
    const QByteArray before = previous.readAll();
    // The default opener shows that the backup is a real earlier store. Had the command saved type
    // by type, the backup would be the store after the last save but one and would already name
    // new-player.
    EXPECT_TRUE(before.contains("xdg-open"));
    EXPECT_FALSE(before.contains("new-player"));
    EXPECT_EQ(Cli({QStringLiteral("player")}).out, "new-player \"%1\"\tsetting\n");
}

TEST_F(CliOnADevice, ExportToStandardOutputWritesTheDocumentAloneAndAFolderIsRefused)
{
    WriteSubscriptions("<opml version=\"1.1\"><head/><body><outline title=\"Show\" "
                       "xmlUrl=\"http://example.org/show.xml\"/></body></opml>\n");
    const CliRun out = Cli({QStringLiteral("export"), QStringLiteral("-")});
    EXPECT_EQ(out.exitCode, 0) << out.err.constData();
    // Together with the check of the end, this shows that no message is mixed into the document,
    // which matters when the output is piped on.
    EXPECT_TRUE(out.out.startsWith("<?xml")) << out.out.constData();
    EXPECT_TRUE(out.out.contains("xmlUrl=\"http://example.org/show.xml\"")) << out.out.constData();
    EXPECT_TRUE(out.out.trimmed().endsWith("</opml>")) << out.out.constData();
    // A dash taken for a file name would leave a file of that name in the current folder.
    EXPECT_FALSE(QFile::exists(QDir::current().filePath(QStringLiteral("-"))));

    QTemporaryDir user;
    const CliRun folder = Cli({QStringLiteral("export"), user.path()});
    EXPECT_EQ(folder.exitCode, 1);
    EXPECT_TRUE(
        folder.err.contains((user.path() + QStringLiteral(" is a folder: nothing was written.")).toUtf8()))
        << folder.err.constData();
    // Hidden entries are listed too, so a temporary file whose name starts with a dot would be
    // found.
    EXPECT_TRUE(QDir(user.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
}

// The same target goes through a failed and then a successful fetch. The first must leave the old
// bytes, the second must bring the new ones without widening the permissions.
TEST_F(CliOnADevice, FetchReplacesAFileOnlyWhenTheDownloadSucceedsAndKeepsItsMode)
{
    LoopbackServer server;
    server.Http().Get("/feed.xml", [](const httplib::Request&, httplib::Response& r) {
        r.set_content("<rss version=\"2.0\"/>", "application/rss+xml");
    });
    ASSERT_TRUE(server.Start());
    QTemporaryDir user;
    const QString target = user.filePath(QStringLiteral("feed.xml"));
    {
        QFile file(target);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("mine");
    }
    // Owner-only access differs from what a newly created file gets under a usual umask, so a lost
    // mode shows up at the end.
    ASSERT_TRUE(QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner));

    // The server has no route for /gone and answers with an error status, so there is a response
    // but no download to keep.
    const CliRun missing
        = Cli({QStringLiteral("fetch"), QStringLiteral("-q"), server.Url(QStringLiteral("/gone")), target});
    EXPECT_EQ(missing.exitCode, 1);
    QFile kept(target);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "mine");
    kept.close();

    const CliRun fetched = Cli(
        {QStringLiteral("fetch"), QStringLiteral("-q"), server.Url(QStringLiteral("/feed.xml")), target});
    EXPECT_EQ(fetched.exitCode, 0) << fetched.err.constData();
    // Opened again by its path, as a replacement by renaming would put a different file under the
    // same name.
    QFile replaced(target);
    ASSERT_TRUE(replaced.open(QIODevice::ReadOnly));
    EXPECT_EQ(replaced.readAll(), "<rss version=\"2.0\"/>");
    struct stat st { };
    ASSERT_EQ(::stat(QFile::encodeName(target).constData(), &st), 0);
    // The mask drops the file type bits and keeps the permissions, with the set-user, set-group
    // and sticky bits, so 0600 must match exactly.
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    // One name in the list means that neither fetch left a temporary file, hidden or not, beside
    // the target.
    EXPECT_EQ(
        QDir(user.path()).entryList(QDir::Files | QDir::Hidden), QStringList {QStringLiteral("feed.xml")});
}

TEST_F(CliOnADevice, FetchSendsTheUserAgentTheDeviceStoreNames)
{
    {
        // No command has run on this device yet, so the folder for the store has to be made first.
        // The inner block ends the store object's life before the program opens the same file.
        QDir().mkpath(m_root.filePath(QStringLiteral("Windows")));
        platform::Registry store;
        store.LoadFrom(m_root.filePath(QStringLiteral("Windows/registry.json")));
        ASSERT_TRUE(store.SetString(platform::Hive::LocalMachine,
            QStringLiteral("Security\\Internet Explorer\\User Agent"), QStringLiteral("CustomBase"),
            QStringLiteral("CliAgent/3.1")));
    }
    LoopbackServer server;
    // The handler runs on a thread of the server while the test runs on its own, so both take this
    // lock before they touch seen.
    std::mutex seenMutex;
    std::string seen;
    server.Http().Get("/feed.xml", [&](const httplib::Request& q, httplib::Response& r) {
        const std::lock_guard lock(seenMutex);
        seen = q.get_header_value("User-Agent");
        r.set_content("<rss version=\"2.0\"/>", "application/rss+xml");
    });
    ASSERT_TRUE(server.Start());
    QTemporaryDir user;
    const CliRun fetched = Cli({QStringLiteral("fetch"), QStringLiteral("-q"),
        server.Url(QStringLiteral("/feed.xml")), user.filePath(QStringLiteral("feed.xml"))});
    EXPECT_EQ(fetched.exitCode, 0) << fetched.err.constData();
    const std::lock_guard lock(seenMutex);
    // Compared as a whole: the name from the store is sent with nothing before or after it.
    EXPECT_EQ(seen, "CliAgent/3.1");
}

// The files differ in three ways: whether a subscription names them, how old they are and what
// kind of name they have. One list run then shows which of them go.
TEST_F(CliOnADevice, ACacheNoSubscriptionNamesGoesAtLoadOnceAMinuteOld)
{
    WriteSubscriptions("<opml version=\"1.1\"><head/><body><outline title=\"Named\" "
                       "xmlUrl=\"http://example.org/named.xml\"><outline title=\"Inner\" "
                       "xmlUrl=\"http://example.org/inner.xml\"/></outline></body></opml>\n");
    const QDir xml = QFileInfo(SubscriptionFile()).absoluteDir();
    // Two minutes back is well past the limit of one minute, so a slow run cannot change the
    // outcome.
    const QDateTime old = QDateTime::currentDateTime().addSecs(-120);
    struct Cache {
        const char* name;
        // True sets the file's time two minutes back, false leaves the time of writing.
        bool old;
        // Whether the file must still be there after the list run.
        bool stays;
    };
    const Cache caches[] = {
        {"Named.xml", true, true}, {"Inner.xml", true, true}, // a folder's channel is named too
        {"Orphan.xml", true, false}, // a subscribe killed before its save
        {"Arriving.xml", false, true}, // a subscribe under way elsewhere
        {".Podcasts.opml.a1B2c3", true, false}, // a killed save's temporary
    };
    for (const Cache& c : caches) {
        QFile file(xml.filePath(QLatin1String(c.name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("<rss/>");
        // The bytes must be written before the time is set. Left in the buffer, they would be
        // written on closing and make the file new again.
        file.flush();
        if (c.old) {
            ASSERT_TRUE(file.setFileTime(old, QFileDevice::FileModificationTime));
        }
    }
    const CliRun list = Cli({QStringLiteral("list")});
    ASSERT_EQ(list.exitCode, 0) << list.err.constData();
    for (const Cache& c : caches)
        EXPECT_EQ(QFile::exists(xml.filePath(QLatin1String(c.name))), c.stays) << c.name;
}

// The size is given because the text holds a NUL: 87 bytes before it, the NUL itself and 19 bytes
// of an outline that breaks off add up to 107. Channel B has a title but its address is cut away.
TEST_F(CliOnADevice, ADamagedSubscriptionFileRemovesNoCache)
{
    // What the damage hides may name the cache: nothing is taken on a guess.
    WriteSubscriptions(QByteArray("<opml version=\"1.1\"><head/><body><outline title=\"A\" "
                                  "xmlUrl=\"http://example.org/a.xml\"/>\0<outline title=\"B\" ",
        107));
    // The cache is named after the half-read channel and made two minutes old below. With a whole
    // subscription file that did not name it, it would be removed.
    const QString cache = QFileInfo(SubscriptionFile()).absoluteDir().filePath(QStringLiteral("B.xml"));
    QFile file(cache);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<rss/>");
    // Written out before the time is set, since a later write would renew it.
    file.flush();
    ASSERT_TRUE(
        file.setFileTime(QDateTime::currentDateTime().addSecs(-120), QFileDevice::FileModificationTime));
    file.close();
    Cli({QStringLiteral("list")});
    EXPECT_TRUE(QFile::exists(cache));
}

// Replacing the target by renaming, as would suit a plain file, would put a regular file where the
// pipe was and leave its reader with nothing.
TEST_F(CliOnADevice, FetchIntoAPipeWritesIntoItAndLeavesThePipe)
{
    LoopbackServer server;
    server.Http().Get("/feed.xml", [](const httplib::Request&, httplib::Response& r) {
        r.set_content("<rss version=\"2.0\"/>", "application/rss+xml");
    });
    ASSERT_TRUE(server.Start());
    QTemporaryDir user;
    const QString pipe = user.filePath(QStringLiteral("pipe"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    QByteArray received;
    // Opening a pipe for reading waits for a writer and the other way round. Cli blocks this
    // thread until the program ends, so the reader needs a thread of its own.
    std::thread reader([&] {
        QFile file(pipe);
        if (file.open(QIODevice::ReadOnly))
            received = file.readAll();
    });
    const CliRun run
        = Cli({QStringLiteral("fetch"), QStringLiteral("-q"), server.Url(QStringLiteral("/feed.xml")), pipe});
    // received belongs to the reader until it has been joined. Its readAll ends when the program
    // closes its end of the pipe.
    reader.join();
    EXPECT_EQ(run.exitCode, 0) << run.err.constData();
    EXPECT_EQ(received, "<rss version=\"2.0\"/>");
    struct stat st { };
    // lstat looks at the entry itself, so a link to some pipe would not pass for the pipe.
    ASSERT_EQ(::lstat(QFile::encodeName(pipe).constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    // Qt lists pipes only when QDir::System is given. Without it the list would be empty.
    EXPECT_EQ(
        QDir(user.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
        QStringList {QStringLiteral("pipe")});
}

// The tests' desktop registers no application (DesktopSandbox); without gio
// and xdg-open on the PATH it has no opener either.
TEST_F(CliOnADevice, WithoutAPlayerSetTheDesktopDefaultIsShownAndItsAbsenceSaysHowToChooseOne)
{
    const QString media = m_root.filePath(QStringLiteral("a.ogg"));
    QFile audio(media);
    ASSERT_TRUE(audio.open(QIODevice::WriteOnly));
    audio.write("OggS");
    audio.close();

    CliRun run = Cli({QStringLiteral("play-files"), media});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains("podcasts-cli player COMMAND")) << run.err.constData();
    // Only a machine that has an opener can show a desktop default, so this part is left out
    // elsewhere.
    if (!platform::DesktopOpener::Command().isEmpty()) {
        run = Cli({QStringLiteral("player")});
        EXPECT_EQ(run.exitCode, 0) << run.err.constData();
        EXPECT_TRUE(run.out.endsWith(" %1\tdesktop default\n")) << run.out.constData();
    }

    const QTemporaryDir empty;
    // The program inherits this PATH, and an empty folder offers no opener to find. It stays set
    // to the end of the test, so both runs below see it.
    const ScopedEnv path {"PATH", QFile::encodeName(empty.path())};
    run = Cli({QStringLiteral("player")});
    // With no setting and no opener there is nothing to show, so asking for the player fails as
    // well.
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains("choose one with: podcasts-cli player COMMAND")) << run.err.constData();
    run = Cli({QStringLiteral("play-files"), media});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains("podcasts-cli player COMMAND")) << run.err.constData();
}
