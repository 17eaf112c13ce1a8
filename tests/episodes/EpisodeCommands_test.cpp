// SPDX-License-Identifier: MIT
// episodes, download, play and player as real podcasts-cli processes on one
// device, against a loopback server.
#include "episodes/EpisodeDownload.h"
#include "feeds/Feed.h"
#include "helpers/CliProcess.h"
#include "helpers/LoopbackServer.h"
#include "helpers/RecordingPlayer.h"
#include "helpers/ScopedEnv.h"
#include "helpers/TempDevice.h"
#include "helpers/TestSession.h"
#include "helpers/WaitUntil.h"
#include "net/CConnectionManager.h"
#include "platform/Registry.h"
#include "settings/CSettings.h"
#include "settings/StorageLocations.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#ifdef PODCASTS_CLI

namespace {

// The channel title carries quotes, an apostrophe and a command substitution. Were a path or title
// ever handed to a shell, the substitution would run and leave a file named pwned, which the play
// test looks for.
const QString kChannel = QStringLiteral("It's \"Live\" $(touch pwned)");
// The folder name differs from the title in the double quotes alone, which become underscores; the
// apostrophe, dollar sign and parentheses stay as they are.
const QString kChannelFolder = QStringLiteral("It's _Live_ $(touch pwned)");
const QString kEpisode = QStringLiteral("Ep \"1\": it's $(touch pwned) `id`  two  spaces");
// Three characters of the title are replaced: both double quotes and the colon, so "1": turns into
// _1__. Backticks and the double spaces stay, so a step that splits on blanks or trims them would
// miss the file.
const QString kEpisodeFile = QStringLiteral("Ep _1__ it's $(touch pwned) `id`  two  spaces.mp3");
const QString kSettingsKey = QStringLiteral("Software\\norvale\\TobrinPlayer\\Settings");
constexpr int kMediaSize = 300000;

// Each call is a process of its own, so one command can hand something to the next only through
// what it leaves on the device. The arguments go over as a list and need no quoting here.
CliRun Cli(const QStringList& args) { return RunProgram(QStringLiteral(PODCASTS_CLI), args, 60000); }

// Comparing the sorted keys with a literal list checks the exact set of fields: one added or
// dropped in the JSON output fails the test, whatever order the keys come in.
QStringList SortedKeys(const QJsonObject& object)
{
    QStringList keys = object.keys();
    keys.sort();
    return keys;
}

// Each test begins with a fresh device that is already subscribed to Feed(), and a server whose
// handlers count the requests for media. The commands find the device through the environment; the
// test looks at the same folders directly, or through its own session.
class EpisodeCommands : public ::testing::Test {
protected:
    // The handlers are registered first, then the server starts, then the subscription is made,
    // since the subscribe command fetches the feed from it. A failed ASSERT in here keeps the test
    // body from running.
    void SetUp() override
    {
        media = QByteArray(kMediaSize, 'a');
        // A pattern that repeats every 251 bytes, a prime, does not line up with buffers whose
        // size is a power of two, so a lost, doubled or shifted block shows when the contents are
        // compared. Byte 8 is 248 and byte 9 is 279 % 251 = 28.
        for (int i = 0; i < kMediaSize; ++i)
            media[i] = char(i * 31 % 251);
        server.Http().Get("/feed.xml", [this](const httplib::Request&, httplib::Response& res) {
            // The feed is built when it is asked for, by which time the server has started and can
            // give the addresses that go into the enclosures.
            res.set_content(Feed().toStdString(), "application/rss+xml");
        });
        server.Http().Get("/ep1.mp3", [this](const httplib::Request&, httplib::Response& res) {
            ++mediaHits;
            res.set_content(media.toStdString(), "audio/mpeg");
        });
        server.Http().Get("/gone.mp3", [this](const httplib::Request&, httplib::Response& res) {
            ++mediaHits;
            res.status = 404;
        });
        // Sends a part, then waits for the server to stop.
        server.Http().Get("/slow.mp3", [this](const httplib::Request&, httplib::Response& res) {
            ++mediaHits;
            res.set_content_provider(
                10 * kMediaSize, "audio/mpeg", [this](size_t offset, size_t, httplib::DataSink& sink) {
                    // After the first 300000 of the announced 3000000 bytes, the "&& false" makes
                    // the provider fail whatever Stall returns, so this download cannot complete.
                    // Tests use it to have a transfer that is surely still running.
                    if (offset > 0)
                        return server.Stall(30000) && false;
                    sink.write(media.constData(), size_t(media.size()));
                    return true;
                });
        });
        // Sends the first third, then the rest once the test opens the gate.
        server.Http().Get("/gated.mp3", [this](const httplib::Request&, httplib::Response& res) {
            ++gatedHits;
            res.set_content_provider(
                kMediaSize, "audio/mpeg", [this](size_t offset, size_t, httplib::DataSink& sink) {
                    // The first call has offset 0 and passes straight through. The second has
                    // offset 100000 and waits here in short steps, so that it notices both the
                    // opened gate and a server that is stopping, on which Stall returns false.
                    while (offset >= kMediaSize / 3 && !gate)
                        if (!server.Stall(10))
                            return false;
                    // With the 300000 byte body the two calls send 0 to 100000 and 100000 to
                    // 300000.
                    const size_t end = offset < kMediaSize / 3 ? kMediaSize / 3 : kMediaSize;
                    sink.write(media.constData() + offset, end - offset);
                    return true;
                });
        });
        // Announces the whole body; the connection drops after a third.
        server.Http().Get("/cut.mp3", [this](const httplib::Request&, httplib::Response& res) {
            res.set_content_provider(
                kMediaSize, "audio/mpeg", [this](size_t offset, size_t, httplib::DataSink& sink) {
                    // The first call sent 100000 bytes, so the second arrives with that offset and
                    // gives up. The client has a Content-Length of 300000 by then and can tell the
                    // short body from a complete one.
                    if (offset >= kMediaSize / 3)
                        return false;
                    sink.write(media.constData() + offset, kMediaSize / 3 - offset);
                    return true;
                });
        });
        // Episodes in the Xiph formats, with the bytes of real files.
        server.Http().Get("/xiph.xml", [this](const httplib::Request&, httplib::Response& res) {
            // These enclosures have no length attribute, unlike those of Feed(). Both types are
            // audio/ogg, the Opus one with a codecs parameter, and yet the downloads are expected
            // to end in .ogg and .opus.
            const QString item
                = QStringLiteral("<item><title>%1</title><enclosure url=\"%2\" type=\"%3\"/></item>");
            res.set_content((QStringLiteral("<rss version=\"2.0\"><channel><title>Xiph</title>")
                                + item.arg(QStringLiteral("Vorbis"), server.Url(QStringLiteral("/ep.ogg")),
                                    QStringLiteral("audio/ogg"))
                                + item.arg(QStringLiteral("Opus"), server.Url(QStringLiteral("/ep.opus")),
                                    QStringLiteral("audio/ogg; codecs=opus"))
                                + QStringLiteral("</channel></rss>"))
                                .toStdString(),
                "application/rss+xml");
        });
        // The file contents are read during set-up and captured by value, because the handler runs
        // long after the loop variables and the QFile are gone.
        for (const auto& [path, fixture] :
            {std::pair {"/ep.ogg", "ogg_without_extension"}, std::pair {"/ep.opus", "short.opus"}}) {
            QFile file(QStringLiteral(TEST_DATA_DIR "/media/") + QLatin1String(fixture));
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            const std::string bytes = file.readAll().toStdString();
            server.Http().Get(path, [bytes](const httplib::Request&, httplib::Response& res) {
                res.set_content(bytes, "audio/ogg");
            });
        }
        ASSERT_TRUE(server.Start());
        const CliRun sub = Cli({QStringLiteral("subscribe"), server.Url(QStringLiteral("/feed.xml"))});
        ASSERT_EQ(sub.exitCode, 0) << sub.err.constData();
    }

