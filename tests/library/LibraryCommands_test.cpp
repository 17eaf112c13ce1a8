// SPDX-License-Identifier: MIT
// library, recent and play-files as real podcasts-cli processes on a device
// with three storages, the card mapped onto a folder of its own.
#include "helpers/CliProcess.h"
#include "helpers/RecordingPlayer.h"
#include "helpers/ScopedEnv.h"
#include "helpers/TempDevice.h"
#include "helpers/TestSession.h"
#include "library/Playlist.h"
#include "platform/Device.h"
#include "platform/Registry.h"
#include "platform/ShellOpen.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#ifdef PODCASTS_CLI

namespace {

// Tests the command line program from outside: each test writes files to a temporary device, runs
// the program as a child process and compares its exit code, its output and what it leaves behind.
// The fixture sets up the storages, hands the device root to the child through the environment and
// installs a script as the player, which records its arguments. Settings pass between the
// processes through the registry file. The tests are built only where PODCASTS_CLI is defined.
const QString kSettingsKey = QStringLiteral("Software\\norvale\\TobrinPlayer\\Settings");

CliRun Cli(const QStringList& args) { return RunProgram(QStringLiteral(PODCASTS_CLI), args, 60000); }

class LibraryCommands : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The card is a temporary folder, so the mapping marks it plain.
        session.Registry().SetString(platform::Hive::LocalMachine, QStringLiteral("Platform\\Mounts"),
            QStringLiteral("Storage Card"), card.path());
        session.Registry().SetDword(platform::Hive::LocalMachine, QStringLiteral("Platform\\PlainFolders"),
            QStringLiteral("Storage Card"), 1);
        // The registry values above are for the child processes; this makes the same mapping in
        // the test's own process, where Write() resolves card paths.
        platform::Device::MapFolder(
            QStringLiteral("Storage Card"), card.path(), platform::Device::Mapping::PlainFolder);
        device.MakeFolder(QStringLiteral("\\My Storage"));
        ASSERT_TRUE(platform::ShellOpen::SetPlayerCommand(session.Registry(), player.Command()));
    }
    // The mapping belongs to the process and would otherwise outlast the card's folder, which goes
    // with the fixture.
    void TearDown() override { platform::Device::UnmapFolder(QStringLiteral("Storage Card")); }

    /// Writes a file (sparse beyond its first bytes); a pause first, so
    /// that files written one after the other have distinct creation times.
    QString Write(const QString& devicePath, qint64 size = 3) const
    {
        QThread::msleep(30);
        device.WriteFile(devicePath, "abc");
        if (size != 3)
            QFile::resize(device.Host(devicePath), size);
        return device.Host(devicePath);
    }
    static QStringList Names(const QJsonArray& rows)
    {
        QStringList names;
        for (const QJsonValue& row : rows)
            names.append(row.toObject()[QStringLiteral("fileName")].toString());
        return names;
    }
    // Output that is no JSON array gives an empty list, so a failed run shows up as a mismatch of
    // names.
    static QStringList Names(const CliRun& run) { return Names(QJsonDocument::fromJson(run.out).array()); }
    // The children change the setting in the file, not in this process's registry, hence the
    // reload. A missing value gives 99, which matches none of the modes 0 to 3 expected below.
    std::uint32_t SortSetting()
    {
        platform::Registry& reg = session.Registry();
        reg.LoadFrom(reg.FilePath()); // as the commands left it
        return reg.GetDword(platform::Hive::CurrentUser, kSettingsKey, QStringLiteral("LibrarySortMode"))
            .value_or(99);
    }

    // The order of these members matters: session and root are built from device, so it comes
    // first and is destroyed last.
    TempDevice device;
    TestSession session {device};
    QTemporaryDir card;
    ScopedEnv root {"PODCASTS_DEVICE_ROOT", QFile::encodeName(device.Root())};
    RecordingPlayer player;
};

} // namespace

