// SPDX-License-Identifier: MIT
// podcasts-cli import and export, run as processes on a device of their own.
#include "helpers/CliProcess.h"
#include "helpers/LoopbackServer.h"
#include "helpers/ScopedEnv.h"
#include "subscriptions/OpmlReader.h"
#include "subscriptions/TreeText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#ifdef PODCASTS_CLI

namespace {

// Runs the command line program's import and export as separate processes and checks exit code,
// output, error text and the files left behind. Import takes a path, a file URL or a web address;
// for a web address a local server hands out the list and the feeds. A process shares nothing with
// the next but the device folder, which the environment points to, so a second run shows what the
// first one saved. Results go to standard output, reasons and progress to standard error. The
// tests are built when PODCASTS_CLI names the program.
QString Fixture(const char* name) { return QStringLiteral(TEST_DATA_DIR "/opml/") + QLatin1String(name); }

class OpmlCommands : public testing::Test {
protected:
    CliRun Cli(const QStringList& args) { return RunProgram(QStringLiteral(PODCASTS_CLI), args); }
    QString SubscriptionFile() const
    {
        return m_root.filePath(QStringLiteral("Program Files/Podcasts/xml/Podcasts.opml"));
    }
    QByteArray Subscriptions() const
    {
        QFile f(SubscriptionFile());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>");
    }
    /// "title|xmlUrl" of the subscribed channels, as `list` prints them.
    QStringList Listed()
    {
        const CliRun list = Cli({QStringLiteral("list")});
        QStringList lines;
        for (const QByteArray& line : list.out.split('\n')) {
            // The first ten bytes of the line are cut off; title, tab and address remain, which is
            // the form the tests compare with.
            if (!line.isEmpty())
                lines << QString::fromUtf8(line.mid(10));
        }
        return lines;
    }

