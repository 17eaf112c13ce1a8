// SPDX-License-Identifier: MIT
#include "feeds/FeedFixture.h"
#include "feeds/FeedJson.h"
#include "helpers/CliProcess.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <gtest/gtest.h>

#ifdef PODCASTS_CLI

namespace {

// Runs the program named by PODCASTS_CLI as a child process and checks what parse-feed prints and
// how it exits. Good input is parsed back from the printed JSON and compared with what FeedToJson
// and ParseFeedHostFile give in this process, so program and library must agree. Input that yields
// no feed must exit with 1, a wrong command line with 2. Each test starts its own processes, so
// the tests can run in any order.
CliRun RunCli(const QStringList& args) { return RunProgram(QStringLiteral(PODCASTS_CLI), args); }

// Ordered like the list from Sorted, so comparing the two checks the exact set of names: a
// missing, extra or renamed key fails.
QStringList Keys(const QJsonObject& object)
{
    QStringList keys = object.keys();
    keys.sort();
    return keys;
}

QStringList Sorted(QStringList list)
{
    list.sort();
    return list;
}

} // namespace

TEST(ParseFeedCommand, PrintsTheWholeFeedAsJson)
{
    const QString path = FeedFixturePath("rss_item_fields.xml");
    const CliRun run = RunCli({QStringLiteral("parse-feed"), path});
    ASSERT_EQ(run.exitCode, 0) << run.err.constData();
    EXPECT_TRUE(run.err.isEmpty());
    QJsonParseError error;
    // A parse error gives a null document whose object() is empty, so the error is asserted first;
    // otherwise every check below would fail without showing the cause.
    const QJsonDocument doc = QJsonDocument::fromJson(run.out, &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError) << qPrintable(error.errorString());
    const QJsonObject feed = doc.object();

    // The whole key set is fixed here, so a field added to the feed's JSON has to be added to this
    // list too.
    EXPECT_EQ(Keys(feed),
        Sorted({"sourcePath", "title", "link", "description", "language", "copyright", "managingEditor",
            "webMaster", "category", "docs", "cloud", "ttl", "pubDate", "lastBuildDate", "items"}));
    EXPECT_EQ(feed[QStringLiteral("sourcePath")].toString(), path);
    EXPECT_EQ(feed[QStringLiteral("title")].toString(), QStringLiteral("Items"));
    const QJsonArray items = feed[QStringLiteral("items")].toArray();
    ASSERT_EQ(items.size(), 3);
    const QJsonObject item = items[0].toObject();
    EXPECT_EQ(Keys(item),
        Sorted({"title", "link", "description", "content", "encodedContent", "author", "category", "date",
            "sourceUrl", "sourceName", "enclosure", "mediaKind", "downloaded", "localFileName"}));
    EXPECT_EQ(item[QStringLiteral("title")].toString(), QStringLiteral("Two lines &amp;lt; here"));
    const QJsonObject enclosure = item[QStringLiteral("enclosure")].toObject();
    EXPECT_EQ(Keys(enclosure), Sorted({"url", "type", "length"}));
    // toInt() gives 0 for a string, so this also requires the length to be written as a JSON
    // number.
    EXPECT_EQ(enclosure[QStringLiteral("length")].toInt(), 12345678);
    // Compared as a QJsonValue because toBool() would turn a missing or mistyped value into false
    // as well; the same holds for the 0 below.
    EXPECT_EQ(item[QStringLiteral("downloaded")], QJsonValue(false));
    EXPECT_EQ(item[QStringLiteral("mediaKind")], QJsonValue(0));

    // The day number of an untouched date is day 0, still valid.
    const QJsonObject date = item[QStringLiteral("date")].toObject();
    EXPECT_EQ(Keys(date), Sorted({"days", "status", "calendar"}));
    EXPECT_EQ(date[QStringLiteral("days")].toDouble(), 0.0);
    EXPECT_EQ(date[QStringLiteral("status")].toString(), QStringLiteral("valid"));
    EXPECT_EQ(date[QStringLiteral("calendar")].toString(), QStringLiteral("1899-12-30T00:00:00"));

    // The same conversion the tests can call directly.
    const std::unique_ptr<Feed> parsed = ParseFeedHostFile(path);
    ASSERT_NE(parsed, nullptr);
    EXPECT_EQ(FeedToJson(*parsed), feed);
}

TEST(ParseFeedCommand, WritesNonAsciiTextAsUtf8)
{
    const CliRun run = RunCli({QStringLiteral("parse-feed"), FeedFixturePath("charset_shift_jis.xml")});
    ASSERT_EQ(run.exitCode, 0);
    EXPECT_TRUE(
        run.out.contains("\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e")); // the title's first three characters
}

