// SPDX-License-Identifier: MIT
#include "platform/ShellOpen.h"

#include "helpers/DesktopSandbox.h"
#include "helpers/RecordingPlayer.h"
#include "helpers/TempDevice.h"
#include "helpers/TestSession.h"
#include "platform/DesktopOpener.h"
#include "platform/Registry.h"

#include <QDir>

#include <gtest/gtest.h>

#include <optional>

using platform::Hive;
using platform::Registry;
using platform::ShellOpen;

namespace {

// Tests how a player command from the registry is split, checked and run to open a file. The table
// tests pass command strings straight to SplitCommand, CommandProblem and CommandLine. The fixture
// tests store commands in a session's registry, put files on a temporary device, call Open and
// compare what a recording player received with the file's host path. Open's result says only how
// the start went, so those tests wait for the player before they read its arguments.
struct SplitCase {
    const char* command;
    // Null means the command does not split at all. That differs from an empty word, which is a
    // valid result: play "" gives two words, the second one empty.
    std::optional<QStringList> words;
};

class SplitCommand : public ::testing::TestWithParam<SplitCase> { };

// Stores a command in two steps: the extension's key names a class, and the class holds the
// command. A class already registered is reused, so its former command is replaced. An extension
// without one gets a class made from its name, so "abc" would lead to "abcfile".
void SetOpenCommand(Registry& registry, const QString& extension, const QString& command)
{
    const QString cls = registry.GetString(Hive::ClassesRoot, QLatin1Char('.') + extension, QString())
                            .value_or(extension + QStringLiteral("file"));
    // Needed when the class name was just made up, because the extension must point to the class
    // for the command to be found. Otherwise it writes back the value just read.
    registry.SetString(Hive::ClassesRoot, QLatin1Char('.') + extension, QString(), cls);
    registry.SetString(Hive::ClassesRoot, cls + QStringLiteral("\\Shell\\Open\\Command"), QString(), command);
}

} // namespace

TEST_P(SplitCommand, SplitsWordsLikeAShellWithoutExpandingAnything)
{
    // Compares optionals, so a null case passes only when splitting fails; an empty word list
    // would not match it.
    EXPECT_EQ(ShellOpen::SplitCommand(QString::fromUtf8(GetParam().command)), GetParam().words);
}

INSTANTIATE_TEST_SUITE_P(Cases, SplitCommand,
    ::testing::Values(SplitCase {"xdg-open \"%1\"", QStringList {"xdg-open", "%1"}},
        SplitCase {"mpv  --force-window\t\"%1\"", QStringList {"mpv", "--force-window", "%1"}},
        SplitCase {"'/opt/My Player/play' --file=%1", QStringList {"/opt/My Player/play", "--file=%1"}},
        SplitCase {"a \"b \\\"c\\\" \\\\d \\e\"", QStringList {"a", "b \"c\" \\d \\e"}},
        SplitCase {"a\\ b 'c\\d' $(x) `y` ;z", QStringList {"a b", "c\\d", "$(x)", "`y`", ";z"}},
        SplitCase {"play \"\"", QStringList {"play", ""}}, SplitCase {"   ", std::nullopt},
        SplitCase {"play \"%1", std::nullopt}, SplitCase {"play '%1", std::nullopt}));

struct CommandCase {
    const char* command;
    /// A word of the refusal's reason; null when the command is used.
    const char* refusedFor;
};

class PlayerCommandCheck : public ::testing::TestWithParam<CommandCase> { };

// "%1" is the file only as an argument of its own: inside a word it would be
// text that the player (a shell above all) may read as code.
TEST_P(PlayerCommandCheck, TakesTheFileOnlyAsAWordOfItsOwn)
{
    const QString command = QString::fromUtf8(GetParam().command);
    // Both answers come from the same command and must agree: no problem goes with a line that
    // holds the path, and a problem goes with an empty line, so that a refused command leaves
    // nothing to run.
    const QString problem = ShellOpen::CommandProblem(command);
    const QStringList line = ShellOpen::CommandLine(command, QStringLiteral("/d/a.mp3"));
    if (!GetParam().refusedFor) {
        EXPECT_EQ(problem, QString());
        EXPECT_TRUE(line.contains(QStringLiteral("/d/a.mp3"))) << line.join(u'|').toStdString();
        return;
    }
    // An empty fragment is contained in every text, so a refused case must name a real piece of
    // the reason to test anything.
    EXPECT_TRUE(problem.contains(QString::fromUtf8(GetParam().refusedFor))) << problem.toStdString();
    EXPECT_TRUE(line.isEmpty()) << line.join(u'|').toStdString();
}

