// SPDX-License-Identifier: MIT
#include "helpers/CliProcess.h"
#include "helpers/LoopbackServer.h"
#include "helpers/ScopedEnv.h"
#include "helpers/TempDevice.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <atomic>

#ifdef PODCASTS_CLI

namespace {

const QString kXml = QStringLiteral("\\Program Files\\Podcasts\\xml\\");

QByteArray ReadHost(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

/// Character references for everything but printable ASCII, so that the
/// control characters reach the feed's text whole.
std::string XmlText(const QString& text)
{
    std::string out;
    for (const QChar c : text) {
        if (c.unicode() >= 0x20 && c.unicode() < 0x7f && c != u'<' && c != u'&')
            out += char(c.unicode());
        else
            out += "&#" + std::to_string(c.unicode()) + ";";
    }
    return out;
}

/// Why the output is not safe for a terminal: a line that an outside text
/// began, or a control character other than the line break (C1 included).
std::string Unsafe(const QByteArray& output)
{
    for (const QByteArray& line : output.split('\n')) {
        if (line.startsWith("FORGED"))
            return "a line begins with the outside text: " + line.toStdString();
    }
    const QString text = QString::fromUtf8(output);
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if ((u < 0x20 && u != u'\n') || (u >= 0x7f && u < 0xa0))
            return "a raw control character " + std::to_string(u);
    }
    return {};
}

/// A text from outside with a control character right before "FORGED", and
/// how the command is to show it.
struct ForgedText {
    const char* name;
    QString payload;
    const char* shown;
    /// XML cannot carry every control character: those come only by address.
    bool inFeed;
};

class OutsideTextInCliOutput : public ::testing::TestWithParam<ForgedText> { };

} // namespace

// A feed's title, or a typed address, goes into the program's messages with
// every control character escaped: the messages keep their own lines and no
// outside text starts one of its own or reaches the terminal raw.
TEST_P(OutsideTextInCliOutput, IsEscapedInSubscribeUpdateAndEpisodes)
{
    const ForgedText& c = GetParam();
    TempDevice device;
    const ScopedEnv root("PODCASTS_DEVICE_ROOT", device.Root().toUtf8());
    const QString cli = QStringLiteral(PODCASTS_CLI);
    const std::string title = "Evil" + XmlText(c.payload);
    const QByteArray shown = QByteArray("Evil") + c.shown;
    std::atomic<int> feedHits {0};
    LoopbackServer server;
    server.Http().Get("/feed", [&](const httplib::Request&, httplib::Response& r) {
        // The subscription gets the feed, the update after it a refusal, so
        // that the title is shown in the failure's cause too.
        if (feedHits++ > 0) {
            r.status = 404;
            return;
        }
        r.set_content("<rss version=\"2.0\"><channel><title>" + title + "</title><item><title>" + title
                + "</title><enclosure url=\"http://127.0.0.1/a.mp3\" length=\"1\" type=\"audio/mpeg\"/>"
                  "</item></channel></rss>",
            "application/rss+xml");
    });
    server.Http().Get(R"(/gone.*)", [](const httplib::Request&, httplib::Response& r) { r.status = 404; });
    ASSERT_TRUE(server.Start());

    // A typed address that fails is repeated in the error.
    const CliRun typed
        = RunProgram(cli, {QStringLiteral("subscribe"), server.Url(QStringLiteral("/gone")) + c.payload});
    ASSERT_TRUE(typed.finished);
    EXPECT_EQ(typed.exitCode, 1);
    EXPECT_EQ(Unsafe(typed.err), "") << typed.err.constData();
    EXPECT_TRUE(typed.err.contains(QByteArray("/gone") + c.shown + "\"\n")) << typed.err.constData();
    EXPECT_TRUE(typed.err.startsWith("Cannot add the channel\n\"")) << "the message keeps its own lines";
    if (!c.inFeed)
        return;

    const QString url = server.Url(QStringLiteral("/feed"));
    const CliRun subscribe = RunProgram(cli, {QStringLiteral("subscribe"), url});
    ASSERT_TRUE(subscribe.finished);
    ASSERT_EQ(subscribe.exitCode, 0) << subscribe.err.constData();
    EXPECT_EQ(subscribe.out, "\"" + shown + "\" added.\n");

    const CliRun episodes = RunProgram(cli, {QStringLiteral("episodes"), url});
    EXPECT_EQ(Unsafe(episodes.out), "") << episodes.out.constData();
    EXPECT_EQ(episodes.out.count('\n'), 1) << episodes.out.constData();

    const CliRun update = RunProgram(cli, {QStringLiteral("update"), url});
    ASSERT_TRUE(update.finished);
    EXPECT_EQ(update.exitCode, 1);
    EXPECT_EQ(Unsafe(update.out), "") << update.out.constData();
    EXPECT_EQ(Unsafe(update.err), "") << update.err.constData();
    // The progress line, and the cause of the failure.
    EXPECT_TRUE(update.err.contains("Updating channel name: " + shown + "\n")) << update.err.constData();
    EXPECT_TRUE(update.err.contains("\n" + shown + ": The server answered 404")) << update.err.constData();
}