    // The tests name episodes by their place in here, counted from 1: 1 the episode with the
    // awkward title, 2 Gone, 3 Picture, 4 Climb, 5 Slow, 6 Gated, 7 Cut. Put a new item at the
    // end, or the numbers in the tests shift; the listing test also expects seven rows.
    QString Feed() const
    {
        // All four values must go in with one arg() call, which does not look for placeholders in
        // the text it inserts. In a chain of single calls, the "%2F" in the address of Climb would
        // be taken for the marker %2.
        const QString item = QStringLiteral(
            "<item><title>%1</title><enclosure url=\"%2\" type=\"%3\" length=\"%4\"/></item>");
        // Quotes go out as entities, so the title has to be decoded by the feed parser before the
        // listing can show it as kEpisode.
        QString escaped = kEpisode;
        escaped.replace(QLatin1Char('"'), QLatin1String("&quot;"));
        QString channel = kChannel;
        channel.replace(QLatin1Char('"'), QLatin1String("&quot;"));
        return QStringLiteral("<?xml version=\"1.0\"?><rss version=\"2.0\"><channel><title>%1</title>")
                   .arg(channel)
            + item.arg(escaped, server.Url(QStringLiteral("/ep1.mp3")), QStringLiteral("audio/mpeg"),
                QString::number(kMediaSize))
            + item.arg(QStringLiteral("Gone"), server.Url(QStringLiteral("/gone.mp3")),
                QStringLiteral("Audio/MPEG"), QString::number(1000))
            + item.arg(QStringLiteral("Picture"), server.Url(QStringLiteral("/p.jpg")),
                QStringLiteral("image/jpeg"), QString::number(10))
            + item.arg(QStringLiteral("Climb"), server.Url(QStringLiteral("/x.mp3/..%2F..%2Fetc")),
                QStringLiteral("audio/mpeg"), QString::number(10))
            + item.arg(QStringLiteral("Slow"), server.Url(QStringLiteral("/slow.mp3")),
                QStringLiteral("audio/mpeg"), QString::number(10 * kMediaSize))
            + item.arg(QStringLiteral("Gated"), server.Url(QStringLiteral("/gated.mp3")),
                QStringLiteral("audio/mpeg"), QString::number(kMediaSize))
            + item.arg(QStringLiteral("Cut"), server.Url(QStringLiteral("/cut.mp3")),
                QStringLiteral("audio/mpeg"), QString::number(kMediaSize))
            + QStringLiteral("</channel></rss>");
    }

