// SPDX-License-Identifier: MIT
// player [COMMAND]: shows or sets the command that opens audio, video and
// the playlist ("%1" is the file, always one argument; no shell runs it).
#include "cli/CliCommand.h"
#include "platform/Registry.h"
#include "platform/ShellOpen.h"
#include "session/Session.h"

#include <QCommandLineParser>

using platform::ShellOpen;

namespace {

int Player(const QStringList& args)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Prints the player command, or sets COMMAND for every audio and video type and "
                       "for playlists. \"%1\" in COMMAND is the file, always passed as one argument, and "
                       "stands as a word of its own; without it the file is the last argument. No shell "
                       "runs the command; one that runs a shell passes the file as an argument of its "
                       "own: sh -c '... \"$1\"' sh %1."));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("COMMAND"),
        QStringLiteral("For example: mpv --force-window \"%1\""), QStringLiteral("[COMMAND]"));
    int exitCode = 0;
    if (!CliParse(parser, args, exitCode))
        return exitCode;
    const QStringList pos = parser.positionalArguments();
    if (pos.size() > 1) {
        CliError(QStringLiteral("podcasts-cli player: give the COMMAND as one argument (quote it)"));
        return 2;
    }
    // The associations live in the device's settings store.
    Session core;
    if (!CliOpenDevice(core))
        return 1;
    platform::Registry& registry = core.Registry();
    const QStringList extensions = ShellOpen::PlayerExtensions(registry);
    if (pos.size() == 1) {
        if (const QString problem = ShellOpen::CommandProblem(pos[0]); !problem.isEmpty()) {
            CliError(
                QStringLiteral("podcasts-cli player: \"%1\": %2").arg(CliEscape(pos[0]), CliEscape(problem)));
            return 2;
        }
        // Every type's association in one save: a kill never leaves some
        // types on the old player and some on the new.
        platform::Registry::Batch batch(registry);
        if (!ShellOpen::SetPlayerCommand(registry, pos[0]) || !batch.Commit()) {
            CliError(QStringLiteral("podcasts-cli player: the settings store could not be written"));
            return 1;
        }
        return 0;
    }

    QStringList commands;
    QByteArray perType;
    for (const QString& extension : extensions) {
        const QString command = ShellOpen::OpenCommand(registry, extension);
        if (!commands.contains(command))
            commands.append(command);
        perType += (QLatin1Char('.') + CliEscape(extension) + QLatin1Char('\t') + CliEscape(command)
            + QLatin1Char('\n'))
                       .toUtf8();
    }
    if (commands.isEmpty()) {
        CliError(QStringLiteral("podcasts-cli player: no file type is associated with a player"));
        return 1;
    }
    // One line when every type shares the command, which is what setting it gives.
    CliOut(commands.size() == 1 ? (CliEscape(commands.first()) + QLatin1Char('\n')).toUtf8() : perType);
    return 0;
}

const CliCommand playerCommand(
    "player", "Show or set the player command for audio, video and playlists", Player);

} // namespace
