// SPDX-License-Identifier: MIT
// The episode states through real podcasts-cli runs against a loopback feed
// that grows between two updates.
#include "helpers/CliProcess.h"
#include "helpers/LoopbackServer.h"
#include "helpers/RecordingPlayer.h"
#include "helpers/ScopedEnv.h"
#include "helpers/TempDevice.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <atomic>

#ifdef PODCASTS_CLI

namespace {

const QString kChannel = QStringLiteral("Growing");

// Each call is a process of its own. What one command did reaches the next only through the files
// under PODCASTS_DEVICE_ROOT, which the child inherits from the environment.
CliRun Cli(const QStringList& args) { return RunProgram(QStringLiteral(PODCASTS_CLI), args, 60000); }

// Output that is not a JSON array gives an empty array, just as an empty list does.
QJsonArray JsonOf(const CliRun& run) { return QJsonDocument::fromJson(run.out).array(); }

QStringList Titles(const QJsonArray& rows)
{
    QStringList titles;
    for (const QJsonValue& row : rows)
        titles << row.toObject()[QStringLiteral("title")].toString();
    return titles;
}

// The test and the server share one feed through the atomics: a test sets episodes or
// brokenFourth, the next update fetches the changed feed, and the commands after it work on what
// the update stored. The atomics are needed because httplib answers on threads of its own while
// the test body writes them.
class EpisodeStateCommands : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The feed is built anew for each request, so a changed count is served at once. The CLI
        // still knows nothing of it before it runs an update.
        server.Http().Get("/feed.xml", [this](const httplib::Request&, httplib::Response& res) {
            res.set_content(Feed().toStdString(), "application/rss+xml");
        });
        // The group catches the name before .mp3, such as ep3 or broken; the handler finds it in
        // matches[1].
        server.Http().Get(
            R"(/media/(\w+)\.mp3)", [this](const httplib::Request& req, httplib::Response& res) {
                // Counted before the check for broken, so failed requests count as well.
                ++mediaHits;
                if (req.matches[1] == "broken") {
                    res.status = 500;
                    return;
                }
                // 2000 bytes, the length the feed states for each enclosure.
                res.set_content(std::string(2000, 'm'), "audio/mpeg");
            });
        ASSERT_TRUE(server.Start());
        // Comes after Start because subscribing fetches the feed. The three episodes are known
        // from here on without an update.
        const CliRun sub = Cli({QStringLiteral("subscribe"), server.Url(QStringLiteral("/feed.xml"))});
        ASSERT_EQ(sub.exitCode, 0) << sub.err.constData();
    }

    // Newest first, as feeds are; `episodes` grows it by one at the top.
    QString Feed() const
    {
        const QString item = QStringLiteral(
            "<item><title>%1</title><guid>%2</guid><pubDate>%3</pubDate><itunes:duration>%4</itunes:duration>"
            "<enclosure url=\"%5\" type=\"audio/mpeg\" length=\"2000\"/></item>");
        QString items;
        // Read once, so that one feed text keeps to one count even if the test changes it
        // meanwhile.
        const int count = episodes.load();
        for (int n = count; n >= 1; --n) {
            // Episode 2 and 3 share a title: their files must stay apart.
            const QString title
                = n == 2 || n == 3 ? QStringLiteral("Same") : QStringLiteral("Episode %1").arg(n);
            // The broken address is part of the feed. brokenFourth must therefore be set before
            // the update that brings episode 4.
            const QString media
                = n == 4 && brokenFourth ? QStringLiteral("broken") : QStringLiteral("ep%1").arg(n);
            // The five values go in by one arg call, so a percent sign inside a value is not taken
            // for a placeholder. For n = 3 they give guid-3, 03 Jan 2024 and 3:00. The weekday is
            // Mon for every day, and the tests rely on the day and month being read regardless.
            items += item.arg(title, QStringLiteral("guid-%1").arg(n),
                QStringLiteral("Mon, %1 Jan 2024 10:00:00 GMT").arg(n, 2, 10, QLatin1Char('0')),
                QStringLiteral("%1:00").arg(n), server.Url(QStringLiteral("/media/%1.mp3").arg(media)));
        }
        return QStringLiteral(
                   "<?xml version=\"1.0\"?><rss version=\"2.0\" "
                   "xmlns:itunes=\"http://www.itunes.com/dtds/podcast-1.0.dtd\"><channel><title>%1</title>")
                   .arg(kChannel)
            + items + QStringLiteral("</channel></rss>");
    }

    // Wherever the chosen storage put them.
    QStringList DownloadedFiles() const
    {
        QStringList files;
        // Searches all folders below the root and takes only .mp3 names, so partials and records
        // do not show. The iterator promises no order, hence the sort.
        QDirIterator it(device.Root(), {QStringLiteral("*.mp3")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            files << QFileInfo(it.next()).fileName();
        files.sort();
        return files;
    }

    TempDevice device;
    // Needs device.Root(), so it stands after device. Both variables last as long as the fixture
    // and thus cover each CLI run of a test.
    ScopedEnv root {"PODCASTS_DEVICE_ROOT", QFile::encodeName(device.Root())};
    ScopedEnv noProxy {"no_proxy", "127.0.0.1"};
    LoopbackServer server;
    std::atomic<int> episodes {3};
    std::atomic<bool> brokenFourth {false};
    std::atomic<int> mediaHits {0};
};

} // namespace

