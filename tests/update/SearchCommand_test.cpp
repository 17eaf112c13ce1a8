// SPDX-License-Identifier: MIT
#include "helpers/CliProcess.h"
#include "helpers/ScopedEnv.h"
#include "helpers/SearchServer.h"
#include "helpers/TempDevice.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#ifdef PODCASTS_CLI

namespace {

// Runs the command-line program against a temporary device and a local search server, and checks
// exit codes, output and error text. The fixture stores its settings through the program's own
// config command, so the searches that follow depend on those calls having worked. Tests swap the
// server's answers between calls, while settings pass from one process to the next through the
// device. The tests exist only where PODCASTS_CLI is defined, since that macro supplies the
// program's path.
CliRun Cli(const QStringList& args) { return RunProgram(QStringLiteral(PODCASTS_CLI), args); }

class SearchCommandTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.Start());
        server.AnswerAllFour();
        const QString base = server.Url(QString());
        // All three addresses lead to the local server, but SearchDirectories enables just two
        // directories; gpodder is reached only when a test names it.
        for (const auto& [name, value] : std::vector<std::pair<QString, QString>> {
                 {QStringLiteral("SearchDirectories"), QStringLiteral("itunes,fyyd")},
                 {QStringLiteral("ItunesSearchUrl"), base + QStringLiteral("/itunes/search")},
                 {QStringLiteral("GpodderSearchUrl"), base + QStringLiteral("/gpodder/search.json")},
                 {QStringLiteral("FyydSearchUrl"), base + QStringLiteral("/fyyd/search/podcast")}}) {
            const CliRun set = Cli({QStringLiteral("config"), name, value});
            // A fatal failure in SetUp makes gtest skip the test body, so no test searches with
            // half-written settings.
            ASSERT_EQ(set.exitCode, 0) << set.err.constData();
        }
    }

    TempDevice device;
    // Has to stay below device, because its initializer calls device.Root() and members are built
    // in declaration order.
    const ScopedEnv root {"PODCASTS_DEVICE_ROOT", device.Root().toUtf8()};
    SearchServer server;
};

} // namespace

TEST_F(SearchCommandTest, PrintsTheMergedCandidatesAsJsonAndText)
{
    // The query is passed as three arguments, and the server must receive them joined by single
    // spaces.
    const CliRun run = Cli({QStringLiteral("search"), QStringLiteral("--json"), QStringLiteral("Rock"),
        QStringLiteral("&"), QStringLiteral("Roll")});
    ASSERT_EQ(run.exitCode, 0) << run.err.constData();
    EXPECT_EQ(server.Received(SearchDirectory::Itunes), QStringLiteral("Rock & Roll"));
    const QJsonArray rows = QJsonDocument::fromJson(run.out).array();
    ASSERT_EQ(rows.size(), 4);
    const QJsonObject first = rows[0].toObject();
    // QJsonObject::keys() returns the names sorted, so this list is alphabetical whatever order
    // the program writes.
    EXPECT_EQ(first.keys(),
        QStringList({QStringLiteral("description"), QStringLiteral("directory"), QStringLiteral("htmlUrl"),
            QStringLiteral("subscribed"), QStringLiteral("title"), QStringLiteral("xmlUrl")}));
    EXPECT_EQ(first.value(QStringLiteral("title")).toString(), QStringLiteral("Alpha Show"));
    EXPECT_EQ(rows[1].toObject().value(QStringLiteral("directory")).toString(), QStringLiteral("fyyd"));

    // gpodder is not in the stored SearchDirectories, so the option has to override that setting
    // for this call.
    const CliRun one = Cli({QStringLiteral("search"), QStringLiteral("--directory"),
        QStringLiteral("gpodder"), QStringLiteral("news")});
    ASSERT_EQ(one.exitCode, 0) << one.err.constData();
    EXPECT_TRUE(one.out.startsWith("  Bravo Hour (again)\t")) << one.out.constData();
    EXPECT_TRUE(one.out.endsWith("\tgpodder\n"));
}