INSTANTIATE_TEST_SUITE_P(ControlCharacters, OutsideTextInCliOutput,
    ::testing::Values(ForgedText {"LineFeed", QStringLiteral("\nFORGED"), "\\nFORGED", true},
        ForgedText {"CarriageReturn", QStringLiteral("\rFORGED"), "\\rFORGED", true},
        ForgedText {"CrLf", QStringLiteral("\r\nFORGED"), "\\r\\nFORGED", true},
        ForgedText {"Escape", QStringLiteral("\x1b[2JFORGED"), "\\x1b[2JFORGED", false},
        // A feed's C1 codes read as windows-1252 (CSI is "›", NEL "…"), but
        // for the five that code page leaves undefined, such as OSC.
        ForgedText {"C1Csi", QStringLiteral("\u009b2JFORGED"), "\\x9b2JFORGED", false},
        ForgedText {"C1NextLine", QStringLiteral("\u0085FORGED"), "\\x85FORGED", false},
        ForgedText {"C1Osc", QStringLiteral("\u009d0;FORGED"), "\\x9d0;FORGED", true}),
    [](const ::testing::TestParamInfo<ForgedText>& info) { return std::string(info.param.name); });

// The window's episode list and the episodes command load the cached feed
// the way the update run parsed it, and parse-feed with the feed's address
// as base reads it the same: the same titles and absolute enclosures.
TEST(UpdateCommand, EpisodesAndParseFeedSeeTheFeedTheUpdateAttached)
{
    TempDevice device;
    const ScopedEnv root("PODCASTS_DEVICE_ROOT", device.Root().toUtf8());
    LoopbackServer server;
    const std::string feed = "<?xml version=\"1.0\"?><rss version=\"2.0\" "
                             "xmlns:itunes=\"http://www.itunes.com/dtds/podcast-1.0.dtd\">"
                             "<channel><title>Show</title>"
                             "<item><title>1: One</title><itunes:title>One</itunes:title>"
                             "<enclosure url=\"audio/1.mp3\" length=\"10\" type=\"audio/mpeg\"/></item>"
                             "<item xml:base=\"/cdn/\"><enclosure url=\"cover.jpg\" type=\"image/jpeg\"/>"
                             "<enclosure url=\"two.mp3\" length=\"20\" type=\"audio/mpeg\"/></item>"
                             "</channel></rss>";
    server.Http().Get("/shows/feed.xml",
        [&](const httplib::Request&, httplib::Response& r) { r.set_content(feed, "application/rss+xml"); });
    ASSERT_TRUE(server.Start());
    const QString cli = QStringLiteral(PODCASTS_CLI);
    const QString url = server.Url(QStringLiteral("/shows/feed.xml"));
    ASSERT_EQ(RunProgram(cli, {QStringLiteral("subscribe"), url}).exitCode, 0);
    const CliRun update = RunProgram(cli, {QStringLiteral("update"), url});
    ASSERT_EQ(update.exitCode, 0) << update.err.constData();

    const CliRun episodes = RunProgram(cli, {QStringLiteral("episodes"), url, QStringLiteral("--json")});
    ASSERT_EQ(episodes.exitCode, 0) << episodes.err.constData();
    const QJsonArray rows = QJsonDocument::fromJson(episodes.out).array();
    const CliRun parsed = RunProgram(cli,
        {QStringLiteral("parse-feed"), QStringLiteral("--base"), url,
            device.Host(kXml + QStringLiteral("Show.xml"))});
    ASSERT_EQ(parsed.exitCode, 0) << parsed.err.constData();
    const QJsonArray items = QJsonDocument::fromJson(parsed.out).object()[QStringLiteral("items")].toArray();
    ASSERT_EQ(rows.size(), 2);
    ASSERT_EQ(items.size(), 2);
    const QString expected[][2]
        = {{QStringLiteral("1: One"), server.Url(QStringLiteral("/shows/audio/1.mp3"))},
            {QStringLiteral("two"), server.Url(QStringLiteral("/cdn/two.mp3"))}};
    for (qsizetype i = 0; i < 2; ++i) {
        const QJsonObject row = rows[i].toObject();
        const QJsonObject item = items[i].toObject();
        const QJsonObject enclosure = item[QStringLiteral("enclosure")].toObject();
        EXPECT_EQ(row[QStringLiteral("title")].toString(), expected[i][0]);
        EXPECT_EQ(row[QStringLiteral("url")].toString(), expected[i][1]);
        EXPECT_EQ(row[QStringLiteral("kind")].toString(), QStringLiteral("audio"));
        EXPECT_EQ(item[QStringLiteral("title")].toString(), expected[i][0]);
        EXPECT_EQ(enclosure[QStringLiteral("url")].toString(), expected[i][1]);
        EXPECT_EQ(enclosure[QStringLiteral("length")].toInt(), row[QStringLiteral("length")].toInt());
    }
}