TEST(ParseFeedCommand, ResolvesRelativeAddressesAgainstBase)
{
    const QString path = FeedFixturePath("rss_relative_enclosure.xml");
    // at(0) on an empty array gives an undefined value and then an empty object, so a feed without
    // items shows up as a failed comparison.
    const auto firstItem
        = [](const QJsonObject& feed) { return feed[QStringLiteral("items")].toArray().at(0).toObject(); };
    const CliRun based = RunCli({QStringLiteral("parse-feed"), QStringLiteral("--base"),
        QStringLiteral("https://example.com/shows/feed.xml"), path});
    ASSERT_EQ(based.exitCode, 0) << based.err.constData();
    const QJsonObject feed = QJsonDocument::fromJson(based.out).object();
    EXPECT_EQ(feed[QStringLiteral("link")].toString(), QStringLiteral("https://example.com/"));
    EXPECT_EQ(firstItem(feed)[QStringLiteral("link")].toString(),
        QStringLiteral("https://example.com/shows/episodes/1"));
    // The file holds audio/1.mp3. Resolving it replaces the base's last segment, feed.xml, and
    // keeps shows/.
    EXPECT_EQ(firstItem(feed)[QStringLiteral("enclosure")].toObject()[QStringLiteral("url")].toString(),
        QStringLiteral("https://example.com/shows/audio/1.mp3"));
    EXPECT_EQ(feed,
        FeedToJson(*ParseFeedHostFile(path, nullptr, QStringLiteral("https://example.com/shows/feed.xml"))));

    // Without a base the file's own words stand.
    const CliRun plain = RunCli({QStringLiteral("parse-feed"), path});
    ASSERT_EQ(plain.exitCode, 0);
    EXPECT_EQ(firstItem(QJsonDocument::fromJson(plain.out).object())[QStringLiteral("enclosure")]
                  .toObject()[QStringLiteral("url")]
                  .toString(),
        QStringLiteral("audio/1.mp3"));
}

struct FailureCase {
    const char* file; ///< fixture, or a path when it starts with "/"
    // Looked for anywhere in the message, so the rest of the wording is free to change.
    const char* reason;
};
// gtest finds this by argument-dependent lookup; without it a failing case would be shown as the
// raw bytes of its pointers.
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.file; }
class ParseFeedFailures : public ::testing::TestWithParam<FailureCase> { };
TEST_P(ParseFeedFailures, ExitOneWithOneLineOnStandardError)
{
    const FailureCase& c = GetParam();
    const QString path = c.file[0] == '/' ? QString::fromUtf8(c.file) : FeedFixturePath(c.file);
    const CliRun run = RunCli({QStringLiteral("parse-feed"), path});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.out.isEmpty());
    // One newline, which the next check requires to be the last byte, means exactly one complete
    // line.
    EXPECT_EQ(run.err.count('\n'), 1) << run.err.constData();
    EXPECT_TRUE(run.err.endsWith('\n'));
    EXPECT_TRUE(run.err.contains(c.reason)) << run.err.constData();
}
INSTANTIATE_TEST_SUITE_P(Files, ParseFeedFailures,
    ::testing::Values(FailureCase {"/nonexistent/feed.xml", "no such file"}, FailureCase {"/", "is a folder"},
        FailureCase {"empty_file.xml", "not an XML document"}, FailureCase {"unknown_root.xml", "not a feed"},
        FailureCase {"rss_channel_without_title.xml", "no title"}));

TEST(ParseFeedCommand, HelpAndUsageErrors)
{
    const CliRun help = RunCli({QStringLiteral("parse-feed"), QStringLiteral("--help")});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.startsWith("Usage: podcasts-cli parse-feed")) << help.out.constData();
    EXPECT_TRUE(help.out.contains("FILE"));
    EXPECT_TRUE(help.out.contains("--base <URL>"));

    // Exit code 2 tells a wrong command line from a file that cannot be read as a feed, which
    // gives 1.
    const CliRun none = RunCli({QStringLiteral("parse-feed")});
    EXPECT_EQ(none.exitCode, 2);
    EXPECT_EQ(none.err.count('\n'), 1);

    // The extra x stands where FILE goes, so that the unknown option is what gets reported and not
    // a missing file.
    const CliRun unknown
        = RunCli({QStringLiteral("parse-feed"), QStringLiteral("--bogus"), QStringLiteral("x")});
    EXPECT_EQ(unknown.exitCode, 2);
    EXPECT_TRUE(unknown.err.contains("bogus"));
}

#endif
