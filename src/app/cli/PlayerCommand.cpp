// SPDX-License-Identifier: MIT
// player [COMMAND]: shows the command that opens audio, video and the
// playlist with where it comes from (the setting, or the desktop's default
// application), or sets it ("%1" is the file, always one argument; no shell
// runs it).
#include "cli/CliCommand.h"
#include "cli/CliText.h"
#include "platform/DesktopOpener.h"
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
        QStringLiteral("Prints the player command and where it comes from (\"setting\", or \"desktop "
                       "default\": the desktop's application for the file's type, opened through gio or "
                       "xdg-open), or sets COMMAND for every audio and video type and for playlists. \"%1\" "
                       "in COMMAND is the file, always passed as one argument, and "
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
        CliError(QStringLiteral("podcasts-cli player: ") + CliText(platform::StringId::CliGiveCommandAsOne));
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
            CliError(QStringLiteral("podcasts-cli player: ")
                + CliText(platform::StringId::CliSettingsStoreNotWritten));
            return 1;
        }
        return 0;
    }

    // The desktop's opener stands in for every type without a player of its own.
    const QStringList opener = platform::DesktopOpener::Command();
    const QString desktop
        = opener.isEmpty() ? QString() : opener.join(QLatin1Char(' ')) + QStringLiteral(" %1");
    QStringList lines;
    QByteArray perType;
    const auto add = [&](const QString& type, const QString& command) {
        const bool set = ShellOpen::IsPlayerSet(command);
        const QString line = CliEscape(set ? command : desktop) + QLatin1Char('\t')
            + (set ? QStringLiteral("setting") : QStringLiteral("desktop default"));
        if (!lines.contains(line))
            lines.append(line);
        perType += (type + QLatin1Char('\t') + line + QLatin1Char('\n')).toUtf8();
        return set;
    };
    bool anySet = false;
    for (const QString& extension : extensions)
        anySet = add(QLatin1Char('.') + CliEscape(extension), ShellOpen::OpenCommand(registry, extension))
            || anySet;
    for (const char* kind : {"audio", "video", "playlist"})
        anySet = add(QStringLiteral("other %1 files").arg(QLatin1String(kind)),
                     ShellOpen::OpenCommandFor(registry, QString(), QLatin1String(kind)))
            || anySet;
    if (!anySet && desktop.isEmpty()) {
        CliError(QStringLiteral("podcasts-cli player: ") + CliText(platform::StringId::CliNoPlayerNoOpener));
        return 1;
    }
    // One line when every type shares the command, which is what setting it gives.
    CliOut(lines.size() == 1 ? (lines.first() + QLatin1Char('\n')).toUtf8() : perType);
    return 0;
}

const CliCommand playerCommand(
    "player", "Show or set the player command for audio, video and playlists", Player);

} // namespace