TEST_F(SearchCommandTest, AllDownIsExitOneAndNoMatchesIsAnEmptyArray)
{
    // The two enabled directories fail in different ways, one by status and one by sending a page
    // instead of results. With neither usable, the search itself fails.
    server.Set(SearchDirectory::Itunes, {"", 500});
    server.Set(SearchDirectory::Fyyd, {"error_page.html"});
    const CliRun down = Cli({QStringLiteral("search"), QStringLiteral("news")});
    EXPECT_EQ(down.exitCode, 1);
    EXPECT_TRUE(down.err.contains("The search engine is unavailable. Please try again."))
        << down.err.constData();

    server.Set(SearchDirectory::Itunes, {"itunes_empty.json"});
    server.Set(SearchDirectory::Fyyd, {"fyyd_empty.json"});
    const CliRun json = Cli({QStringLiteral("search"), QStringLiteral("--json"), QStringLiteral("news")});
    EXPECT_EQ(json.exitCode, 0);
    // An empty result still has to be valid JSON for a script to parse; trimmed() drops the final
    // line break.
    EXPECT_EQ(json.out.trimmed(), QByteArray("[\n]"));
    const CliRun text = Cli({QStringLiteral("search"), QStringLiteral("news")});
    EXPECT_EQ(text.out, QByteArray("No matches found.\n"));
}

TEST_F(SearchCommandTest, ConfigChecksNamesAndValues)
{
    EXPECT_EQ(Cli({QStringLiteral("config"), QStringLiteral("SearchDirectories")}).out,
        QByteArray("itunes,fyyd\n"));
    EXPECT_TRUE(Cli({QStringLiteral("config")}).out.contains("RssSearchAppId=lunarvixtqwbkelyf\n"));
    // SetUp never wrote this name, so the listing has to include values that are still at their
    // default.
    EXPECT_TRUE(Cli({QStringLiteral("config")}).out.contains("FeedDeadlineSeconds=600\n"));
    // Covers an unknown name, bad values for known names, and numbers out of range: 0 and 86401
    // are refused, while 1800 is accepted below. Exit code 2 keeps these apart from a failed
    // search, which gives 1.
    for (const QStringList& bad : {QStringList {QStringLiteral("NoSuchValue")},
             QStringList {QStringLiteral("DefaultStorage"), QStringLiteral("3")},
             QStringList {QStringLiteral("LibrarySortMode"), QStringLiteral("x")},
             QStringList {QStringLiteral("SearchDirectories"), QStringLiteral("itunes,elsewhere")},
             QStringList {QStringLiteral("RssSearchHost"), QStringLiteral("host/path")},
             QStringList {QStringLiteral("ProbeUrl"), QStringLiteral("not a url")},
             QStringList {QStringLiteral("FeedDeadlineSeconds"), QStringLiteral("0")},
             QStringList {QStringLiteral("FeedDeadlineSeconds"), QStringLiteral("86401")}}) {
        const CliRun run = Cli(QStringList {QStringLiteral("config")} + bad);
        EXPECT_EQ(run.exitCode, 2) << bad.join(u' ').toStdString();
        EXPECT_FALSE(run.err.isEmpty());
    }
    EXPECT_EQ(
        Cli({QStringLiteral("config"), QStringLiteral("DefaultStorage"), QStringLiteral("0")}).exitCode, 0);
    // Read back by a second process, so the value must have been stored and not just accepted.
    EXPECT_EQ(Cli({QStringLiteral("config"), QStringLiteral("DefaultStorage")}).out, QByteArray("0\n"));
    EXPECT_EQ(Cli({QStringLiteral("config"), QStringLiteral("FeedDeadlineSeconds"), QStringLiteral("1800")})
                  .exitCode,
        0);
    EXPECT_EQ(
        Cli({QStringLiteral("config"), QStringLiteral("FeedDeadlineSeconds")}).out, QByteArray("1800\n"));
}

#endif