TEST_F(LibraryCommands, LibraryListsWhatTheScreenShowsWithExactlyTheseKeys)
{
    // 5LL << 30 is 5,368,709,120 bytes, more than 32 bits hold; a size cut to 32 bits would come
    // out as 1,073,741,824 below.
    const QString big = Write(QStringLiteral("\\Storage Card\\Podcasts\\Show\\A.mp4"), 5LL << 30);
    Write(QStringLiteral("\\My Documents\\Podcasts\\Show\\b.mp3"));
    Write(QStringLiteral("\\My Documents\\Podcasts\\Show\\notes.pdf"));
    Write(QStringLiteral("\\My Storage\\Podcasts\\root.mp3"));
    Write(QStringLiteral("\\Storage Card\\Podcasts\\Video\\v.mp4"));

    CliRun run = Cli({QStringLiteral("library"), QStringLiteral("--json")});
    ASSERT_EQ(run.exitCode, 0) << run.err.constData();
    const QJsonArray rows = QJsonDocument::fromJson(run.out).array();
    // Five files were written, but the PDF is not listed. The order is by name across all storages
    // and ignores case.
    EXPECT_EQ(Names(rows), (QStringList {"A.mp4", "b.mp3", "root.mp3", "v.mp4"}));
    const QJsonObject first = rows[0].toObject();
    QStringList keys = first.keys();
    keys.sort();
    // The comparison is exact, so a key added to the output has to be added here too.
    EXPECT_EQ(keys, (QStringList {"channelFolder", "created", "fileName", "kind", "path", "size"}));
    EXPECT_EQ(first[QStringLiteral("channelFolder")].toString(), QStringLiteral("Show"));
    EXPECT_EQ(first[QStringLiteral("kind")].toString(), QStringLiteral("video"));
    EXPECT_EQ(first[QStringLiteral("path")].toString(), big);
    EXPECT_EQ(first[QStringLiteral("size")].toInteger(), 5LL << 30);
    const QString created = first[QStringLiteral("created")].toString();
    EXPECT_TRUE(created.endsWith(QLatin1Char('Z'))) << created.toStdString();
    // Compared as milliseconds since the epoch, so the time zone of the machine does not matter.
    EXPECT_EQ(QDateTime::fromString(created, Qt::ISODateWithMs).toMSecsSinceEpoch(),
        QFileInfo(big).birthTime().toMSecsSinceEpoch());
    EXPECT_EQ(rows[1].toObject()[QStringLiteral("kind")].toString(), QStringLiteral("audio"));
    // A file directly in Podcasts belongs to no channel folder.
    EXPECT_EQ(rows[2].toObject()[QStringLiteral("channelFolder")].toString(), QString());

    EXPECT_EQ(Names(Cli({"library", "--json", "--audio"})), (QStringList {"b.mp3", "root.mp3"}));
    EXPECT_EQ(Names(Cli({"library", "--json", "--video"})), (QStringList {"A.mp4", "v.mp4"}));
    // The folder is matched by name on every storage: A.mp4 is on the card, b.mp3 in My Documents.
    EXPECT_EQ(Names(Cli({"library", "--json", "--folder", "Show"})), (QStringList {"A.mp4", "b.mp3"}));
    run = Cli({QStringLiteral("library")});
    ASSERT_EQ(run.exitCode, 0);
    const QStringList lines = QString::fromUtf8(run.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 4);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("A.mp4 ("))) << lines[0].toStdString();

    // An unknown folder, options that contradict each other and an unknown sort key all count as
    // usage errors.
    EXPECT_EQ(Cli({"library", "--folder", "No such folder"}).exitCode, 2);
    EXPECT_EQ(Cli({"library", "--audio", "--video"}).exitCode, 2);
    EXPECT_EQ(Cli({"library", "--sort", "size"}).exitCode, 2);
}

