// SPDX-License-Identifier: MIT
// recent [--json]: the ten newest audio and video files on every storage, as
// the recent-downloads screen shows them.
#include "cli/CliCommand.h"
#include "library/LibraryJson.h"
#include "session/Session.h"
#include "settings/CSettings.h"

#include <QCommandLineParser>
#include <QJsonArray>
#include <QJsonDocument>

namespace {

int Recent(const QStringList& args)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Lists the ten most recently created audio and video files, newest first."));
    parser.addHelpOption();
    const QCommandLineOption json(QStringLiteral("json"), QStringLiteral("Print JSON instead of text."));
    parser.addOption(json);
    int exitCode = 0;
    if (!CliParse(parser, args, exitCode))
        return exitCode;
    if (!parser.positionalArguments().isEmpty()) {
        CliError(QStringLiteral("podcasts-cli recent: no arguments beyond the options"));
        return 2;
    }
    Session core;
    if (!CliOpenDevice(core))
        return 1;
    if (!core.Settings().Load()) {
        CliError(QStringLiteral("podcasts-cli: cannot load the settings"));
        return 1;
    }
    MediaLibrary& library = core.Library();
    library.AddFixedLibraryFolders();
    library.RefreshLibrary();

    QJsonArray rows;
    QByteArray text;
    for (const LibraryEntry* entry : library.RecentMedia(10)) {
        if (parser.isSet(json))
            rows.append(LibraryEntryToJson(*entry));
        else
            text += (CliEscape(LibraryRowText(*entry)) + QLatin1Char('\n')).toUtf8();
    }
    core.Settings().Save();
    CliOut(parser.isSet(json) ? QJsonDocument(rows).toJson() : text);
    return 0;
}

const CliCommand recentCommand("recent", "List the ten newest downloaded audio and video files", Recent);

} // namespace
