// SPDX-License-Identifier: MIT
// play-files PATH...: writes the playlist from the given files in order and
// starts the player with it, as Play in the library screens does.
#include "cli/CliCommand.h"
#include "cli/CliText.h"
#include "library/Playlist.h"
#include "platform/Device.h"
#include "platform/Registry.h"
#include "platform/ShellOpen.h"
#include "platform/StringIds.h"
#include "platform/Strings.h"
#include "session/Session.h"
#include "util/FileUtil.h"
#include "util/TextUtil.h"

#include <QCommandLineParser>
#include <QFileInfo>

namespace {

// Checks each file given, gathers them into playlist items in the order of the arguments and hands
// the list to Playlist::Play, which writes the playlist and starts the player. Every file must
// pass before the playlist is touched, so one missing or unsuitable file ends the command with
// nothing started. The device is opened first because the media check, the playlist format and the
// player command are all looked up in its registry. An empty argument list returns 2, and failures
// after that return 1.
int PlayFiles(const QStringList& args)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Writes the playlist from the audio and video files given, in order, and starts "
                       "the player with it (see podcasts-cli player)."));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("PATH"), QStringLiteral("Audio or video files of the host."),
        QStringLiteral("PATH..."));
    int exitCode = 0;
    if (!CliParse(parser, args, exitCode))
        return exitCode;
    const QStringList paths = parser.positionalArguments();
    if (paths.isEmpty()) {
        CliError(QStringLiteral("podcasts-cli play-files: ") + CliText(platform::StringId::CliGiveOnePath));
        return 2;
    }
    // The associations and the playlist's folder are the device's.
    Session core;
    if (!CliOpenDevice(core))
        return 1;
    // This is a reference into core, not a copy, so core must stay in scope for as long as the
    // registry is used.
    const platform::Registry& registry = core.Registry();
    std::vector<PlaylistItem> items;
    for (const QString& path : paths) {
        // The file is checked before its type, so a path that cannot be used is reported as such
        // and not as something that is not media.
        const QString problem = CliFileProblem(path);
        if (!problem.isEmpty()) {
            CliError(QStringLiteral("podcasts-cli play-files: ") + problem);
            return 1;
        }
        // The player is only ever handed audio and video.
        const QFileInfo info(path);
        // Both the name and the full path go into the check, and only the answer MediaKindOther is
        // refused.
        if (platform::MediaType::KindOf(registry, info.fileName(), info.absoluteFilePath())
            == MediaKindOther) {
            CliError(QStringLiteral("podcasts-cli play-files: ")
                + CliText(platform::StringId::CliNotMediaNotPlayed, {CliEscape(path)}));
            return 1;
        }
        // The path is stored in absolute form, so the entry does not depend on the directory the
        // command was started from. A file named twice is added twice and keeps both places.
        items.push_back(PlaylistItem {Playlist::TitleOf(info.fileName()), info.absoluteFilePath()});
    }
    switch (Playlist::Play(registry, items, false)) {
    case Playlist::Result::Started:
        return 0;
    case Playlist::Result::Nothing:
        CliError(
            QStringLiteral("podcasts-cli play-files: ") + CliText(platform::StringId::CliNoNameForPlaylist));
        return 1;
    // The braces give text a scope of its own; without them the later case labels would jump past
    // its initialisation, which C++ does not allow.
    case Playlist::Result::CannotWrite: {
        // Play returns only a result, so the playlist's path is worked out again from the
        // registry's format and then turned into a host path for the message.
        QString text = Playlist::CannotWriteText(
            platform::Device::ToHostPath(Playlist::PathOf(Playlist::Format(registry))));
        CliError(text);
        return 1;
    }
    // The file named here is the playlist and not one of the files given, since the playlist is
    // what the player is asked to open.
    case Playlist::Result::NoPlayer:
        CliError(QStringLiteral("podcasts-cli play-files: ")
            + FormatText(platform::Strings::Get(platform::StringId::NoPlayerForFile),
                {platform::Device::ToHostPath(Playlist::PathOf(Playlist::Format(registry)))}));
        return 1;
    case Playlist::Result::PlayerFailed:
        // Looks for a fault in the command associated with the playlist's own type. If there is
        // one, its text is shown; otherwise the general message follows.
        if (const QString problem
            = platform::ShellOpen::OpenCommandProblem(registry, Playlist::PathOf(Playlist::Format(registry)));
            !problem.isEmpty()) {
            CliError(QStringLiteral("podcasts-cli play-files: ") + CliEscape(problem));
            return 1;
        }
        CliError(
            QStringLiteral("podcasts-cli play-files: ") + CliText(platform::StringId::CliPlayerNotStarted));
        return 1;
    }
    // Reached only by a result without a case above, which then counts as a failure.
    return 1;
}

const CliCommand playFilesCommand(
    "play-files", "Play audio and video files in order through the playlist", PlayFiles);

} // namespace