    // The folders come before the ScopedEnv members, which read their paths while they are being
    // built. Members are destroyed in reverse, so the variables go before the folders do.
    QTemporaryDir m_root;
    QTemporaryDir m_home;
    ScopedEnv m_env {"PODCASTS_DEVICE_ROOT", m_root.path().toUtf8()};
    ScopedEnv m_homeEnv {"HOME", m_home.path().toUtf8()};
};

TEST_F(OpmlCommands, ImportingAFileAddsTheNewChannelsAndASecondTimeSavesNothing)
{
    const CliRun first = Cli({QStringLiteral("import"), Fixture("import_desktop_client.opml")});
    ASSERT_TRUE(first.finished);
    EXPECT_EQ(first.exitCode, 0) << first.err.constData();
    EXPECT_EQ(first.out, "\"3\" channel(s) added.\n");
    EXPECT_TRUE(Listed().contains(QStringLiteral("Bäume & Wälder\thttps://feeds.example.org/trees.xml")));

    // A backup from the first import is removed, so one found after the second import would prove
    // that it had saved again.
    QFile::remove(SubscriptionFile() + QStringLiteral(".bak"));
    const QByteArray before = Subscriptions();
    const CliRun second
        = Cli({QStringLiteral("import"), QStringLiteral("file://") + Fixture("import_desktop_client.opml")});
    EXPECT_EQ(second.exitCode, 0) << second.err.constData();
    EXPECT_EQ(second.out, "All channels in the imported OPML have already been added.\n");
    EXPECT_EQ(Subscriptions(), before);
    EXPECT_FALSE(QFileInfo::exists(SubscriptionFile() + QStringLiteral(".bak")));
}

TEST_F(OpmlCommands, AFileThatIsNotOpmlFailsWithTheReason)
{
    for (const char* file : {"not_xml.opml", "import_empty_body.opml", "missing_file.opml"}) {
        SCOPED_TRACE(file);
        const CliRun run = Cli({QStringLiteral("import"), Fixture(file)});
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_TRUE(run.out.isEmpty());
        EXPECT_TRUE(run.err.startsWith("The OPML file is incorrect.\npodcasts-cli import: "))
            << run.err.constData();
        // Two line ends: the general sentence and one line with the reason, with nothing more
        // after them.
        EXPECT_EQ(run.err.count('\n'), 2) << run.err.constData();
    }
    EXPECT_FALSE(QFileInfo::exists(SubscriptionFile() + QStringLiteral(".bak")));
    // A missing argument is a usage error with a code of its own, apart from the 1 for a file that
    // failed.
    EXPECT_EQ(Cli({QStringLiteral("import")}).exitCode, 2);
}

struct CliImportCase {
    const char* file;
    int exitCode;
    const char* out;
    const char* err;
};

void PrintTo(const CliImportCase& c, std::ostream* os) { *os << c.file; }

// OpmlCommands is already a testing::Test, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second Test base.
class OpmlCommandsImport : public OpmlCommands, public testing::WithParamInterface<CliImportCase> { };

// Nothing added is "all added" only when that is so; otherwise the output
// says why, and a file that gave nothing fails.
TEST_P(OpmlCommandsImport, SaysWhatHappenedToTheFile)
{
    const CliImportCase& c = GetParam();
    // The one whole channel of the damaged fixture is subscribed first.
    QDir().mkpath(QFileInfo(SubscriptionFile()).absolutePath());
    // Written by hand before the program has run, so the folder had to be made first. Since the
    // channel is there, the damaged file adds nothing, yet it must not be reported as a file whose
    // channels were all added.
    QFile live(SubscriptionFile());
    ASSERT_TRUE(live.open(QIODevice::WriteOnly));
    live.write("<opml><head/><body><outline title=\"Morning Briefing\" "
               "xmlUrl=\"http://example.org/Morning Briefing\"/></body></opml>\n");
    live.close();

    const CliRun run = Cli({QStringLiteral("import"), Fixture(c.file)});
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err.constData();
    EXPECT_EQ(run.out, QByteArray(c.out));
    EXPECT_EQ(run.err, QByteArray(c.err));
}

// Skipping addresses is no failure: two channels were added, so the code is 0. The two files that
// add nothing give 1 and explain themselves on standard error.
INSTANTIATE_TEST_SUITE_P(Files, OpmlCommandsImport,
    testing::Values(CliImportCase {"import_damaged_subscribed_only.opml", 1, "",
                        "The OPML file is damaged: the channels after the damage could not be read.\n"},
        CliImportCase {"import_no_channels.opml", 1, "", "The OPML file holds no channels.\n"},
        CliImportCase {"import_skipped_addresses.opml", 0,
            "\"2\" channel(s) added.\n"
            "\"5\" channel(s) skipped: only http and https addresses are imported.\n",
            ""}));

TEST_F(OpmlCommands, AFileNestedTooDeepFailsAndSaysSo)
{
    // 300 nested folders put Bottom deeper than the reader follows. Standard output must stay
    // empty, because a message such as no channels or all added would hide that one was left
    // unread.
    QByteArray nested;
    for (int i = 0; i < 300; ++i)
        nested += "<outline title=\"Level " + QByteArray::number(i) + "\">";
    const QString file = m_home.filePath(QStringLiteral("deep.opml"));
    QFile deep(file);
    ASSERT_TRUE(deep.open(QIODevice::WriteOnly));
    deep.write("<?xml version=\"1.0\"?><opml><head/><body>" + nested
        + "<outline title=\"Bottom\" xmlUrl=\"http://example.org/bottom\"/></body></opml>\n");
    deep.close();

    const CliRun run = Cli({QStringLiteral("import"), file});
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.out.isEmpty()) << run.out.constData();
    EXPECT_EQ(run.err,
        "The OPML file is nested too deep: the channels in its deepest folders could not be read.\n");
}

TEST_F(OpmlCommands, ExportWritesWhatImportsBackUnchanged)
{
    ASSERT_EQ(Cli({QStringLiteral("import"), Fixture("folder_with_channels.opml")}).exitCode, 0);
    const QStringList subscribed = Listed();
    const QString file = m_home.filePath(QStringLiteral("export.opml"));
    const CliRun run = Cli({QStringLiteral("export"), file});
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0) << run.err.constData();
    EXPECT_EQ(run.out, (file + QStringLiteral("\ncreated.\n")).toUtf8());
    // Both files are read by the same reader and compared entry by entry, so differences outside
    // the entries don't count.
    const auto exported = OpmlReader::ReadHostFile(file);
    ASSERT_TRUE(exported);
    const auto saved = OpmlReader::ReadHostFile(SubscriptionFile());
    ASSERT_TRUE(saved);
    EXPECT_EQ(EntryLines(exported->entries), EntryLines(saved->entries));

    // Into a fresh device (seeded with the same shipped channels): the same list.
    QTemporaryDir other;
    // From here to the end of the test the program runs on this second device, the failing export
    // included.
    ScopedEnv otherRoot("PODCASTS_DEVICE_ROOT", other.path().toUtf8());
    const CliRun back = Cli({QStringLiteral("import"), file});
    EXPECT_EQ(back.exitCode, 0) << back.err.constData();
    EXPECT_EQ(Listed(), subscribed);

    const CliRun missing = Cli({QStringLiteral("export"), m_home.filePath(QStringLiteral("no/such/x.opml"))});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_TRUE(missing.out.isEmpty());
    EXPECT_TRUE(missing.err.startsWith("Creating ")) << missing.err.constData();
    EXPECT_TRUE(missing.err.endsWith("\n failed.\n")) << missing.err.constData();
}