// In the accepted sh case the script is one word without "%1"; the second sh becomes $0 and the
// file becomes $1. "play -q" is accepted because the path can be appended. The first refused case
// splits into sh, -c and echo "%1", whose last word holds more than the placeholder; the reason
// quotes that word with its escapes removed. The last three fail on the program's place, an open
// quote and an empty program name.
INSTANTIATE_TEST_SUITE_P(Cases, PlayerCommandCheck,
    ::testing::Values(CommandCase {"mpv --force-window \"%1\"", nullptr},
        CommandCase {"sh -c 'exec mpv -- \"$1\"' sh %1", nullptr}, CommandCase {"play -q", nullptr},
        CommandCase {"sh -c \"echo \\\"%1\\\"\"", "inside the word echo \"%1\""},
        CommandCase {"play pre%1", "inside the word pre%1"},
        CommandCase {"play %1post", "inside the word %1post"},
        CommandCase {"play --file=%1", "inside the word --file=%1"},
        CommandCase {"\"%1\" --x", "program's place"}, CommandCase {"play \"%1", "quote"},
        CommandCase {"\"\" %1", "no program"}));

TEST(ShellOpenCommandLine, ThePathIsExactlyOneArgumentWhateverItHolds)
{
    // Holds both kinds of quotes, blanks, shell syntax and a "%1" of its own. If the path were put
    // in before splitting, or searched again after it, the resulting list would differ from the
    // expected one.
    const QString path = QStringLiteral("/d/It's \"a\" $(touch x) `y` %1 & z;.mp3");
    EXPECT_EQ(ShellOpen::CommandLine(QStringLiteral("mpv --force-window \"%1\""), path),
        (QStringList {QStringLiteral("mpv"), QStringLiteral("--force-window"), path}));
    // Every argument that is "%1" is the path; the "%1" the path brings is never replaced.
    EXPECT_EQ(ShellOpen::CommandLine(QStringLiteral("play %1 --again %1"), path),
        (QStringList {QStringLiteral("play"), path, QStringLiteral("--again"), path}));
    // Without "%1" the path comes last.
    EXPECT_EQ(ShellOpen::CommandLine(QStringLiteral("play -q"), path),
        (QStringList {QStringLiteral("play"), QStringLiteral("-q"), path}));
    // The program is never the file, nor a word that does not split.
    EXPECT_TRUE(ShellOpen::CommandLine(QStringLiteral("\"%1\" --x"), path).isEmpty());
    // Splits into an empty word and "%1". The empty program name makes the whole line empty; the
    // path does not move up into the program's place.
    EXPECT_TRUE(ShellOpen::CommandLine(QStringLiteral("\"\" %1"), path).isEmpty());
    EXPECT_TRUE(ShellOpen::CommandLine(QStringLiteral("play \"%1"), path).isEmpty());
}

class ShellOpenTest : public ::testing::Test {
protected:
    // Must stay ahead of session, which is built from it. Members are destroyed in reverse order,
    // so the session also goes before its device.
    TempDevice device;
    TestSession session {device};
    // Takes the place of a real player: Command() gives the text to register, and Arguments()
    // gives what the started process received.
    RecordingPlayer player;
};