// Follows one feed through new, listed and grown, and checks which commands change the states: new
// only reads them, while listing the channel uses them up.
TEST_F(EpisodeStateCommands, NewUntilListedThenOnlyWhatTheUpdateBroughtNewestFirst)
{
    CliRun run = Cli({QStringLiteral("new"), QStringLiteral("--json")});
    ASSERT_EQ(run.exitCode, 0) << run.err.constData();
    QJsonArray rows = JsonOf(run);
    EXPECT_EQ(Titles(rows), (QStringList {"Same", "Same", "Episode 1"}));
    const QJsonObject newest = rows[0].toObject();
    EXPECT_EQ(newest[QStringLiteral("guid")].toString(), QStringLiteral("guid-3"));
    EXPECT_EQ(newest[QStringLiteral("date")].toString(), QStringLiteral("2024-01-03T10:00:00Z"));
    // Episode 3 has the duration 3:00, which is 180 seconds.
    EXPECT_EQ(newest[QStringLiteral("duration")].toInt(), 180);
    EXPECT_EQ(newest[QStringLiteral("state")].toString(), QStringLiteral("new"));
    EXPECT_EQ(newest[QStringLiteral("channel")].toString(), kChannel);
    // Looking at what is new changes nothing; listing the channel does.
    EXPECT_EQ(JsonOf(Cli({QStringLiteral("new"), QStringLiteral("--json")})).size(), 3);
    run = Cli({QStringLiteral("episodes"), kChannel, QStringLiteral("--new")});
    ASSERT_EQ(run.exitCode, 0) << run.err.constData();
    // One line for each episode and no heading, so three line ends.
    EXPECT_EQ(QString::fromUtf8(run.out).count(QLatin1Char('\n')), 3);
    // The rows still carry the N in the very run that makes them seen; the change shows in the
    // next command.
    EXPECT_TRUE(QString::fromUtf8(run.out).startsWith(QStringLiteral("  1  N 03/01/24 Same")))
        << run.out.constData();
    EXPECT_EQ(JsonOf(Cli({QStringLiteral("new"), QStringLiteral("--json")})).size(), 0);

    episodes = 4;
    ASSERT_EQ(Cli({QStringLiteral("update"), kChannel}).exitCode, 0);
    rows = JsonOf(Cli({QStringLiteral("new"), QStringLiteral("--json")}));
    EXPECT_EQ(Titles(rows), (QStringList {"Episode 4"}));
    // The index is the place in the channel, newest first, so the newcomer takes 1 and the others
    // move down.
    EXPECT_EQ(rows[0].toObject()[QStringLiteral("index")].toInt(), 1);
    EXPECT_EQ(Titles(JsonOf(Cli({QStringLiteral("episodes"), kChannel, QStringLiteral("--new"),
                  QStringLiteral("--json")}))),
        (QStringList {"Episode 4"}));
}

// Shows why a guid is the steadier name: an index is only good for the feed as it stands.
TEST_F(EpisodeStateCommands, MarkByIndexOrGuidAndUsageErrors)
{
    // With three episodes, index 1 is guid-3 and index 3 is guid-1.
    ASSERT_EQ(Cli({QStringLiteral("mark"), kChannel, QStringLiteral("1"), QStringLiteral("3"),
                      QStringLiteral("played")})
                  .exitCode,
        0);
    // The feed grows: index 1 is another episode now, the guid is not.
    episodes = 4;
    ASSERT_EQ(Cli({QStringLiteral("update"), kChannel}).exitCode, 0);
    CliRun run = Cli({QStringLiteral("mark"), kChannel, QStringLiteral("--guid"), QStringLiteral("guid-3"),
        QStringLiteral("unplayed")});
    ASSERT_EQ(run.exitCode, 0) << run.err.constData();
    const QJsonArray rows = JsonOf(Cli({QStringLiteral("episodes"), kChannel, QStringLiteral("--json")}));
    QStringList states;
    for (const QJsonValue& row : rows)
        states << row.toObject()[QStringLiteral("state")].toString();
    // From the newest down: 4 came with the update, 3 was played and then marked unplayed, 2 was
    // never touched, 1 is still played. Unplayed gives "none" and not "new", and marking some
    // episodes leaves the others new.
    EXPECT_EQ(states, (QStringList {"new", "none", "new", "played"}));

    // Exit code 2 for each kind of wrong argument: an unknown state word, no index, an index
    // beyond the four episodes, an unknown guid and an unknown channel.
    const struct {
        QStringList args;
        int exitCode;
    } errors[] = {
        {{"mark", kChannel, "1", "heard"}, 2},
        {{"mark", kChannel, "played"}, 2},
        {{"mark", kChannel, "9", "played"}, 2},
        {{"mark", kChannel, "--guid", "nope", "played"}, 2},
        {{"mark", "No such channel", "1", "played"}, 2},
    };
    for (const auto& e : errors)
        EXPECT_EQ(Cli(e.args).exitCode, e.exitCode) << e.args.join(u' ').toStdString();
}