TEST_F(LibraryCommands, SortOptionsChangeTheSortSettingAsTheScreenDoes)
{
    // Written in the order c, a, B, so the order by date differs from the order by title, and the
    // capital B would come first if case counted.
    Write(QStringLiteral("\\My Documents\\Podcasts\\Show\\c.mp3"));
    Write(QStringLiteral("\\Storage Card\\Podcasts\\Show\\a.mp3"));
    Write(QStringLiteral("\\My Storage\\Podcasts\\Other\\B.mp3"));

    EXPECT_EQ(Names(Cli({"library", "--json", "--sort", "date", "--desc"})),
        (QStringList {"B.mp3", "a.mp3", "c.mp3"}));
    // The setting holds key and direction in one number: 0 for title, 2 for date, plus 1 for
    // descending, so date with --desc is 2 + 1 = 3.
    EXPECT_EQ(SortSetting(), 3u);
    // Kept for the next run, and for the screen.
    EXPECT_EQ(Names(Cli({"library", "--json"})), (QStringList {"B.mp3", "a.mp3", "c.mp3"}));
    // Naming a key without --desc sorts ascending, even though the stored mode was descending.
    EXPECT_EQ(Names(Cli({"library", "--json", "--sort", "date"})), (QStringList {"c.mp3", "a.mp3", "B.mp3"}));
    EXPECT_EQ(SortSetting(), 2u);
    // --desc alone keeps the key.
    EXPECT_EQ(Names(Cli({"library", "--json", "--desc"})), (QStringList {"B.mp3", "a.mp3", "c.mp3"}));
    EXPECT_EQ(SortSetting(), 3u);
    EXPECT_EQ(
        Names(Cli({"library", "--json", "--sort", "title"})), (QStringList {"a.mp3", "B.mp3", "c.mp3"}));
    EXPECT_EQ(SortSetting(), 0u);
    EXPECT_EQ(Names(Cli({"library", "--json", "--sort", "title", "--desc"})),
        (QStringList {"c.mp3", "B.mp3", "a.mp3"}));
    EXPECT_EQ(SortSetting(), 1u);
}

TEST_F(LibraryCommands, RecentListsTheTenNewestAudioAndVideoFiles)
{
    // Created from 01 to 12, so 12 is the newest, 03 the tenth newest, and 01 and 02 drop out.
    for (int i = 1; i <= 12; ++i)
        Write(QStringLiteral("\\My Storage\\Podcasts\\Show\\%1.mp3").arg(i, 2, 10, QLatin1Char('0')));
    // Written last, but neither audio nor video, so it must not take one of the ten places.
    Write(QStringLiteral("\\Storage Card\\Podcasts\\Show\\newest.pdf"));

    CliRun run = Cli({QStringLiteral("recent"), QStringLiteral("--json")});
    ASSERT_EQ(run.exitCode, 0) << run.err.constData();
    const QJsonArray rows = QJsonDocument::fromJson(run.out).array();
    EXPECT_EQ(Names(rows),
        (QStringList {"12.mp3", "11.mp3", "10.mp3", "09.mp3", "08.mp3", "07.mp3", "06.mp3", "05.mp3",
            "04.mp3", "03.mp3"}));
    EXPECT_EQ(rows[0].toObject().keys().size(), 6);
    run = Cli({QStringLiteral("recent")});
    EXPECT_EQ(QString::fromUtf8(run.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts).size(), 10);
}