TEST_F(ShellOpenTest, OpensAudioThroughItsAssociationWithTheHostPathAsOneArgument)
{
    SetOpenCommand(
        session.Registry(), QStringLiteral("mp3"), player.Command(QStringLiteral("--title x \"%1\"")));
    // The command is registered for "mp3" but the name ends in ".MP3", so the lookup has to ignore
    // case. The blanks, quote and shell syntax in the name must all arrive within a single
    // argument.
    const QString file = QStringLiteral("\\My Documents\\Podcasts\\It's _a_ $(touch pwned) `id`.MP3");
    device.WriteFile(file, "audio");
    ASSERT_EQ(ShellOpen::Open(session.Registry(), file), ShellOpen::Result::Started);
    ASSERT_TRUE(player.WaitForRun());
    EXPECT_EQ(player.Arguments(),
        (QStringList {QStringLiteral("--title"), QStringLiteral("x"), device.Host(file)}));
    EXPECT_FALSE(QFileInfo::exists(player.Folder() + QStringLiteral("/pwned")));
}

// A command set by hand in the store with "%1" inside a shell's script is
// refused when it is run; the safe form hands the shell the name as "$1".
TEST_F(ShellOpenTest, AFileNamedLikeCodeNeverRunsThroughThePlayerCommand)
{
    const QString file = QStringLiteral("\\My Documents\\$(touch pwned).mp3");
    device.WriteFile(file, "audio");
    // The scripts below write to the relative name "heard", so the test works inside the player's
    // folder, where it later looks for that file. The old folder is kept to be restored.
    const QString saved = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(player.Folder()));
    // Stored as sh -c "echo \"%1\" > heard". The third word is the whole script with the
    // placeholder in the middle, so Open must answer BadCommand and start nothing.
    SetOpenCommand(
        session.Registry(), QStringLiteral("mp3"), QStringLiteral("sh -c \"echo \\\"%1\\\" > heard\""));
    EXPECT_EQ(ShellOpen::Open(session.Registry(), file), ShellOpen::Result::BadCommand);
    EXPECT_TRUE(
        ShellOpen::OpenCommandProblem(session.Registry(), file).contains(QStringLiteral("inside the word")));

    // The single quotes keep the script one word, and "%1" stands alone as the last one. The shell
    // expands "$1" without reading the result as code, so $(touch pwned) is written out as text.
    // printf %s adds no line end, which lets the recorded bytes be compared exactly.
    SetOpenCommand(
        session.Registry(), QStringLiteral("mp3"), QStringLiteral("sh -c 'printf %s \"$1\" > heard' sh %1"));
    EXPECT_EQ(ShellOpen::OpenCommandProblem(session.Registry(), file), QString());
    EXPECT_EQ(ShellOpen::Open(session.Registry(), file), ShellOpen::Result::Started);
    const QString heard = player.Folder() + QStringLiteral("/heard");
    // The shell creates "heard" before printf writes to it, so existence alone would be too early
    // a sign. A new QFileInfo on each call avoids a remembered size.
    const bool ran = WaitUntil([&] { return QFileInfo(heard).size() > 0; }, 10000);
    // Comes before the assertion on ran, because a failed ASSERT leaves the test at once and the
    // changed folder would stay in force for later tests in this process.
    QDir::setCurrent(saved);
    ASSERT_TRUE(ran);
    QFile record(heard);
    ASSERT_TRUE(record.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(record.readAll()), device.Host(file));
    EXPECT_FALSE(QFileInfo::exists(player.Folder() + QStringLiteral("/pwned")));
}