TEST_F(EpisodeStateCommands, DownloadNewFetchesWhatEachUpdateBroughtAndFailsWhenOneFails)
{
    // Without a channel the command goes through the subscribed ones; the later runs name theirs.
    CliRun run = Cli({QStringLiteral("download"), QStringLiteral("--new"), QStringLiteral("-q")});
    ASSERT_EQ(run.exitCode, 0) << run.err.constData();
    EXPECT_EQ(QString::fromUtf8(run.out).count(QLatin1Char('\n')), 3) << run.out.constData();
    // The second of one title gets its date; the first keeps the plain name.
    EXPECT_EQ(DownloadedFiles(), (QStringList {"Episode 1.mp3", "Same 2024-01-02.mp3", "Same.mp3"}));
    // One request for each file. The same count after the next run shows that a downloaded episode
    // is no longer new and is not fetched again.
    EXPECT_EQ(mediaHits, 3);

    // Nothing new is left to fetch until the feed grows.
    run = Cli({QStringLiteral("download"), QStringLiteral("--new"), QStringLiteral("-q"), kChannel});
    EXPECT_EQ(run.exitCode, 0) << run.err.constData();
    EXPECT_EQ(mediaHits, 3);

    episodes = 5;
    // Set together with the count and before the update, so episodes 4 and 5 arrive at once and
    // only 4 points at the failing address.
    brokenFourth = true;
    ASSERT_EQ(Cli({QStringLiteral("update"), kChannel}).exitCode, 0);
    run = Cli({QStringLiteral("download"), QStringLiteral("--new"), QStringLiteral("-q"), kChannel});
    // 1 means that a download failed, while the unknown channel at the end gives 2. One success
    // among the downloads does not turn the code into 0.
    EXPECT_EQ(run.exitCode, 1);
    // Each download says how it ended; the second is still tried after the first fails.
    EXPECT_EQ(QString::fromUtf8(run.out).count(QStringLiteral("Download successful.")), 1)
        << run.out.constData();
    EXPECT_EQ(QString::fromUtf8(run.out).count(QStringLiteral("Download failed.")), 1) << run.out.constData();
    EXPECT_TRUE(DownloadedFiles().contains(QStringLiteral("Episode 5.mp3")));
    EXPECT_FALSE(DownloadedFiles().contains(QStringLiteral("Episode 4.mp3")));
    EXPECT_EQ(
        Cli({QStringLiteral("download"), QStringLiteral("--new"), QStringLiteral("Nobody")}).exitCode, 2);
}

TEST_F(EpisodeStateCommands, PlayingByGuidMarksTheEpisodePlayed)
{
    RecordingPlayer player;
    // The player's command is stored by this run and used by the later play run, which is another
    // process.
    ASSERT_EQ(Cli({QStringLiteral("player"), player.Command()}).exitCode, 0);
    ASSERT_EQ(Cli({QStringLiteral("download"), QStringLiteral("-q"), kChannel, QStringLiteral("--guid"),
                      QStringLiteral("guid-1")})
                  .exitCode,
        0);
    const CliRun run
        = Cli({QStringLiteral("play"), kChannel, QStringLiteral("--guid"), QStringLiteral("guid-1")});
    ASSERT_EQ(run.exitCode, 0) << run.err.constData();
    // The player is a program of its own, so the test waits for its trace instead of expecting it
    // at once.
    EXPECT_TRUE(player.WaitForRun());
    const QJsonArray rows = JsonOf(Cli({QStringLiteral("new"), QStringLiteral("--json")}));
    // The two left are guid-3 and guid-2 with their shared title; work on guid-1 did not touch
    // them.
    EXPECT_EQ(Titles(rows), (QStringList {"Same", "Same"}));
    EXPECT_EQ(
        Cli({QStringLiteral("play"), kChannel, QStringLiteral("--guid"), QStringLiteral("nope")}).exitCode,
        2);
}

TEST_F(EpisodeStateCommands, DeletingTheChannelDropsItsStates)
{
    // Listing makes all three episodes seen. Had the states outlived the channel, the count at the
    // end would be 0 and not 3.
    ASSERT_EQ(Cli({QStringLiteral("episodes"), kChannel}).exitCode, 0);
    ASSERT_EQ(Cli({QStringLiteral("delete"), kChannel}).exitCode, 0);
    // Subscribed again, the channel's episodes are new: nothing of the old states is left.
    ASSERT_EQ(Cli({QStringLiteral("subscribe"), server.Url(QStringLiteral("/feed.xml"))}).exitCode, 0);
    EXPECT_EQ(JsonOf(Cli({QStringLiteral("new"), QStringLiteral("--json")})).size(), 3);
}

#endif