    // Host path of episode 1 once it is downloaded with the storage a new device starts with. The
    // device itself writes such paths with backslashes, starting at \My Storage.
    QString Target() const
    {
        return device.Root() + QStringLiteral("/My Storage/Podcasts/") + kChannelFolder + QLatin1Char('/')
            + kEpisodeFile;
    }
    // Bare file names from the whole tree, without folders, so a comparison with a list shows that
    // neither a partial file nor anything else was left behind. A folder that does not exist gives
    // an empty list. Hidden entries are left out, as the filter does not ask for them.
    QStringList FilesBelow(const QString& hostFolder) const
    {
        QStringList files;
        QDir dir(hostFolder);
        for (const QFileInfo& info : dir.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)) {
            if (info.isDir())
                files += FilesBelow(info.filePath());
            else
                files.append(info.fileName());
        }
        return files;
    }
    // Chooses the storage for the commands that follow: 1 is My Storage and 2 the storage card.
    // The backup value is set along with it so that the two agree.
    void SetDefaultStorage(std::uint32_t value)
    {
        platform::Registry& reg = session.Registry();
        // The commands change the registry file from their own processes, so the copy held here is
        // out of date. It is read again before the change, which then builds on what they stored.
        reg.LoadFrom(reg.FilePath()); // what the commands wrote
        reg.SetDword(platform::Hive::CurrentUser, kSettingsKey, QStringLiteral("DefaultStorage"), value);
        reg.SetDword(
            platform::Hive::CurrentUser, kSettingsKey, QStringLiteral("DefaultStorageBackup"), value);
    }

    // The order of these members matters: the session is built from the device and the environment
    // variable takes its root folder, so the device has to be declared before both.
    TempDevice device;
    TestSession session {device};
    ScopedEnv root {"PODCASTS_DEVICE_ROOT", QFile::encodeName(device.Root())};
    // Without this, a proxy set in the environment of the test run could receive the requests
    // meant for the loopback server.
    ScopedEnv noProxy {"no_proxy", "127.0.0.1"};
    // With retries switched off, a failing download ends at its first failure, and the hit
    // counters stand for single attempts.
    ScopedEnv noRetries {"PODCASTS_RETRY_DELAYS_MS", "none"};
    LoopbackServer server;
    QByteArray media;
    // The counters and the gate are shared between the server's threads, which run the handlers,
    // and the test's own thread, hence atomics.
    std::atomic<int> mediaHits {0};
    std::atomic<int> gatedHits {0};
    std::atomic<bool> gate {false};
};

} // namespace

TEST_F(EpisodeCommands, EpisodesListsTheFeedInOrderWithKindsNamesAndFiles)
{
    CliRun run = Cli({QStringLiteral("episodes"), kChannel, QStringLiteral("--json")});
    ASSERT_EQ(run.exitCode, 0) << run.err.constData();
    QJsonArray rows = QJsonDocument::fromJson(run.out).array();
    // Entries that cannot be downloaded are listed too, so that the numbers follow the feed.
    ASSERT_EQ(rows.size(), 7);
    const QJsonObject first = rows[0].toObject();
    EXPECT_EQ(SortedKeys(first),
        (QStringList {"date", "description", "downloaded", "duration", "fileName", "guid", "index", "kind",
            "length", "path", "state", "title", "url"}));
    EXPECT_EQ(first[QStringLiteral("state")].toString(), QStringLiteral("new"));
    // The feed gives neither a publication date nor a duration. Both keys must still be there,
    // holding null.
    EXPECT_TRUE(first[QStringLiteral("date")].isNull());
    EXPECT_TRUE(first[QStringLiteral("duration")].isNull());
    EXPECT_EQ(first[QStringLiteral("index")].toInt(), 1);
    EXPECT_EQ(first[QStringLiteral("title")].toString(), kEpisode);
    EXPECT_EQ(first[QStringLiteral("kind")].toString(), QStringLiteral("audio"));
    EXPECT_EQ(first[QStringLiteral("fileName")].toString(), kEpisodeFile);
    EXPECT_EQ(first[QStringLiteral("length")].toInt(), kMediaSize);
    EXPECT_EQ(first[QStringLiteral("url")].toString(), server.Url(QStringLiteral("/ep1.mp3")));
    // Compared as a JSON value on purpose: toBool() would turn a missing key or a null into false
    // as well and hide the mistake.
    EXPECT_EQ(first[QStringLiteral("downloaded")], QJsonValue(false));
    EXPECT_TRUE(first[QStringLiteral("path")].isNull());
    EXPECT_EQ(rows[1].toObject()[QStringLiteral("kind")].toString(), QStringLiteral("audio")); // capitals
    // Picture has an image type. Climb has an audio type, but the last part of its address holds
    // encoded slashes and "..", which must not become a file name. Both stay in the list with kind
    // "none" and an empty name.
    for (int i : {2, 3}) {
        EXPECT_EQ(rows[i].toObject()[QStringLiteral("kind")].toString(), QStringLiteral("none")) << i;
        EXPECT_EQ(rows[i].toObject()[QStringLiteral("fileName")].toString(), QString()) << i;
    }

    // Downloaded where it lies now, by its host path.
    device.WriteFile(
        QStringLiteral("\\My Documents\\Podcasts\\") + kChannelFolder + QLatin1Char('\\') + kEpisodeFile,
        "x");
    // The file lies under My Documents although downloads go to My Storage, so the listing has to
    // look beyond the chosen storage. A single byte is enough to count as downloaded; the size is
    // not held against the feed's 300000.
    run = Cli({QStringLiteral("episodes"), kChannel, QStringLiteral("--json")});
    rows = QJsonDocument::fromJson(run.out).array();
    EXPECT_EQ(rows[0].toObject()[QStringLiteral("downloaded")], QJsonValue(true));
    EXPECT_EQ(rows[0].toObject()[QStringLiteral("path")].toString(),
        device.Root() + QStringLiteral("/My Documents/Podcasts/") + kChannelFolder + QLatin1Char('/')
            + kEpisodeFile);

    run = Cli({QStringLiteral("episodes"), kChannel});
    ASSERT_EQ(run.exitCode, 0);
    const QStringList lines = QString::fromUtf8(run.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 7);
    // Number, downloaded, state (seen since the first listing), an empty date column.
    EXPECT_EQ(lines[0], QStringLiteral("  1 *           ") + kEpisode + QStringLiteral("(300 KB)"));
    // A row without playable media shows the title alone: the length of 10 that the feed gives for
    // the picture does not appear.
    EXPECT_EQ(lines[2], QStringLiteral("  3             Picture"));
    EXPECT_EQ(Cli({QStringLiteral("episodes"), QStringLiteral("No such channel")}).exitCode, 2);
}