TEST_F(ShellOpenTest, RefusesWhatIsNeitherAudioNorVideoNorThePlaylist)
{
    // Even with a command of their own, types without a media kind are never opened.
    SetOpenCommand(session.Registry(), QStringLiteral("sh"), player.Command());
    SetOpenCommand(session.Registry(), QStringLiteral("desktop"), player.Command());
    // Gives mp3 a working player, so that the NoFile results below come from the file and not from
    // a missing command.
    SetOpenCommand(session.Registry(), QStringLiteral("mp3"), player.Command());
    // Other.asx is refused although its extension has a command, while the program's own playlist
    // with the same extension is opened further down. The path decides here, not the extension.
    SetOpenCommand(session.Registry(), QStringLiteral("asx"), player.Command());
    for (const char* name : {"\\My Documents\\x.sh", "\\My Documents\\x.desktop", "\\My Documents\\noext",
             "\\My Documents\\Other.asx"}) {
        // The files really exist, so the answer must be NotMedia rather than NoFile.
        device.WriteFile(QString::fromUtf8(name), "#!/bin/sh\n");
        EXPECT_EQ(ShellOpen::Open(session.Registry(), QString::fromUtf8(name)), ShellOpen::Result::NotMedia)
            << name;
    }
    EXPECT_EQ(ShellOpen::Open(session.Registry(), QStringLiteral("\\My Documents\\missing.mp3")),
        ShellOpen::Result::NoFile);
    // A folder with a media extension counts as no file and is not handed to the player.
    device.MakeFolder(QStringLiteral("\\My Documents\\folder.mp3"));
    EXPECT_EQ(ShellOpen::Open(session.Registry(), QStringLiteral("\\My Documents\\folder.mp3")),
        ShellOpen::Result::NoFile);
    // Has to be checked before the playlist is opened, since that runs this same player.
    EXPECT_FALSE(player.HasRun());

    // The program's own playlist is opened, in either format.
    const QString asx = ShellOpen::PlaylistPath(QStringLiteral("asx"));
    device.WriteFile(asx, "<Asx Version = \"3.0\">\r\n</Asx>");
    EXPECT_EQ(ShellOpen::Open(session.Registry(), asx), ShellOpen::Result::Started);
    ASSERT_TRUE(player.WaitForRun());
    EXPECT_EQ(player.Arguments(), QStringList {device.Host(asx)});
    // A fresh recorder keeps the M3U run apart from the run already recorded for the ASX playlist.
    RecordingPlayer second;
    ASSERT_TRUE(ShellOpen::SetPlayerCommand(session.Registry(), second.Command()));
    device.WriteFile(ShellOpen::PlaylistPath(), "#EXTM3U\n");
    EXPECT_EQ(ShellOpen::Open(session.Registry(), ShellOpen::PlaylistPath()), ShellOpen::Result::Started);
    ASSERT_TRUE(second.WaitForRun());
    EXPECT_EQ(second.Arguments(), QStringList {device.Host(QStringLiteral("\\Windows\\TobrinPlayer.m3u"))});
}

// The tests' desktop registers no application (DesktopSandbox): without a
// player set, nothing can open the file and the caller is told so.
TEST_F(ShellOpenTest, ReportsNoPlayerAnUnusableCommandAndAPlayerThatCannotStart)
{
    device.WriteFile(QStringLiteral("\\My Documents\\a.mp3"), "audio");
    // An empty command and xdg-open "%1", the value mp3 has before a player is set, both count as
    // no player. Open then depends on the desktop, which has no application to offer.
    for (const char* command : {"", "xdg-open \"%1\""}) {
        SetOpenCommand(session.Registry(), QStringLiteral("mp3"), QLatin1String(command));
        EXPECT_EQ(ShellOpen::Open(session.Registry(), QStringLiteral("\\My Documents\\a.mp3")),
            ShellOpen::Result::NoPlayer)
            << command;
    }
    SetOpenCommand(session.Registry(), QStringLiteral("mp3"), QStringLiteral("player \"%1"));
    EXPECT_EQ(ShellOpen::Open(session.Registry(), QStringLiteral("\\My Documents\\a.mp3")),
        ShellOpen::Result::BadCommand);
    // This command splits and passes the checks, so the failure shows only when the process is
    // started. The one before it never gets that far, because its quote is left open.
    SetOpenCommand(session.Registry(), QStringLiteral("mp3"), QStringLiteral("/nonexistent/player \"%1\""));
    EXPECT_EQ(ShellOpen::Open(session.Registry(), QStringLiteral("\\My Documents\\a.mp3")),
        ShellOpen::Result::StartFailed);
}

