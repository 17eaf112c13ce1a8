// SPDX-License-Identifier: MIT
// podcasts-cli in a script's pipes and hands: standard input and output,
// the refusal of a taken title, channels renamed and moved.
#include "helpers/CliProcess.h"
#include "helpers/LoopbackServer.h"
#include "helpers/ScopedEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <thread>

namespace {

// Drives the built program as a script would: each command is a process of its own, judged by its
// exit code, its output streams and the files it leaves. The commands of a test build on each
// other through the device folder, which an environment variable names, so their order matters.
// Feeds and one episode come from a loopback server that the set-up starts first, and its
// addresses return in the expected messages.
const QString kCli = QStringLiteral(PODCASTS_CLI);

// Title and enclosure go in unescaped, so they must be valid XML already. Without an enclosure the
// item "One" has nothing to download.
std::string Rss(const char* title, const char* enclosure = "")
{
    return std::string("<rss version=\"2.0\"><channel><title>") + title + "</title><item><title>One</title>"
        + enclosure + "</item></channel></rss>";
}

// One channel at an address the tests do not serve, so importing and listing it has to work
// without its feed.
const char kOpml[] = "<?xml version=\"1.0\"?><opml version=\"1.0\"><head/><body>"
                     "<outline text=\"Piped\" title=\"Piped\" type=\"rss\" xmlUrl=\"http://127.0.0.1:1/p\"/>"
                     "</body></opml>";

class CliScripting : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The group hands over the name without ".xml": /c.xml gives "c" and so the title "Other",
        // while other names give "Show". The refusal of a taken title and the move to a new
        // address both rest on a and b having the same content.
        server.Http().Get(R"(/(\w+)\.xml)", [](const httplib::Request& q, httplib::Response& r) {
            const std::string name = q.matches[1];
            // a and b are one show at two addresses.
            r.set_content(Rss(name == "c" ? "Other" : "Show",
                              "<enclosure url=\"/one.mp3\" type=\"audio/mpeg\" length=\"3\"/>"),
                "application/rss+xml");
        });
        // Three bytes, the length the enclosure states.
        server.Http().Get("/one.mp3",
            [](const httplib::Request&, httplib::Response& r) { r.set_content("abc", "audio/mpeg"); });
        // A fatal failure here keeps the test body from running against a server that is not
        // there.
        ASSERT_TRUE(server.Start());
    }

    CliRun Cli(const QStringList& args) { return RunProgram(kCli, args); }
    /// Runs with `input` on standard input.
    CliRun Piped(const QStringList& args, const QByteArray& input)
    {
        QProcess process;
        process.start(kCli, args);
        process.write(input);
        // Gives the program the end of its input; without it, a read to the end would wait until
        // the time limit.
        process.closeWriteChannel();
        CliRun run;
        // Waiting also sends the buffered input and collects the output. A crash, a failed start
        // or more than 60 seconds counts as not finished and gives -1, a code no test expects.
        run.finished = process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit;
        run.exitCode = run.finished ? process.exitCode() : -1;
        run.out = process.readAllStandardOutput();
        run.err = process.readAllStandardError();
        return run;
    }
    QString Feed(const char* name) const { return server.Url(QStringLiteral("/%1.xml").arg(name)); }
    // The path on the host of a file on the device, relative to the device root.
    QString Host(const QString& relative) const { return m_root.filePath(relative); }

    QTemporaryDir m_root;
    // Built from m_root, so it has to stay below it: members are initialized in the order of their
    // declaration.
    ScopedEnv m_env {"PODCASTS_DEVICE_ROOT", m_root.path().toUtf8()};
    LoopbackServer server;
};

} // namespace