TEST_F(EpisodeCommands, DownloadThenPlayThroughTheChosenPlayerCommand)
{
    CliRun run = Cli({QStringLiteral("download"), kChannel, QStringLiteral("1")});
    ASSERT_EQ(run.exitCode, 0) << run.err.constData();
    EXPECT_EQ(run.out, QByteArray("Download successful.\n"));
    QFile file(Target());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), media);
    // One file in the whole storage means that the partial file was renamed, not copied, and that
    // no lock file stayed behind.
    EXPECT_EQ(FilesBelow(device.Root() + QStringLiteral("/My Storage")), QStringList {kEpisodeFile});

    RecordingPlayer player;
    // The command holds an option and a quoted %1, so the test covers both the splitting of the
    // command and the place where the path goes in.
    const QString command = player.Command(QStringLiteral("--new-window \"%1\""));
    ASSERT_EQ(Cli({QStringLiteral("player"), command}).exitCode, 0);
    run = Cli({QStringLiteral("player")});
    EXPECT_EQ(run.out, command.toUtf8() + "\tsetting\n");

    run = Cli({QStringLiteral("play"), kChannel, QStringLiteral("1")});
    ASSERT_EQ(run.exitCode, 0) << run.err.constData();
    // The end of the play command does not show that the player has run, so its record is awaited
    // before the arguments are read.
    ASSERT_TRUE(player.WaitForRun());
    // The path must arrive as one argument with its quote, backticks and double spaces untouched.
    EXPECT_EQ(player.Arguments(), (QStringList {QStringLiteral("--new-window"), Target()}));
    // A shell would have run the substitution in its working directory. That may be the player's
    // folder or the one this test runs in, so both are checked.
    EXPECT_FALSE(QFileInfo::exists(player.Folder() + QStringLiteral("/pwned")));
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("pwned")));

    // Downloaded once, it is not fetched again.
    const int hits = mediaHits;
    // Success is reported although nothing is fetched: the exit code is 0 and the hit counter
    // stays where it was.
    run = Cli({QStringLiteral("download"), kChannel, QStringLiteral("1")});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(mediaHits, hits);
}

