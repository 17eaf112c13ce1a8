// SPDX-License-Identifier: MIT
// library [--json] [--folder NAME | --audio | --video] [--sort title|date]
// [--desc]: the files the library screen shows, in its order.
#include "cli/CliCommand.h"
#include "cli/CliText.h"
#include "library/LibraryJson.h"
#include "library/LibrarySort.h"
#include "platform/StringIds.h"
#include "platform/Strings.h"
#include "session/Session.h"
#include "settings/CSettings.h"
#include "util/JsonWriter.h"

#include <QCommandLineParser>

#include <cstdio>
#include <vector>

namespace {

// Lists the library's entries for one folder, sorted, as JSON or text. The options are checked
// before the device is opened, so a usage error returns 2 without touching it. Then the order
// matters: settings are loaded, the sort mode is adjusted in them, the library is refreshed, and
// only then is the folder looked up. The choice between --folder, --audio, --video and none of
// them comes down to one folder name, so the later steps treat them alike.
int Library(const QStringList& args)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Lists the audio and video files on every storage as the library screen does, in "
                       "its order. --sort and --desc change the library's sort setting as the screen's "
                       "\"Sort by\" does; without --desc the order is ascending."));
    parser.addHelpOption();
    const QCommandLineOption json(QStringLiteral("json"), QStringLiteral("Print JSON instead of text."));
    const QCommandLineOption folder(QStringLiteral("folder"),
        QStringLiteral("Only the files of this channel folder."), QStringLiteral("NAME"));
    const QCommandLineOption audio(QStringLiteral("audio"), QStringLiteral("Only audio files."));
    const QCommandLineOption video(QStringLiteral("video"), QStringLiteral("Only video files."));
    const QCommandLineOption sort(
        QStringLiteral("sort"), QStringLiteral("Sort by title or by date."), QStringLiteral("title|date"));
    const QCommandLineOption desc(QStringLiteral("desc"), QStringLiteral("Sort in descending order."));
    parser.addOptions({json, folder, audio, video, sort, desc});
    int exitCode = 0;
    if (!CliParse(parser, args, exitCode))
        return exitCode;
    if (!parser.positionalArguments().isEmpty()) {
        CliError(QStringLiteral("podcasts-cli library: ")
            + CliText(platform::StringId::CliNoArgumentsBeyondOptions));
        return 2;
    }
    // Each option given counts as 1, so --audio with --video makes 2 and is refused. None makes 0
    // and leads to the folder of all files.
    if (int(parser.isSet(folder)) + int(parser.isSet(audio)) + int(parser.isSet(video)) > 1) {
        CliError(
            QStringLiteral("podcasts-cli library: ") + CliText(platform::StringId::CliGiveOneFolderChoice));
        return 2;
    }
    const QString key = parser.value(sort);
    // The value is empty when --sort is absent, hence the isSet test. The match is exact: "Title"
    // is refused.
    if (parser.isSet(sort) && key != QLatin1String("title") && key != QLatin1String("date")) {
        CliError(
            QStringLiteral("podcasts-cli library: ") + CliText(platform::StringId::CliSortTakesTitleOrDate));
        return 2;
    }

    Session core;
    if (!CliOpenDevice(core))
        return 1;
    // Comes before the sort mode is read and before either Save below; a failed load ends the
    // command without saving.
    if (!core.Settings().Load()) {
        CliError(QStringLiteral("podcasts-cli: ") + CliText(platform::StringId::CliCannotLoadSettings));
        return 1;
    }
    std::uint32_t mode = core.Settings().GetLibrarySortMode();
    // With neither option the stored mode is used as it is. Otherwise the field command is applied
    // first, then the direction. --desc alone sends no field command, and --sort date alone sends
    // ascending whatever direction was stored.
    if (parser.isSet(sort) || parser.isSet(desc)) {
        if (parser.isSet(sort))
            mode = SortModeAfterCommand(
                mode, key == QLatin1String("date") ? kSortByDateCommand : kSortByTitleCommand);
        mode
            = SortModeAfterCommand(mode, parser.isSet(desc) ? kSortDescendingCommand : kSortAscendingCommand);
        core.Settings().SetLibrarySortMode(mode);
    }

    MediaLibrary& library = core.Library();
    // The fixed folders are added and the library refreshed before FindFolder and FolderEntries
    // ask it for anything.
    library.AddFixedLibraryFolders();
    library.RefreshLibrary();
    // The fixed names come from the string table, so --folder with the same text picks the same
    // folder.
    QString chosen = platform::Strings::Get(platform::StringId::FolderAll);
    if (parser.isSet(audio))
        chosen = platform::Strings::Get(platform::StringId::FolderAudio);
    else if (parser.isSet(video))
        chosen = platform::Strings::Get(platform::StringId::FolderVideo);
    else if (parser.isSet(folder))
        chosen = parser.value(folder);
    // The settings are saved on this way out as well, so a new sort order is kept even when the
    // folder does not exist.
    if (!library.FindFolder(chosen)) {
        core.Settings().Save();
        CliError(QStringLiteral("podcasts-cli library: ")
            + CliText(platform::StringId::CliNoFolderOnStorage, {CliEscape(chosen)}));
        return 2;
    }
    // Only the files shown are sorted; the sort is stable, so they come in
    // the order a sort of every entry would give them.
    std::vector<LibraryEntry*> entries = library.FolderEntries(chosen);
    SortLibraryEntries(entries, mode);
    core.Settings().Save();
    if (parser.isSet(json)) {
        // Writes entry by entry to the C stream, with one LibraryHostFolders shared by all
        // entries. The stream is buffered, so it is flushed after Finish. An empty folder still
        // gives a complete, empty array.
        JsonWriter out(stdout);
        LibraryHostFolders folders;
        out.BeginArray();
        for (const LibraryEntry* entry : entries)
            WriteLibraryEntryJson(out, *entry, folders);
        out.EndArray();
        out.Finish();
        std::fflush(stdout);
    } else {
        QByteArray text;
        // The line end is added after escaping, so it stays a real line break between rows.
        for (const LibraryEntry* entry : entries)
            text += (CliEscape(LibraryRowText(*entry)) + QLatin1Char('\n')).toUtf8();
        CliOut(text);
    }
    return 0;
}

const CliCommand libraryCommand("library", "List the downloaded audio and video files", Library);

} // namespace