// The command routes the run's messages the way the update screen does: the
// same counts, the same closing text, the channel's feed on disk and the
// invalid marker gone from the saved subscription file.
TEST(UpdateCommand, UpdatesEveryChannelAndSavesTheSubscriptions)
{
    TempDevice device;
    const ScopedEnv root("PODCASTS_DEVICE_ROOT", device.Root().toUtf8());
    LoopbackServer server;
    const std::string feed = "<?xml version=\"1.0\"?><rss version=\"2.0\"><channel><title>Fine</title>"
                             "<item><title>One</title></item></channel></rss>";
    server.Http().Get("/ok",
        [&](const httplib::Request&, httplib::Response& r) { r.set_content(feed, "application/rss+xml"); });
    server.Http().Get("/missing", [](const httplib::Request&, httplib::Response& r) { r.status = 404; });
    ASSERT_TRUE(server.Start());
    device.WriteFile(kXml + QStringLiteral("Podcasts.opml"),
        ("<?xml version=\"1.0\"?><opml version=\"1.1\"><head><title>t</title></head><body>"
         "<outline title=\"Fine\" text=\"Fine\" xmlUrl=\""
            + server.Url(QStringLiteral("/ok")).toUtf8()
            + "\" tobrinFlag=\"invalid;sync;\"/>"
              "<outline title=\"Gone\" text=\"Gone\" xmlUrl=\""
            + server.Url(QStringLiteral("/missing")).toUtf8()
            + "\" tobrinFlag=\"invalid;\"/>"
              "</body></opml>"));

    const CliRun run
        = RunProgram(QStringLiteral(PODCASTS_CLI), {QStringLiteral("update"), QStringLiteral("--all")});
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 1) << "one channel of two failed";
    // The closing text, then the summary: the bytes are the one feed's.
    EXPECT_EQ(run.out,
        QByteArray("1/2 channel(s) updated.\n1 changed, 0 unchanged (not modified), "
                   "1 failed, ")
            + QByteArray::number(qsizetype(feed.size())) + " bytes received\n");
    // The cause of the failure is one more line on standard error.
    EXPECT_TRUE(run.err.contains("\nGone: The server answered 404 Not Found\n")) << run.err.constData();
    // Without a terminal the status goes to standard error one line per
    // change; the window's own words stay in the window.
    EXPECT_FALSE(run.err.contains("Connection successful.")) << run.err.constData();
    EXPECT_TRUE(run.err.contains("channel(s) updating... Updating channel name: Gone"))
        << run.err.constData();
    EXPECT_EQ(server.Hits(), 2);

    EXPECT_EQ(ReadHost(device.Host(kXml + QStringLiteral("Fine.xml"))), QByteArray::fromStdString(feed));
    EXPECT_FALSE(QFile::exists(device.Host(kXml + QStringLiteral("Gone.xml"))));
    EXPECT_FALSE(QFile::exists(device.Host(kXml + QStringLiteral("_temp_.xml"))));
    const QByteArray saved = ReadHost(device.Host(kXml + QStringLiteral("Podcasts.opml")));
    EXPECT_TRUE(saved.contains("tobrinFlag=\"sync;\"")) << saved.constData();
    EXPECT_TRUE(saved.contains("tobrinFlag=\"invalid;\"")) << "a failure keeps the marker";
}

#endif