TEST_F(EpisodeCommands, OggAndOpusEpisodesDownloadListAsAudioAndPlay)
{
    const CliRun sub = Cli({QStringLiteral("subscribe"), server.Url(QStringLiteral("/xiph.xml"))});
    ASSERT_EQ(sub.exitCode, 0) << sub.err.constData();
    // Two numbers in one command download both episodes in turn.
    CliRun run
        = Cli({QStringLiteral("download"), QStringLiteral("Xiph"), QStringLiteral("1"), QStringLiteral("2")});
    ASSERT_EQ(run.exitCode, 0) << run.err.constData();

    run = Cli({QStringLiteral("library"), QStringLiteral("--audio"), QStringLiteral("--json")});
    ASSERT_EQ(run.exitCode, 0) << run.err.constData();
    QStringList audio;
    for (const QJsonValue& row : QJsonDocument::fromJson(run.out).array()) {
        audio.append(row.toObject()[QStringLiteral("fileName")].toString());
        EXPECT_EQ(row.toObject()[QStringLiteral("kind")].toString(), QStringLiteral("audio"));
    }
    // Sorted because the test makes no demand on the order in which the library lists its files.
    audio.sort();
    EXPECT_EQ(audio, (QStringList {QStringLiteral("Opus.opus"), QStringLiteral("Vorbis.ogg")}))
        << run.out.constData();
    // An Ogg container can hold video as well, so it is checked that neither file shows up on that
    // side.
    run = Cli({QStringLiteral("library"), QStringLiteral("--video"), QStringLiteral("--json")});
    EXPECT_EQ(QJsonDocument::fromJson(run.out).array().size(), 0) << run.out.constData();

    const QString folder = device.Root() + QStringLiteral("/My Storage/Podcasts/Xiph/");
    for (const auto& [number, file] : {std::pair {"1", "Vorbis.ogg"}, std::pair {"2", "Opus.opus"}}) {
        // Each file gets a recorder of its own; otherwise the record of the first run could
        // satisfy the wait for the second.
        RecordingPlayer player;
        ASSERT_EQ(Cli({QStringLiteral("player"), player.Command()}).exitCode, 0);
        run = Cli({QStringLiteral("play"), QStringLiteral("Xiph"), QLatin1String(number)});
        ASSERT_EQ(run.exitCode, 0) << run.err.constData();
        ASSERT_TRUE(player.WaitForRun());
        EXPECT_EQ(player.Arguments(), QStringList {folder + QLatin1String(file)});
    }
}

// Four reasons to refuse are tried in a row on one device, and the media counter must still be
// zero after them. Episode 1 is valid in the first command, but its invalid companion, number 4,
// keeps it from being fetched too.
TEST_F(EpisodeCommands, ChecksEndTheDownloadBeforeAnyRequest)
{
    // An episode without a media file, and a number that is none.
    CliRun run = Cli({QStringLiteral("download"), kChannel, QStringLiteral("1"), QStringLiteral("4")});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains("Invalid item.")) << run.err.constData();
    // A number past the seventh episode, or a word, is an error in the command line and gives 2.
    // An episode that exists but has no media gives 1.
    EXPECT_EQ(Cli({QStringLiteral("download"), kChannel, QStringLiteral("9")}).exitCode, 2);
    EXPECT_EQ(Cli({QStringLiteral("download"), kChannel, QStringLiteral("one")}).exitCode, 2);

    SetDefaultStorage(2); // the card, which is not there
    run = Cli({QStringLiteral("download"), kChannel, QStringLiteral("1")});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, QByteArray("Storage card is not inserted. \nPlease check the storage card.\n"));

    SetDefaultStorage(1);
    // The setting points to My Storage again, but the folder is gone. This case is reported as a
    // lack of space, not as a missing folder.
    device.RemoveFolder(QStringLiteral("\\My Storage"));
    run = Cli({QStringLiteral("download"), kChannel, QStringLiteral("1")});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, QByteArray("Not enough space in My Storage. \nFree some space and continue.\n"));
    EXPECT_EQ(mediaHits, 0);

    // Playing does not download what is missing: it ends with an error of its own.
    run = Cli({QStringLiteral("play"), kChannel, QStringLiteral("1")});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, QByteArray("The file does not exist. Please check it again.\n"));
}

TEST_F(EpisodeCommands, EachDownloadReportsItsOwnEndAndOneFailureFailsTheCommand)
{
    // Number 2 answers with 404 and comes first, so the success of number 1 shows that a failure
    // does not stop the rest. The output follows the order of the arguments, and the exit code
    // remembers the failure.
    const CliRun run = Cli({QStringLiteral("download"), QStringLiteral("-q"), kChannel, QStringLiteral("2"),
        QStringLiteral("1")});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(
        run.out, QByteArray("Download failed.\nThe server answered 404 Not Found\nDownload successful.\n"));
    EXPECT_TRUE(QFileInfo::exists(Target()));
    EXPECT_EQ(FilesBelow(device.Root() + QStringLiteral("/My Storage")), QStringList {kEpisodeFile});
}

namespace {

// One way for a download to fail. The index is the episode's number in Feed(), and the cause is
// the line expected right after "Download failed."
struct CliFailureCase {
    const char* name;
    const char* index;
    const char* cause;
    const char* bar; ///< what the closing bar line holds; null: no bar (nothing came)
    qint64 fileSizeLimit; ///< 0: none; else the command's writes past it fail as on a full disk
};

class CliDownloadFailure : public EpisodeCommands, public ::testing::WithParamInterface<CliFailureCase> { };

} // namespace

