// SPDX-License-Identifier: MIT
#include "platform/ShellOpen.h"

#include "helpers/RecordingPlayer.h"
#include "helpers/TempDevice.h"
#include "platform/Registry.h"

#include <gtest/gtest.h>

#include <optional>

using platform::Hive;
using platform::Registry;
using platform::ShellOpen;

namespace {

struct SplitCase {
    const char* command;
    std::optional<QStringList> words;
};

class SplitCommand : public ::testing::TestWithParam<SplitCase> { };

void SetOpenCommand(const QString& extension, const QString& command)
{
    const QString cls = Registry::Instance()
                            .GetString(Hive::ClassesRoot, QLatin1Char('.') + extension, QString())
                            .value_or(extension + QStringLiteral("file"));
    Registry::Instance().SetString(Hive::ClassesRoot, QLatin1Char('.') + extension, QString(), cls);
    Registry::Instance().SetString(
        Hive::ClassesRoot, cls + QStringLiteral("\\Shell\\Open\\Command"), QString(), command);
}

} // namespace

TEST_P(SplitCommand, SplitsWordsLikeAShellWithoutExpandingAnything)
{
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

TEST(ShellOpenCommandLine, ThePathIsExactlyOneArgumentWhateverItHolds)
{
    const QString path = QStringLiteral("/d/It's \"a\" $(touch x) `y` %1 & z;.mp3");
    EXPECT_EQ(ShellOpen::CommandLine(QStringLiteral("mpv --force-window \"%1\""), path),
        (QStringList {QStringLiteral("mpv"), QStringLiteral("--force-window"), path}));
    // Inside a word the path stays within that word; the "%1" it brings is never replaced.
    EXPECT_EQ(ShellOpen::CommandLine(QStringLiteral("play --file=%1"), path),
        (QStringList {QStringLiteral("play"), QStringLiteral("--file=") + path}));
    // Without "%1" the path comes last.
    EXPECT_EQ(ShellOpen::CommandLine(QStringLiteral("play -q"), path),
        (QStringList {QStringLiteral("play"), QStringLiteral("-q"), path}));
    // The program is never the file, nor a word that does not split.
    EXPECT_TRUE(ShellOpen::CommandLine(QStringLiteral("\"%1\" --x"), path).isEmpty());
    EXPECT_TRUE(ShellOpen::CommandLine(QStringLiteral("\"\" %1"), path).isEmpty());
    EXPECT_TRUE(ShellOpen::CommandLine(QStringLiteral("play \"%1"), path).isEmpty());
}

class ShellOpenTest : public ::testing::Test {
protected:
    TempDevice device;
    RecordingPlayer player;
};

TEST_F(ShellOpenTest, OpensAudioThroughItsAssociationWithTheHostPathAsOneArgument)
{
    SetOpenCommand(QStringLiteral("mp3"), player.Command(QStringLiteral("--title x \"%1\"")));
    const QString file = QStringLiteral("\\My Documents\\Podcasts\\It's _a_ $(touch pwned) `id`.MP3");
    device.WriteFile(file, "audio");
    ASSERT_EQ(ShellOpen::Open(file), ShellOpen::Result::Started);
    ASSERT_TRUE(player.WaitForRun());
    EXPECT_EQ(player.Arguments(),
        (QStringList {QStringLiteral("--title"), QStringLiteral("x"), device.Host(file)}));
    EXPECT_FALSE(QFileInfo::exists(player.Folder() + QStringLiteral("/pwned")));
}

TEST_F(ShellOpenTest, RefusesWhatIsNeitherAudioNorVideoNorThePlaylist)
{
    // Even with a command of their own, types without a media kind are never opened.
    SetOpenCommand(QStringLiteral("sh"), player.Command());
    SetOpenCommand(QStringLiteral("desktop"), player.Command());
    SetOpenCommand(QStringLiteral("mp3"), player.Command());
    SetOpenCommand(QStringLiteral("asx"), player.Command());
    for (const char* name : {"\\My Documents\\x.sh", "\\My Documents\\x.desktop", "\\My Documents\\noext",
             "\\My Documents\\Other.asx"}) {
        device.WriteFile(QString::fromUtf8(name), "#!/bin/sh\n");
        EXPECT_EQ(ShellOpen::Open(QString::fromUtf8(name)), ShellOpen::Result::NotMedia) << name;
    }
    EXPECT_EQ(ShellOpen::Open(QStringLiteral("\\My Documents\\missing.mp3")), ShellOpen::Result::NoFile);
    device.MakeFolder(QStringLiteral("\\My Documents\\folder.mp3"));
    EXPECT_EQ(ShellOpen::Open(QStringLiteral("\\My Documents\\folder.mp3")), ShellOpen::Result::NoFile);
    EXPECT_FALSE(player.HasRun());

    // The program's own playlist is opened.
    device.WriteFile(ShellOpen::PlaylistPath(), "<Asx Version = \"3.0\">\r\n</Asx>");
    EXPECT_EQ(ShellOpen::Open(ShellOpen::PlaylistPath()), ShellOpen::Result::Started);
    ASSERT_TRUE(player.WaitForRun());
    EXPECT_EQ(player.Arguments(), QStringList {device.Host(ShellOpen::PlaylistPath())});
}

TEST_F(ShellOpenTest, ReportsAMissingOrUnusableCommandAndAPlayerThatCannotStart)
{
    device.WriteFile(QStringLiteral("\\My Documents\\a.mp3"), "audio");
    SetOpenCommand(QStringLiteral("mp3"), QString());
    EXPECT_EQ(ShellOpen::Open(QStringLiteral("\\My Documents\\a.mp3")), ShellOpen::Result::NoCommand);
    SetOpenCommand(QStringLiteral("mp3"), QStringLiteral("player \"%1"));
    EXPECT_EQ(ShellOpen::Open(QStringLiteral("\\My Documents\\a.mp3")), ShellOpen::Result::BadCommand);
    SetOpenCommand(QStringLiteral("mp3"), QStringLiteral("/nonexistent/player \"%1\""));
    EXPECT_EQ(ShellOpen::Open(QStringLiteral("\\My Documents\\a.mp3")), ShellOpen::Result::StartFailed);
}

TEST_F(ShellOpenTest, PlayerCommandGoesToEveryAudioAndVideoTypeAndThePlaylist)
{
    const QStringList extensions = ShellOpen::PlayerExtensions();
    for (const char* ext : {"mp3", "m4a", "wav", "mp4", "mov", "3gp", "asx"})
        EXPECT_TRUE(extensions.contains(QLatin1String(ext))) << ext;
    EXPECT_EQ(ShellOpen::PerceivedType(QStringLiteral("mp4")), QStringLiteral("video"));
    EXPECT_EQ(ShellOpen::OpenCommand(QStringLiteral("mp3")), QStringLiteral("xdg-open \"%1\""));

    SetOpenCommand(QStringLiteral("txt"), QStringLiteral("editor %1"));
    EXPECT_FALSE(ShellOpen::SetPlayerCommand(QStringLiteral("mpv \"%1")));
    EXPECT_EQ(ShellOpen::OpenCommand(QStringLiteral("mp3")), QStringLiteral("xdg-open \"%1\""));

    const QString command = QStringLiteral("mpv --force-window \"%1\"");
    ASSERT_TRUE(ShellOpen::SetPlayerCommand(command));
    for (const QString& ext : extensions)
        EXPECT_EQ(ShellOpen::OpenCommand(ext), command) << ext.toStdString();
    EXPECT_EQ(ShellOpen::OpenCommand(QStringLiteral("txt")), QStringLiteral("editor %1"));
    Registry::Instance().LoadFrom(Registry::Instance().FilePath()); // as the next start would
    EXPECT_EQ(ShellOpen::OpenCommand(QStringLiteral("wma")), command);
}