class WebImportCommand : public OpmlCommands {
protected:
    void SetUp() override
    {
        // The name in the address picks the reply: mixed adds an outline for a broken channel,
        // page answers with HTML, other names give the plain list of three outlines. The base
        // address is asked for inside the handler, as it is known once the server runs.
        m_server.Http().Get(R"(/(\w+)\.opml)", [this](const httplib::Request& q, httplib::Response& r) {
            const std::string base = m_server.Url(QString()).toStdString();
            // The third outline repeats the address of the first under another title, so it must
            // be found subscribed during the same import.
            std::string body = "<outline text=\"Folder\"><outline type=\"rss\" text=\"First\" xmlUrl=\""
                + base + "/feeds/first\"/></outline><outline type=\"rss\" text=\"Second\" xmlUrl=\"" + base
                + "/feeds/second\"/><outline type=\"rss\" text=\"First again\" xmlUrl=\"" + base
                + "/feeds/first\"/>";
            // No handler matches /missing, so the server answers 404.
            if (q.matches[1] == "mixed")
                body += "<outline type=\"rss\" text=\"Broken\" xmlUrl=\"" + base + "/missing\"/>";
            if (q.matches[1] == "page") {
                r.set_content("<html><body>no list here</body></html>", "text/html");
                return;
            }
            r.set_content(
                "<?xml version=\"1.0\"?><opml version=\"1.0\"><head/><body>" + body + "</body></opml>",
                "text/x-opml");
        });
        m_server.Http().Get(R"(/feeds/(\w+))", [](const httplib::Request& q, httplib::Response& r) {
            r.set_content("<rss version=\"2.0\"><channel><title>" + std::string(q.matches[1])
                    + "</title><item><title>One</title></item></channel></rss>",
                "application/rss+xml");
        });
        ASSERT_TRUE(m_server.Start());
    }
    QString Url(const char* path) const { return m_server.Url(QString::fromUtf8(path)); }

    LoopbackServer m_server;
};

TEST_F(WebImportCommand, FetchesEveryNewChannelWithAProgressLineAndSavesOnce)
{
    const CliRun run = Cli({QStringLiteral("import"), Url("/list.opml")});
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0) << run.err.constData();
    EXPECT_EQ(run.out, "\"2\" channel(s) added.\n");
    // The total counts the outlines in the list, the repeated one too, while the sum on standard
    // output counts what was added.
    EXPECT_EQ(run.err,
        "[1/3] First: added\n"
        "[2/3] Second: added\n"
        "[3/3] First again: already subscribed\n");
    const QStringList listed = Listed();
    // The feed calls itself first in lower case, so the capital shows that the outline's title is
    // kept.
    EXPECT_TRUE(listed.contains(QStringLiteral("First\t") + Url("/feeds/first")))
        << listed.join(u'\n').toStdString();
    EXPECT_TRUE(listed.contains(QStringLiteral("Second\t") + Url("/feeds/second")));
    EXPECT_TRUE(QFileInfo::exists(m_root.filePath(QStringLiteral("Program Files/Podcasts/xml/First.xml"))));

    const QByteArray before = Subscriptions();
    const CliRun again = Cli({QStringLiteral("import"), Url("/list.opml")});
    EXPECT_EQ(again.exitCode, 0) << again.err.constData();
    EXPECT_EQ(again.out, "All channels in the imported OPML have already been added.\n");
    EXPECT_EQ(again.err.count("already subscribed"), 3);
    EXPECT_EQ(Subscriptions(), before);
}

TEST_F(WebImportCommand, AChannelThatFailsIsReportedAndTheRestIsSaved)
{
    const CliRun run = Cli({QStringLiteral("import"), Url("/mixed.opml")});
    ASSERT_TRUE(run.finished);
    // One failed channel makes the code 1, though the two good ones are added and saved.
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "\"2\" channel(s) added.\n");
    EXPECT_TRUE(run.err.contains(("[4/4] Broken: Cannot add the channel \"" + Url("/missing")
        + "\" The server answered 404 Not Found\n")
                                     .toUtf8()))
        << run.err.constData();
    EXPECT_EQ(Listed().size(), 2 + 3) << "the seed's three channels and the two new ones";

    const CliRun page = Cli({QStringLiteral("import"), Url("/page.opml")});
    EXPECT_EQ(page.exitCode, 1);
    EXPECT_TRUE(page.out.isEmpty());
    EXPECT_TRUE(page.err.startsWith("The OPML file is incorrect.\n")) << page.err.constData();
}

} // namespace

#endif