TEST_P(CliDownloadFailure, SaysTheCauseAndShowsTheBarAsFarAsItGot)
{
    const CliFailureCase& c = GetParam();
    QProcess process;
    // Copied to a local so that the callback holds the number itself. It runs in the child
    // process, after the fork and before the command is loaded.
    const qint64 limit = c.fileSizeLimit;
    // Lowering the limit here affects the command alone and leaves the test process free to write.
    // Both the limit and an ignored signal survive the exec, so they hold for the command from its
    // start.
    process.setChildProcessModifier([limit] {
        if (limit <= 0)
            return;
        struct rlimit lowered {
            rlim_t(limit), rlim_t(limit)
        };
        ::setrlimit(RLIMIT_FSIZE, &lowered);
        std::signal(SIGXFSZ, SIG_IGN); // a write past it fails instead of ending the program
    });
    process.start(
        QStringLiteral(PODCASTS_CLI), {QStringLiteral("download"), kChannel, QString::fromLatin1(c.index)});
    ASSERT_TRUE(process.waitForFinished(60000));
    const QByteArray err = process.readAllStandardError();
    EXPECT_EQ(process.exitCode(), 1) << err.constData();
    EXPECT_EQ(process.readAllStandardOutput(), QByteArray("Download failed.\n") + c.cause + '\n');
    if (c.bar) {
        EXPECT_TRUE(err.contains(c.bar)) << err.constData();
    }
    // A failed download must not show a full bar, not even for a moment before the cause is
    // printed.
    EXPECT_FALSE(err.contains("100%")) << err.constData();
    EXPECT_EQ(FilesBelow(device.Root() + QStringLiteral("/My Storage")), QStringList());
}

// CutOff receives 100000 of 300000 bytes, and 100000 * 100 / 300000 gives the 33%. For DiskFull
// only the total is compared, since the amount reached depends on how large the write was that ran
// into the limit of 150000.
INSTANTIATE_TEST_SUITE_P(Causes, CliDownloadFailure,
    ::testing::Values(CliFailureCase {"NotFound", "2", "The server answered 404 Not Found", nullptr, 0},
        CliFailureCase {
            "CutOff", "7", "The connection broke off after 100 KB", " 33%  100.0 KB / 300.0 KB", 0},
        CliFailureCase {"DiskFull", "1", "No space left on the device", "/ 300.0 KB", 150000}),
    [](const auto& info) { return std::string(info.param.name); });

namespace {

class CliDownloadSignal : public EpisodeCommands, public ::testing::WithParamInterface<int> { };

} // namespace

TEST_P(CliDownloadSignal, CancelsAndLeavesNoPartialFile)
{
    QProcess process;
    // Episode 5 sends 300000 bytes and then stalls, so the signal meets a download in progress and
    // not one that is about to end.
    process.start(QStringLiteral(PODCASTS_CLI), {QStringLiteral("download"), kChannel, QStringLiteral("5")});
    ASSERT_TRUE(process.waitForStarted());
    const QString partial = device.Root() + QStringLiteral("/My Storage/Podcasts/") + kChannelFolder
        + QStringLiteral("/Slow.qdl");
    // A new QFileInfo for each look, because an existing one may keep a cached size. A file that
    // is not there yet has size 0, so the wait covers its creation as well.
    ASSERT_TRUE(WaitUntil([&] { return QFileInfo(partial).size() >= kMediaSize; }));
    ::kill(pid_t(process.processId()), GetParam());
    ASSERT_TRUE(process.waitForFinished(20000));
    // A normal exit shows that the command caught the signal and cleaned up. Had the signal killed
    // it, this would be CrashExit, with the partial file still there.
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    // As a shell reports a program the signal ended: 130 after Ctrl-C.
    EXPECT_EQ(process.exitCode(), 128 + GetParam());
    EXPECT_EQ(process.readAllStandardOutput(), QByteArray("Download stopped.\n"));
    EXPECT_EQ(FilesBelow(device.Root() + QStringLiteral("/My Storage")), QStringList());
}