TEST_F(CliScripting, ADashReadsStandardInput)
{
    const CliRun feed
        = Piped({QStringLiteral("parse-feed"), QStringLiteral("-")}, QByteArray(Rss("Piped").c_str()));
    EXPECT_EQ(feed.exitCode, 0) << feed.err.constData();
    EXPECT_TRUE(feed.out.contains("\"title\": \"Piped\""));
    // Well-formed XML that is no feed: the message says "standard input" where a file's name would
    // stand.
    const CliRun notFeed = Piped({QStringLiteral("parse-feed"), QStringLiteral("-")}, "<html/>");
    EXPECT_EQ(notFeed.exitCode, 1);
    EXPECT_TRUE(notFeed.err.startsWith("parse-feed: standard input: not a feed")) << notFeed.err.constData();

    const CliRun tree = Piped({QStringLiteral("read-opml"), QStringLiteral("-")}, kOpml);
    EXPECT_EQ(tree.exitCode, 0) << tree.err.constData();
    EXPECT_TRUE(tree.out.contains("http://127.0.0.1:1/p"));
    // Input without a single byte is an error, not an empty tree.
    const CliRun empty = Piped({QStringLiteral("read-opml"), QStringLiteral("-")}, "");
    EXPECT_EQ(empty.exitCode, 1);
    EXPECT_TRUE(empty.err.startsWith("read-opml: standard input: ")) << empty.err.constData();

    const CliRun import = Piped({QStringLiteral("import"), QStringLiteral("-")}, kOpml);
    EXPECT_EQ(import.exitCode, 0) << import.err.constData();
    // A later process lists the channel, so the import was stored and not only read. Title and
    // address are separated by a tab.
    EXPECT_TRUE(Cli({QStringLiteral("list")}).out.contains("Piped\thttp://127.0.0.1:1/p"));
    // No file named "-" was read or made anywhere.
    EXPECT_FALSE(QFileInfo::exists(QDir::current().filePath(QStringLiteral("-"))));
}