TEST_F(LibraryCommands, PlayFilesHandsThePlayerAPlaylistOfThePathsInOrder)
{
    // The name has characters that are special in markup and in format strings; they must reach
    // the playlist unchanged.
    const QString a = Write(QStringLiteral("\\Storage Card\\Podcasts\\Show\\Q&A <live> %s.mp3"));
    const QString b = Write(QStringLiteral("\\My Documents\\Podcasts\\two words.mp4"));
    // Given as b, then a, which is neither the order of creation nor the order by name, so only
    // the order of the arguments can explain the result.
    CliRun run = Cli({QStringLiteral("play-files"), b, a});
    ASSERT_EQ(run.exitCode, 0) << run.err.constData();
    // The command can end before the player has written its record. The script renames the
    // finished record into place, so once it exists it is complete.
    ASSERT_TRUE(player.WaitForRun());
    const QString playlist = device.Host(platform::ShellOpen::PlaylistPath());
    EXPECT_EQ(player.Arguments(), QStringList {playlist});
    QFile file(playlist);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The expected text comes from Playlist::Text itself, so this checks titles, paths and order,
    // not the format. The titles are the file names without their extension.
    EXPECT_EQ(file.readAll(),
        Playlist::Text(
            PlaylistFormat::M3u, {{QStringLiteral("two words"), b}, {QStringLiteral("Q&A <live> %s"), a}}));
}

TEST_F(LibraryCommands, ThePlaylistFormatIsASettingOfConfigAndAsxKeepsItsBytes)
{
    const QString a = Write(QStringLiteral("\\My Documents\\Podcasts\\Show\\a.ogg"));
    // Nothing has set the value yet, so this reads the default.
    CliRun run = Cli({QStringLiteral("config"), Playlist::kFormatValue});
    EXPECT_EQ(run.out, "m3u\n") << run.err.constData();
    run = Cli({QStringLiteral("config"), Playlist::kFormatValue, QStringLiteral("pls")});
    EXPECT_EQ(run.exitCode, 2); // a value config does not take is a usage error
    EXPECT_TRUE(run.err.contains("m3u or asx")) << run.err.constData();
    ASSERT_EQ(Cli({QStringLiteral("config"), Playlist::kFormatValue, QStringLiteral("asx")}).exitCode, 0);

    run = Cli({QStringLiteral("play-files"), a});
    ASSERT_EQ(run.exitCode, 0) << run.err.constData();
    ASSERT_TRUE(player.WaitForRun());
    const QString playlist = device.Host(QStringLiteral("\\Windows\\TobrinPlayer.asx"));
    EXPECT_EQ(player.Arguments(), QStringList {playlist});
    QFile file(playlist);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Spelled out byte for byte, with CRLF between lines and none after the last tag, so any
    // change to the written form fails here.
    EXPECT_EQ(file.readAll(),
        "<Asx Version = \"3.0\">\r\n<Title > Tobrin Playlist </Title>\r\n"
        "<Param Name = \"encoding\" Value = \"UTF-8\" />\r\n<Entry>\r\n<Title > a </Title>\r\n<Ref href = \""
            + a.toUtf8() + "\" />\r\n</Entry>\r\n</Asx>");
}

TEST_F(LibraryCommands, PlayFilesRefusesWhatItCannotPlayAndSaysWhenTheListCannotBeWritten)
{
    const QString song = Write(QStringLiteral("\\My Documents\\Podcasts\\song.mp3"));
    const QString text = Write(QStringLiteral("\\My Documents\\Podcasts\\notes.txt"));
    EXPECT_EQ(Cli({QStringLiteral("play-files")}).exitCode, 2);
    // One file that cannot be played refuses the whole call, although the song before it is fine.
    // That gives 1, while a call without files is a usage error and gives 2.
    EXPECT_EQ(Cli({QStringLiteral("play-files"), song, text}).exitCode, 1);
    EXPECT_EQ(Cli({QStringLiteral("play-files"), song + QStringLiteral(".gone")}).exitCode, 1);

    // A folder in the playlist's place makes opening it for writing fail for any user, which file
    // permissions would not do for root.
    device.MakeFolder(platform::ShellOpen::PlaylistPath());
    const CliRun run = Cli({QStringLiteral("play-files"), song});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err,
        QStringLiteral("Creating %1\n failed.\n")
            .arg(device.Host(platform::ShellOpen::PlaylistPath()))
            .toUtf8());
    // One check covers all four runs above, as none of them may start the player.
    EXPECT_FALSE(player.HasRun());
}

#endif