// The tests take their suffixes from the signals: INT, TERM and HUP. Their exit codes are 130, 143
// and 129.
INSTANTIATE_TEST_SUITE_P(Signals, CliDownloadSignal, ::testing::Values(SIGINT, SIGTERM, SIGHUP),
    [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

namespace {

struct ExitCodeCase {
    const char* name;
    std::vector<const char*> args; ///< "@" stands for the subscribed channel's title
    int exitCode;
};

class CliExitCode : public EpisodeCommands, public ::testing::WithParamInterface<ExitCodeCase> { };

} // namespace

// Three results are kept apart: 0 for success, 1 for a job that was understood but failed, and 2
// for a command line that cannot be carried out as written.
TEST_P(CliExitCode, TellsAUsageErrorFromAFailedJob)
{
    QStringList args;
    for (const char* arg : GetParam().args)
        args.append(std::strcmp(arg, "@") == 0 ? kChannel : QString::fromUtf8(arg));
    const CliRun run = Cli(args);
    // Checked before the exit code, which means nothing for a process that did not end by itself.
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, GetParam().exitCode) << run.err.constData();
    // A command line that was not understood says why on standard error.
    if (GetParam().exitCode == 2) {
        EXPECT_FALSE(run.err.isEmpty());
    }
}

// Episode numbers start at 1 and end at 7 here, so 0 and 99 are usage errors just like "abc". An
// unknown channel counts as one too, while a missing feed file or a 404 shows up during the work
// and gives 1.
INSTANTIATE_TEST_SUITE_P(Cases, CliExitCode,
    ::testing::Values(ExitCodeCase {"ListingEpisodes", {"episodes", "@"}, 0},
        ExitCodeCase {"NoCommand", {}, 2}, ExitCodeCase {"UnknownCommand", {"frobnicate"}, 2},
        ExitCodeCase {"UnknownOption", {"fetch", "--bogus", "http://127.0.0.1:9/"}, 2},
        ExitCodeCase {"ParseFeedWithoutAFile", {"parse-feed"}, 2},
        ExitCodeCase {"ReadOpmlWithTwoFiles", {"read-opml", "a.opml", "b.opml"}, 2},
        ExitCodeCase {"UnknownSetting", {"config", "NoSuch"}, 2},
        ExitCodeCase {"MalformedSettingValue", {"config", "FeedDeadlineSeconds", "soon"}, 2},
        ExitCodeCase {"UnknownChannelToList", {"episodes", "No Such Channel"}, 2},
        ExitCodeCase {"UnknownChannelToDownload", {"download", "No Such Channel", "1"}, 2},
        ExitCodeCase {"UnknownChannelToDelete", {"delete", "No Such Channel"}, 2},
        ExitCodeCase {"EpisodeZero", {"download", "@", "0"}, 2},
        ExitCodeCase {"EpisodePastTheEnd", {"download", "@", "99"}, 2},
        ExitCodeCase {"EpisodeNoNumber", {"download", "@", "abc"}, 2},
        ExitCodeCase {"FeedFileMissing", {"parse-feed", "/nonexistent/feed.xml"}, 1},
        ExitCodeCase {"DownloadAnsweredWith404", {"download", "@", "2"}, 1}),
    [](const auto& info) { return std::string(info.param.name); });

namespace {

/// What a download wrote to standard error on a pseudo-terminal 40 columns
/// wide, with TERM set as given.
QByteArray DownloadOnATerminal(const QString& channel, const QByteArray& term)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TERM"), QString::fromLatin1(term));
    // With the variable gone, the command has to take its width from the terminal, which is what
    // the bar test is about.
    environment.remove(QStringLiteral("COLUMNS"));
    // This vector owns the bytes that envp points into, so it has to stay alive and unchanged
    // until the exec. Everything is prepared before the fork: the server's threads may hold the
    // allocator's lock at that moment, and the child could then wait for it for ever.
    std::vector<QByteArray> strings;
    for (const QString& entry : environment.toStringList())
        strings.push_back(entry.toUtf8());
    std::vector<char*> envp;
    for (QByteArray& entry : strings)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    QByteArray program = QByteArrayLiteral(PODCASTS_CLI);
    QByteArray command = QByteArrayLiteral("download");
    QByteArray title = channel.toUtf8();
    QByteArray index = QByteArrayLiteral("1");
    char* argv[] = {program.data(), command.data(), title.data(), index.data(), nullptr};

    struct winsize size { };
    // The size is given when the terminal is created, so it holds before the command can ask for
    // it.
    size.ws_col = 40;
    size.ws_row = 24;
    int master = -1;
    // The child gets the new terminal as its standard input, output and error; the parent reads
    // what arrives there from the master side.
    const pid_t pid = ::forkpty(&master, nullptr, nullptr, &size);
    if (pid == 0) {
        // The terminal's own "\n" to "\r\n" would hide what the program writes.
        struct termios mode { };
        ::tcgetattr(STDERR_FILENO, &mode);
        mode.c_oflag &= ~tcflag_t(OPOST);
        ::tcsetattr(STDERR_FILENO, TCSANOW, &mode);
        // Results go to standard output and would mix with the bar, so that stream is turned away
        // and the parent sees standard error alone.
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, STDOUT_FILENO);
        ::execve(argv[0], argv, envp.data());
        ::_exit(127);
    }
    QByteArray written;
    // Without a child there is nothing to read; the empty result fails the first check of either
    // caller.
    if (pid < 0)
        return written;
    char buffer[4096];
    // The output is read to its end before the child is waited for. The other way round, a command
    // with more output than the terminal buffers would block, and both would wait for each other.
    for (;;) {
        const ssize_t n = ::read(master, buffer, sizeof buffer);
        if (n <= 0)
            break; // EIO once the program has closed the terminal
        written.append(buffer, n);
    }
    ::close(master);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return written;
}

} // namespace

TEST_F(EpisodeCommands, TheProgressBarFitsA40ColumnTerminal)
{
    const QByteArray written = DownloadOnATerminal(kChannel, "xterm");
    // Proves that a bar was drawn at all, since empty output would pass the width check below.
    ASSERT_TRUE(written.contains("300.0 KB")) << written.constData();
    QByteArray shown = written;
    // The sequence that clears the rest of a line takes up no columns, so it goes before the
    // lengths are counted. Each carriage return starts a redraw and is made a line break, so that
    // every state of the bar is measured by itself.
    shown.replace("\033[K", "");
    shown.replace('\r', '\n');
    for (const QByteArray& line : shown.split('\n'))
        EXPECT_LE(QString::fromUtf8(line).size(), 40) << line.constData();
}