// Covers three targets that are open or in use already: a pipe, a file with content and a FIFO.
// The program has to write into each; putting a new file in its place would leave the reader or
// the shell holding the old one.
TEST_F(CliScripting, StandardOutputByAnyNameHoldsTheDocumentAloneAndIsNeverReplaced)
{
    ASSERT_EQ(Piped({QStringLiteral("import"), QStringLiteral("-")}, kOpml).exitCode, 0);
    const QByteArray document = Cli({QStringLiteral("export"), QStringLiteral("-")}).out;
    ASSERT_TRUE(document.startsWith("<?xml")) << document.constData();
    // Only the part from the body on is compared between runs; the head is not required to be the
    // same.
    const QByteArray body = document.mid(document.indexOf("<body"));
    QTemporaryDir user;

    // Into a pipe, through /dev/stdout and /proc/self/fd/1.
    for (const QString& name : {QStringLiteral("/dev/stdout"), QStringLiteral("/proc/self/fd/1")}) {
        // Both names are resolved inside the program's process, where they stand for the pipe this
        // test reads.
        const CliRun run = Cli({QStringLiteral("export"), name});
        EXPECT_EQ(run.exitCode, 0) << run.err.constData();
        // For an ordinary file export reports "created." on standard output. Here that line would
        // land in the document, so the output has to end with the closing tag.
        EXPECT_TRUE(run.out.startsWith("<?xml") && run.out.endsWith("</opml>\n")) << run.out.constData();
        EXPECT_TRUE(run.out.contains(body));
    }
    // Into a file the shell opened, after what it holds already ("> f" once
    // something was written, or ">> f"): the file stays the one the shell
    // holds, nothing in it is overwritten.
    const QString file = user.filePath(QStringLiteral("out.opml"));
    {
        QFile earlier(file);
        ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
        earlier.write("earlier\n");
    }
    // The inode number is compared later: it stays the same when a file is written into and
    // changes when a new file is renamed over it.
    struct stat before { };
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &before), 0);
    QProcess process;
    // Append stands for the shell's ">>": the program inherits the open file, and what it writes
    // goes behind "earlier".
    process.setStandardOutputFile(file, QIODevice::Append);
    process.start(kCli, {QStringLiteral("export"), QStringLiteral("/dev/stdout")});
    ASSERT_TRUE(process.waitForFinished(60000));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().constData();
    QFile written(file);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QByteArray bytes = written.readAll();
    EXPECT_TRUE(bytes.startsWith("earlier\n<?xml")) << bytes.constData();
    EXPECT_TRUE(bytes.endsWith("</opml>\n")) << bytes.constData();
    struct stat after { };
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);

    // Into a FIFO: written into, left a FIFO, no temporary beside it.
    const QString fifo = user.filePath(QStringLiteral("fifo"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QByteArray received;
    // Opening a FIFO for writing blocks until someone opens it for reading, so the reader needs a
    // thread of its own while the export runs. readAll ends when the program closes its side.
    std::thread reader([&] {
        QFile pipe(fifo);
        if (pipe.open(QIODevice::ReadOnly))
            received = pipe.readAll();
    });
    const CliRun intoFifo = Cli({QStringLiteral("export"), fifo});
    // The thread fills `received`, so it may be looked at only after the join.
    reader.join();
    EXPECT_EQ(intoFifo.exitCode, 0) << intoFifo.err.constData();
    EXPECT_TRUE(received.contains(body));
    struct stat st { };
    ASSERT_EQ(::lstat(QFile::encodeName(fifo).constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    // System makes QDir list the FIFO and Hidden shows a temporary whose name begins with a dot.
    // The list is sorted by name, so exactly these two entries may be there.
    EXPECT_EQ(
        QDir(user.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
        (QStringList {QStringLiteral("fifo"), QStringLiteral("out.opml")}));

    // fetch takes /dev/stdout for -.
    const CliRun fetched
        = Cli({QStringLiteral("fetch"), QStringLiteral("-q"), Feed("a"), QStringLiteral("/dev/stdout")});
    EXPECT_EQ(fetched.exitCode, 0) << fetched.err.constData();
    // Byte for byte what the server sent: no progress or message is mixed in.
    EXPECT_EQ(fetched.out,
        QByteArray(Rss("Show", "<enclosure url=\"/one.mp3\" type=\"audio/mpeg\" length=\"3\"/>").c_str()));
}

// Subscribing tells two refusals apart: the same address again, and another address whose feed has
// a title already in use. Both exit with 1 and name what is in the way.
TEST_F(CliScripting, ATakenTitleNamesItsChannelAndTitleGivesAnother)
{
    ASSERT_EQ(Cli({QStringLiteral("subscribe"), Feed("a")}).exitCode, 0);
    const CliRun sameUrl = Cli({QStringLiteral("subscribe"), Feed("a")});
    EXPECT_EQ(sameUrl.exitCode, 1);
    EXPECT_EQ(QString::fromUtf8(sameUrl.err),
        QStringLiteral("podcasts-cli subscribe: %1 is subscribed already as \"Show\"\n").arg(Feed("a")));
    const CliRun sameTitle = Cli({QStringLiteral("subscribe"), Feed("b")});
    EXPECT_EQ(sameTitle.exitCode, 1);
    EXPECT_EQ(QString::fromUtf8(sameTitle.err),
        QStringLiteral(
            "podcasts-cli subscribe: The title \"Show\" is taken by the channel at %1. Give this one "
            "another with --title NAME.\n")
            .arg(Feed("a")));
    // The title given replaces the feed's "Show", so b can be subscribed beside a; the cached feed
    // is named after it too.
    const CliRun titled = Cli(
        {QStringLiteral("subscribe"), QStringLiteral("--title"), QStringLiteral("Show (b)"), Feed("b")});
    EXPECT_EQ(titled.exitCode, 0) << titled.err.constData();
    EXPECT_EQ(titled.out, "\"Show (b)\" added.\n");
    EXPECT_TRUE(QFileInfo::exists(Host(QStringLiteral("Program Files/Podcasts/xml/Show (b).xml"))));
    // A title of blanks is a usage error, 2. Feed c has the free title "Other", so only the option
    // can be the reason.
    EXPECT_EQ(Cli({QStringLiteral("subscribe"), QStringLiteral("--title"), QStringLiteral(" "), Feed("c")})
                  .exitCode,
        2);
}

// One channel goes through a rename and a change of address, and after each step a new process has
// to find its cache, download and episode state. The refusals at the end rely on the channel
// "Renamed" at address b and "Other" at c.
TEST_F(CliScripting, RenameAndSetUrlKeepTheCacheAndTheDownloadsAndRefuseWithHostPaths)
{
    ASSERT_EQ(Cli({QStringLiteral("subscribe"), Feed("a")}).exitCode, 0);
    ASSERT_EQ(Cli({QStringLiteral("subscribe"), Feed("c")}).exitCode, 0);
    const CliRun download = Cli(
        {QStringLiteral("download"), QStringLiteral("-q"), QStringLiteral("Show"), QStringLiteral("1")});
    ASSERT_EQ(download.exitCode, 0) << download.err.constData();

    {
        // No player and no desktop opener: the message names the file as the shell reaches it.
        const QTemporaryDir empty;
        // An empty folder as the whole PATH leaves no program to be found by name; the block ends
        // the setting before the next command.
        const ScopedEnv path {"PATH", QFile::encodeName(empty.path())};
        const CliRun play = Cli({QStringLiteral("play"), QStringLiteral("Show"), QStringLiteral("1")});
        EXPECT_EQ(play.exitCode, 1);
        EXPECT_TRUE(play.err.contains(
            "\"" + QFile::encodeName(Host(QStringLiteral("My Storage/Podcasts/Show/One.mp3"))) + "\""))
            << play.err.constData();
    }
    const CliRun renamed = Cli({QStringLiteral("rename"), QStringLiteral("Show"), QStringLiteral("Renamed")});
    EXPECT_EQ(renamed.exitCode, 0) << renamed.err.constData();
    EXPECT_TRUE(QFileInfo::exists(Host(QStringLiteral("Program Files/Podcasts/xml/Renamed.xml"))));
    EXPECT_FALSE(QFileInfo::exists(Host(QStringLiteral("Program Files/Podcasts/xml/Show.xml"))));
    // The downloaded episode is still found: marked in the list.
    const CliRun episodes = Cli({QStringLiteral("episodes"), QStringLiteral("Renamed")});
    EXPECT_EQ(episodes.exitCode, 0) << episodes.err.constData();
    // Looks for episode 1 with the star of a downloaded one right after its number. [^\n]* keeps
    // the match on one line, so a star and a title from different rows do not count.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("(^|\\n) *1 \\*[^\\n]* One\\("))
                    .match(QString::fromUtf8(episodes.out))
                    .hasMatch())
        << episodes.out.constData();

    // Gives the episode a state before the address changes, so that there is something to carry
    // over.
    ASSERT_EQ(Cli({QStringLiteral("mark"), QStringLiteral("Renamed"), QStringLiteral("1"),
                      QStringLiteral("played")})
                  .exitCode,
        0);
    const CliRun moved = Cli({QStringLiteral("set-url"), QStringLiteral("Renamed"), Feed("b")});
    EXPECT_EQ(moved.exitCode, 0) << moved.err.constData();
    EXPECT_TRUE(Cli({QStringLiteral("list")}).out.contains("Renamed\t" + Feed("b").toUtf8()));
    // The episode's state followed the channel to its new address.
    const CliRun atNewUrl = Cli({QStringLiteral("episodes"), QStringLiteral("--json"), Feed("b")});
    // The channel is asked for by its new address here, not by its title.
    EXPECT_EQ(atNewUrl.exitCode, 0);
    EXPECT_TRUE(atNewUrl.out.contains("\"state\": \"played\"")) << atNewUrl.out.constData();

    // A command that has to fail, with its whole error output: the comparison is exact, so an
    // additional line fails it too.
    struct Refusal {
        QStringList args;
        int exitCode;
        QString err;
    };
    // A folder in the download folder's way, named as the shell can reach it.
    const QString downloads = QFileInfo(Host(QStringLiteral("x"))).absolutePath();
    // A folder under the new title's name blocks the move of the downloads.
    QDir(m_root.path()).mkpath(QStringLiteral("My Storage/Podcasts/Taken"));
    // Refusals of what was typed exit with 2; the blocked folder, found only when the files are to
    // be moved, exits with 1. A taken title gives 2 here but 1 from subscribe.
    const std::vector<Refusal> refusals {
        {{QStringLiteral("rename"), QStringLiteral("Renamed"), QStringLiteral("Other")}, 2,
            QStringLiteral("podcasts-cli rename: The title \"Other\" is taken by the channel at %1.\n")
                .arg(Feed("c"))},
        {{QStringLiteral("rename"), QStringLiteral("Nobody"), QStringLiteral("X")}, 2,
            QStringLiteral("podcasts-cli: no channel \"Nobody\"\n")},
        {{QStringLiteral("set-url"), QStringLiteral("Renamed"), Feed("c")}, 2,
            QStringLiteral("podcasts-cli set-url: The channel \"Other\" is subscribed at %1 already.\n")
                .arg(Feed("c"))},
        {{QStringLiteral("set-url"), QStringLiteral("Renamed"), QStringLiteral("ftp://127.0.0.1/x")}, 2,
            QStringLiteral("podcasts-cli set-url: A feed address begins with http:// or https://.\n")},
        {{QStringLiteral("rename"), QStringLiteral("Renamed")}, 2,
            QStringLiteral("podcasts-cli rename: give a TITLE and the NEW\n")},
        {{QStringLiteral("rename"), QStringLiteral("Renamed"), QStringLiteral("Taken")}, 1,
            QStringLiteral("podcasts-cli rename: %1/My Storage/Podcasts/Taken exists already: the channel's "
                           "downloads cannot be moved there.\n")
                .arg(downloads)},
    };
    // The rows run in turn on one device, so a refused command that changed the channel would also
    // upset the rows after it, which name "Renamed" again.
    for (const Refusal& r : refusals) {
        const CliRun run = Cli(r.args);
        EXPECT_EQ(run.exitCode, r.exitCode) << r.args.join(u' ').toStdString();
        EXPECT_EQ(QString::fromUtf8(run.err), r.err);
    }
    // The last refusal came from the download folder, and the cached feed must not have been
    // renamed by then.
    EXPECT_TRUE(QFileInfo::exists(Host(QStringLiteral("Program Files/Podcasts/xml/Renamed.xml"))));
}
