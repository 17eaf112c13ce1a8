// SPDX-License-Identifier: MIT
// recent [--json]: the ten newest audio and video files on every storage, as
// the recent-downloads screen shows them.
#include "cli/CliCommand.h"
#include "cli/CliText.h"
#include "library/LibraryJson.h"
#include "session/Session.h"
#include "settings/CSettings.h"

#include <QCommandLineParser>
#include <QJsonArray>
#include <QJsonDocument>

namespace {

// Prints up to ten recent media entries as text rows or as one JSON array. The order matters: the
// device is opened, the settings are loaded, the fixed folders are added and the library is
// refreshed before the recent entries are asked for. Output is gathered first and written once,
// after the settings are saved.
int Recent(const QStringList& args)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Lists the ten most recently created audio and video files, newest first."));
    bool asJson = false;
    int exitCode = 0;
    if (!CliParseListing(parser, args, asJson, exitCode))
        return exitCode;
    Session core;
    if (!CliOpenDevice(core))
        return 1;
    if (!core.Settings().Load()) {
        CliError(QStringLiteral("podcasts-cli: ") + CliText(platform::StringId::CliCannotLoadSettings));
        return 1;
    }
    MediaLibrary& library = core.Library();
    library.AddFixedLibraryFolders();
    library.RefreshLibrary();

    QJsonArray rows;
    QByteArray text;
    // Fewer than ten entries give fewer rows; with none, JSON output is an empty array and text
    // output is empty.
    for (const LibraryEntry* entry : library.RecentMedia(10)) {
        if (asJson)
            rows.append(LibraryEntryToJson(*entry));
        else
            text += (CliEscape(LibraryRowText(*entry)) + QLatin1Char('\n')).toUtf8();
    }
    core.Settings().Save();
    CliOut(asJson ? QJsonDocument(rows).toJson() : text);
    return 0;
}

const CliCommand recentCommand("recent", "List the ten newest downloaded audio and video files", Recent);

} // namespace