TEST_F(EpisodeCommands, ADumbTerminalGetsOneClosingLineWithoutEscapes)
{
    const QByteArray written = DownloadOnATerminal(kChannel, "dumb");
    ASSERT_TRUE(written.contains("300.0 KB")) << written.constData();
    EXPECT_FALSE(written.contains('\033')) << written.constData();
    EXPECT_FALSE(written.contains('\r')) << written.constData();
    // Without escapes or carriage returns a line cannot be redrawn, so one line break means that
    // no step in between was printed.
    EXPECT_EQ(written.count('\n'), 1) << written.constData();
}

TEST_F(EpisodeCommands, TheWindowAndTheCommandNeverShareOnePartialFile)
{
    // The command downloads; the window, on the same device, starts up (its
    // clean-up of partial files) and tries the same episode.
    QProcess process;
    process.start(QStringLiteral(PODCASTS_CLI), {QStringLiteral("download"), kChannel, QStringLiteral("6")});
    ASSERT_TRUE(process.waitForStarted());
    const QString folder = QStringLiteral("\\My Storage\\Podcasts\\") + kChannelFolder;
    const QString partial = device.Host(folder + QStringLiteral("\\Gated.qdl"));
    // Once the first third is on disk, the command holds its partial file and waits at the gate.
    ASSERT_TRUE(WaitUntil([&] { return QFileInfo(partial).size() >= kMediaSize / 3; }));

    // The registry file has changed since this session was made, as the subscription was written
    // by another process. The connection must also be reported as online, or Start would refuse
    // for lack of a network instead.
    session.Registry().LoadFrom(session.Registry().FilePath());
    ASSERT_TRUE(session.Settings().Load());
    session.Connections().OnReachabilityChanged(Reachability::Online);
    StorageLocations::CleanDownloadRoot(session.Settings());
    // Clean-up clears out partial files, but this one belongs to a running process and must
    // survive.
    EXPECT_TRUE(QFileInfo::exists(partial));

    FeedItem item;
    // The title has to be that of the feed's item: together with the channel folder it decides the
    // file name, and the clash arises from that name.
    item.title = QStringLiteral("Gated");
    item.enclosure.url = server.Url(QStringLiteral("/gated.mp3"));
    item.enclosure.type = QStringLiteral("audio/mpeg");
    item.enclosure.length = kMediaSize;
    {
        EpisodeDownload second(session.Settings(), session.Connections());
        EXPECT_EQ(second.Start(kChannelFolder, item), EpisodeDownload::Begin::AlreadyDownloading);
        // The refused object still knows its target, so a message can name the file.
        EXPECT_EQ(second.TargetPath(), folder + QStringLiteral("\\Gated.mp3"));
    }
    // The refusal came before any request was sent; the one hit is the command's.
    EXPECT_EQ(gatedHits, 1);
    session.Settings().Save();

    // The handler now sends the remaining 200000 bytes, and the command must finish as if nobody
    // had interfered.
    gate = true;
    ASSERT_TRUE(process.waitForFinished(30000));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().constData();
    EXPECT_EQ(process.readAllStandardOutput(), QByteArray("Download successful.\n"));
    QFile file(device.Host(folder + QStringLiteral("\\Gated.mp3")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), media);
    EXPECT_EQ(
        FilesBelow(device.Root() + QStringLiteral("/My Storage")), QStringList {QStringLiteral("Gated.mp3")});
}

// The same clash as between window and command, this time between two processes of the command.
// The first is held at the gate while the second runs from start to end.
TEST_F(EpisodeCommands, ASecondCommandOfTheSameEpisodeIsRefusedWhileTheFirstRuns)
{
    QProcess first;
    first.start(QStringLiteral(PODCASTS_CLI), {QStringLiteral("download"), kChannel, QStringLiteral("6")});
    ASSERT_TRUE(first.waitForStarted());
    const QString partial = device.Root() + QStringLiteral("/My Storage/Podcasts/") + kChannelFolder
        + QStringLiteral("/Gated.qdl");
    ASSERT_TRUE(WaitUntil([&] { return QFileInfo(partial).size() >= kMediaSize / 3; }));

    const CliRun second
        = Cli({QStringLiteral("download"), QStringLiteral("-q"), kChannel, QStringLiteral("6")});
    EXPECT_EQ(second.exitCode, 1);
    EXPECT_EQ(second.out, QByteArray("Download failed.\n"));
    // The reason goes to standard error, with the path on the line before it; just the end is
    // compared, which leaves the folder open.
    EXPECT_TRUE(second.err.endsWith("Gated.mp3\nis already being downloaded.\n")) << second.err.constData();
    EXPECT_EQ(gatedHits, 1);

    gate = true;
    ASSERT_TRUE(first.waitForFinished(30000));
    EXPECT_EQ(first.exitCode(), 0);
    QFile file(device.Root() + QStringLiteral("/My Storage/Podcasts/") + kChannelFolder
        + QStringLiteral("/Gated.mp3"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The losing command must not have touched the partial file, so the contents are compared in
    // full.
    EXPECT_EQ(file.readAll(), media);
}

#endif