// Without a player set, the desktop's application for the type opens the
// file: a type the registry's table does not list, and the M3U playlist by
// the association of audio/x-mpegurl.
TEST_F(ShellOpenTest, WithoutAPlayerSetTheDesktopsApplicationForTheTypeOpensIt)
{
    if (platform::DesktopOpener::Command().isEmpty())
        GTEST_SKIP() << "the desktop's opener is needed: gio (libglib2.0-bin, see scripts/install-deps.sh)";
    // In a desktop entry %f stands for a single file. The quotes keep the script's path one word
    // even if it holds blanks. Only these two types are registered, which is why the .flac file
    // below finds no application.
    const DesktopApplication app(QLatin1Char('"') + player.Script() + QStringLiteral("\" %f"),
        {QStringLiteral("audio/ogg"), QStringLiteral("audio/x-mpegurl")});
    const QString file = QStringLiteral("\\My Documents\\Podcasts\\Show\\Ep 1 & 'x'.ogg");
    device.WriteFile(file, "OggS");
    ASSERT_EQ(ShellOpen::Open(session.Registry(), file), ShellOpen::Result::Started);
    ASSERT_TRUE(player.WaitForRun());
    EXPECT_EQ(player.Arguments(), QStringList {device.Host(file)});
    // A type the desktop has nothing for is reported, not dropped.
    device.WriteFile(QStringLiteral("\\My Documents\\a.flac"), "fLaC");
    EXPECT_EQ(ShellOpen::Open(session.Registry(), QStringLiteral("\\My Documents\\a.flac")),
        ShellOpen::Result::NoPlayer);
}

TEST_F(ShellOpenTest, APlayerSetOpensTypesTheTableDoesNotList)
{
    // Set for all media at once and not for one extension, so the command must also serve .opus,
    // which has none of its own.
    ASSERT_TRUE(ShellOpen::SetPlayerCommand(session.Registry(), player.Command()));
    const QString file = QStringLiteral("\\My Documents\\Podcasts\\Show\\Ep.opus");
    device.WriteFile(file, "OggS");
    ASSERT_EQ(ShellOpen::Open(session.Registry(), file), ShellOpen::Result::Started);
    ASSERT_TRUE(player.WaitForRun());
    EXPECT_EQ(player.Arguments(), QStringList {device.Host(file)});
}

TEST_F(ShellOpenTest, PlayerCommandGoesToEveryAudioAndVideoTypeAndThePlaylist)
{
    // Read before any command is changed; the same list is used below to check that each of its
    // extensions took the new command.
    const QStringList extensions = ShellOpen::PlayerExtensions(session.Registry());
    for (const char* ext : {"mp3", "m4a", "wav", "mp4", "mov", "3gp", "asx"})
        EXPECT_TRUE(extensions.contains(QLatin1String(ext))) << ext;
    EXPECT_EQ(ShellOpen::PerceivedType(session.Registry(), QStringLiteral("mp4")), QStringLiteral("video"));
    EXPECT_EQ(
        ShellOpen::OpenCommand(session.Registry(), QStringLiteral("mp3")), QStringLiteral("xdg-open \"%1\""));

    // A type outside audio and video, which must still have its own command after the player has
    // been set.
    SetOpenCommand(session.Registry(), QStringLiteral("txt"), QStringLiteral("editor %1"));
    // The open quote makes the call fail as a whole: it returns false and mp3 keeps the command it
    // had.
    EXPECT_FALSE(ShellOpen::SetPlayerCommand(session.Registry(), QStringLiteral("mpv \"%1")));
    EXPECT_EQ(
        ShellOpen::OpenCommand(session.Registry(), QStringLiteral("mp3")), QStringLiteral("xdg-open \"%1\""));

    const QString command = QStringLiteral("mpv --force-window \"%1\"");
    ASSERT_TRUE(ShellOpen::SetPlayerCommand(session.Registry(), command));
    for (const QString& ext : extensions)
        EXPECT_EQ(ShellOpen::OpenCommand(session.Registry(), ext), command) << ext.toStdString();
    EXPECT_EQ(ShellOpen::OpenCommand(session.Registry(), QStringLiteral("txt")), QStringLiteral("editor %1"));
    // Reading the registry back from its file shows that the command was saved and not only held
    // in memory.
    session.Registry().LoadFrom(session.Registry().FilePath()); // as the next start would
    EXPECT_EQ(ShellOpen::OpenCommand(session.Registry(), QStringLiteral("wma")), command);
}
