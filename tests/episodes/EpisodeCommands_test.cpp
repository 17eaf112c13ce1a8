// SPDX-License-Identifier: MIT
// episodes, download, play and player as real podcasts-cli processes on one
// device, against a loopback server.
#include "helpers/CliProcess.h"
#include "helpers/LoopbackServer.h"
#include "helpers/RecordingPlayer.h"
#include "helpers/ScopedEnv.h"
#include "helpers/TempDevice.h"
#include "helpers/WaitUntil.h"
#include "platform/Registry.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <gtest/gtest.h>

#include <csignal>

#ifdef PODCASTS_CLI

namespace {

const QString kChannel = QStringLiteral("It's \"Live\" $(touch pwned)");
const QString kChannelFolder = QStringLiteral("It's _Live_ $(touch pwned)");
const QString kEpisode = QStringLiteral("Ep \"1\": it's $(touch pwned) `id`  two  spaces");
const QString kEpisodeFile = QStringLiteral("Ep _1__ it's $(touch pwned) `id`  two  spaces.mp3");
const QString kSettingsKey = QStringLiteral("Software\\norvale\\TobrinPlayer\\Settings");
constexpr int kMediaSize = 300000;

CliRun Cli(const QStringList& args) { return RunProgram(QStringLiteral(PODCASTS_CLI), args, 60000); }

QStringList SortedKeys(const QJsonObject& object)
{
    QStringList keys = object.keys();
    keys.sort();
    return keys;
}

class EpisodeCommands : public ::testing::Test {
protected:
    void SetUp() override
    {
        media = QByteArray(kMediaSize, 'a');
        for (int i = 0; i < kMediaSize; ++i)
            media[i] = char(i * 31 % 251);
        server.Http().Get("/feed.xml", [this](const httplib::Request&, httplib::Response& res) {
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
                    if (offset > 0)
                        return server.Stall(30000) && false;
                    sink.write(media.constData(), size_t(media.size()));
                    return true;
                });
        });
        ASSERT_TRUE(server.Start());
        const CliRun sub = Cli({QStringLiteral("subscribe"), server.Url(QStringLiteral("/feed.xml"))});
        ASSERT_EQ(sub.exitCode, 0) << sub.err.constData();
    }

    QString Feed() const
    {
        const QString item = QStringLiteral(
            "<item><title>%1</title><enclosure url=\"%2\" type=\"%3\" length=\"%4\"/></item>");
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
            + QStringLiteral("</channel></rss>");
    }

    QString Target() const
    {
        return device.Root() + QStringLiteral("/My Storage/Podcasts/") + kChannelFolder + QLatin1Char('/')
            + kEpisodeFile;
    }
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
    void SetDefaultStorage(std::uint32_t value)
    {
        platform::Registry& reg = platform::Registry::Instance();
        reg.LoadFrom(reg.FilePath()); // what the commands wrote
        reg.SetDword(platform::Hive::CurrentUser, kSettingsKey, QStringLiteral("DefaultStorage"), value);
        reg.SetDword(
            platform::Hive::CurrentUser, kSettingsKey, QStringLiteral("DefaultStorageBackup"), value);
    }

    TempDevice device;
    ScopedEnv root {"PODCASTS_DEVICE_ROOT", QFile::encodeName(device.Root())};
    ScopedEnv noProxy {"no_proxy", "127.0.0.1"};
    LoopbackServer server;
    QByteArray media;
    std::atomic<int> mediaHits {0};
};

} // namespace

TEST_F(EpisodeCommands, EpisodesListsTheFeedInOrderWithKindsNamesAndFiles)
{
    CliRun run = Cli({QStringLiteral("episodes"), kChannel, QStringLiteral("--json")});
    ASSERT_EQ(run.exitCode, 0) << run.err.constData();
    QJsonArray rows = QJsonDocument::fromJson(run.out).array();
    ASSERT_EQ(rows.size(), 5);
    const QJsonObject first = rows[0].toObject();
    EXPECT_EQ(SortedKeys(first),
        (QStringList {"downloaded", "fileName", "index", "kind", "length", "path", "title", "url"}));
    EXPECT_EQ(first[QStringLiteral("index")].toInt(), 1);
    EXPECT_EQ(first[QStringLiteral("title")].toString(), kEpisode);
    EXPECT_EQ(first[QStringLiteral("kind")].toString(), QStringLiteral("audio"));
    EXPECT_EQ(first[QStringLiteral("fileName")].toString(), kEpisodeFile);
    EXPECT_EQ(first[QStringLiteral("length")].toInt(), kMediaSize);
    EXPECT_EQ(first[QStringLiteral("url")].toString(), server.Url(QStringLiteral("/ep1.mp3")));
    EXPECT_EQ(first[QStringLiteral("downloaded")], QJsonValue(false));
    EXPECT_TRUE(first[QStringLiteral("path")].isNull());
    EXPECT_EQ(rows[1].toObject()[QStringLiteral("kind")].toString(), QStringLiteral("audio")); // capitals
    for (int i : {2, 3}) {
        EXPECT_EQ(rows[i].toObject()[QStringLiteral("kind")].toString(), QStringLiteral("none")) << i;
        EXPECT_EQ(rows[i].toObject()[QStringLiteral("fileName")].toString(), QString()) << i;
    }

    // Downloaded where it lies now, by its host path.
    device.WriteFile(
        QStringLiteral("\\My Documents\\Podcasts\\") + kChannelFolder + QLatin1Char('\\') + kEpisodeFile,
        "x");
    run = Cli({QStringLiteral("episodes"), kChannel, QStringLiteral("--json")});
    rows = QJsonDocument::fromJson(run.out).array();
    EXPECT_EQ(rows[0].toObject()[QStringLiteral("downloaded")], QJsonValue(true));
    EXPECT_EQ(rows[0].toObject()[QStringLiteral("path")].toString(),
        device.Root() + QStringLiteral("/My Documents/Podcasts/") + kChannelFolder + QLatin1Char('/')
            + kEpisodeFile);

    run = Cli({QStringLiteral("episodes"), kChannel});
    ASSERT_EQ(run.exitCode, 0);
    const QStringList lines = QString::fromUtf8(run.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 5);
    EXPECT_EQ(lines[0], QStringLiteral("  1 * ") + kEpisode + QStringLiteral("(300 KB)"));
    EXPECT_EQ(lines[2], QStringLiteral("  3   Picture"));
    EXPECT_EQ(Cli({QStringLiteral("episodes"), QStringLiteral("No such channel")}).exitCode, 1);
}

TEST_F(EpisodeCommands, DownloadThenPlayThroughTheChosenPlayerCommand)
{
    CliRun run = Cli({QStringLiteral("download"), kChannel, QStringLiteral("1")});
    ASSERT_EQ(run.exitCode, 0) << run.err.constData();
    EXPECT_EQ(run.out, QByteArray("Download successful.\n"));
    QFile file(Target());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), media);
    EXPECT_EQ(FilesBelow(device.Root() + QStringLiteral("/My Storage")), QStringList {kEpisodeFile});

    RecordingPlayer player;
    const QString command = player.Command(QStringLiteral("--new-window \"%1\""));
    ASSERT_EQ(Cli({QStringLiteral("player"), command}).exitCode, 0);
    run = Cli({QStringLiteral("player")});
    EXPECT_EQ(run.out, command.toUtf8() + '\n');

    run = Cli({QStringLiteral("play"), kChannel, QStringLiteral("1")});
    ASSERT_EQ(run.exitCode, 0) << run.err.constData();
    ASSERT_TRUE(player.WaitForRun());
    EXPECT_EQ(player.Arguments(), (QStringList {QStringLiteral("--new-window"), Target()}));
    EXPECT_FALSE(QFileInfo::exists(player.Folder() + QStringLiteral("/pwned")));
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("pwned")));

    // Downloaded once, it is not fetched again.
    const int hits = mediaHits;
    run = Cli({QStringLiteral("download"), kChannel, QStringLiteral("1")});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(mediaHits, hits);
}

TEST_F(EpisodeCommands, ChecksEndTheDownloadBeforeAnyRequest)
{
    // An episode without a media file, and a number that is none.
    CliRun run = Cli({QStringLiteral("download"), kChannel, QStringLiteral("1"), QStringLiteral("4")});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains("Invalid item.")) << run.err.constData();
    EXPECT_EQ(Cli({QStringLiteral("download"), kChannel, QStringLiteral("9")}).exitCode, 1);
    EXPECT_EQ(Cli({QStringLiteral("download"), kChannel, QStringLiteral("one")}).exitCode, 2);

    SetDefaultStorage(2); // the card, which is not there
    run = Cli({QStringLiteral("download"), kChannel, QStringLiteral("1")});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, QByteArray("Storage card is not inserted. \nPlease check the storage card.\n"));

    SetDefaultStorage(1);
    device.RemoveFolder(QStringLiteral("\\My Storage"));
    run = Cli({QStringLiteral("download"), kChannel, QStringLiteral("1")});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, QByteArray("Not enough space in My Storage. \nFree some space and continue.\n"));
    EXPECT_EQ(mediaHits, 0);

    run = Cli({QStringLiteral("play"), kChannel, QStringLiteral("1")});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, QByteArray("The file does not exist. Please check it again.\n"));
}

TEST_F(EpisodeCommands, EachDownloadReportsItsOwnEndAndOneFailureFailsTheCommand)
{
    const CliRun run = Cli({QStringLiteral("download"), QStringLiteral("-q"), kChannel, QStringLiteral("2"),
        QStringLiteral("1")});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, QByteArray("Download failed.\nDownload successful.\n"));
    EXPECT_TRUE(QFileInfo::exists(Target()));
    EXPECT_EQ(FilesBelow(device.Root() + QStringLiteral("/My Storage")), QStringList {kEpisodeFile});
}

TEST_F(EpisodeCommands, InterruptCancelsAndLeavesNoPartialFile)
{
    QProcess process;
    process.start(QStringLiteral(PODCASTS_CLI), {QStringLiteral("download"), kChannel, QStringLiteral("5")});
    ASSERT_TRUE(process.waitForStarted());
    const QString partial = device.Root() + QStringLiteral("/My Storage/Podcasts/") + kChannelFolder
        + QStringLiteral("/Slow.qdl");
    ASSERT_TRUE(WaitUntil([&] { return QFileInfo(partial).size() >= kMediaSize; }));
    ::kill(pid_t(process.processId()), SIGINT);
    ASSERT_TRUE(process.waitForFinished(20000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 1);
    EXPECT_EQ(process.readAllStandardOutput(), QByteArray("Download cancelled.\n"));
    EXPECT_EQ(FilesBelow(device.Root() + QStringLiteral("/My Storage")), QStringList());
}

#endif
