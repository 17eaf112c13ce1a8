// SPDX-License-Identifier: MIT
// options [--storage device|internal|card]: the Options screen's choice of
// where episodes are downloaded.
#include "cli/CliCommand.h"
#include "cli/CliText.h"
#include "session/Session.h"
#include "settings/CSettings.h"
#include "settings/StorageFolderChoice.h"
#include "settings/StorageOptions.h"

#include <QCommandLineParser>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <array>

namespace {

// Shows the three download locations and, on request, first changes the host folder or the chosen
// location. Options checks the command line before it creates a SettingsSession, then applies
// --folder, then --storage, and only then reads the locations back for the listing. The position
// of a word in kKeys is its location number, used both to turn the --storage word into a number
// and to name the locations in the output, so the order must match the numbering of
// StorageOptions. The settings are saved when the SettingsSession goes out of scope.
const std::array<QString, 3> kKeys
    = {QStringLiteral("device"), QStringLiteral("internal"), QStringLiteral("card")};

// Decimal units, as every size the program shows.
QString FreeText(std::uint64_t bytes)
{
    // Amounts below 1000 are whole bytes and get no decimals: 999 gives "999 B".
    if (bytes < 1000)
        return QStringLiteral("%1 B").arg(bytes);
    const char* units[] = {"KB", "MB", "GB", "TB", "PB"};
    double value = double(bytes) / 1000.0;
    int unit = 0;
    // The value is already in KB here, so unit 0 is KB. 2500000 bytes start as 2500.0, are divided
    // once more to 2.5 and print as "2.50 MB". The bound of 4 keeps unit inside the five names;
    // anything larger is shown as a bigger number of PB.
    while (value >= 1000.0 && unit < 4) {
        value /= 1000.0;
        ++unit;
    }
    return QStringLiteral("%1 %2").arg(value, 0, 'f', 2).arg(QLatin1String(units[unit]));
}

/// Loads the settings for the command and saves them after, as the window does.
class SettingsSession {
public:
    // The settings are loaded only once the device has opened, because && stops at the first
    // failure. The caller gets one false for either case and prints the same message for both.
    bool Open() { return CliOpenDevice(core) && core.Settings().Load(); }
    // Saving here covers the returns of Options after the session is made, including the error
    // returns, without a call at each one. The core is a member, so it is still alive while this
    // body runs.
    ~SettingsSession() { core.Settings().Save(); }
    Session core;
};

int Options(const QStringList& args)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Shows where episodes are downloaded: the three storage locations, whether each is "
                       "there, its free space, and which one is chosen; --storage chooses another."));
    parser.addHelpOption();
    const QCommandLineOption storage(QStringLiteral("storage"),
        QStringLiteral("Download to My Device, the internal storage or the storage card."),
        QStringLiteral("device|internal|card"));
    const QCommandLineOption json(QStringLiteral("json"), QStringLiteral("Print JSON instead of text."));
    const QCommandLineOption folder(QStringLiteral("folder"),
        QStringLiteral("Keep My Storage in this host folder (for example ~/Podcasts); files downloaded "
                       "before stay where they are and the library still lists them."),
        QStringLiteral("PATH"));
    parser.addOption(storage);
    parser.addOption(folder);
    parser.addOption(json);
    int exitCode = 0;
    if (!CliParse(parser, args, exitCode))
        return exitCode;
    if (!parser.positionalArguments().isEmpty()) {
        CliError(QStringLiteral("podcasts-cli options: ") + CliText(platform::StringId::CliTakesNoArguments));
        return 2;
    }
    // -1 means that no --storage was given. It is kept apart from 0, which is a real choice,
    // "device".
    int chosen = -1;
    if (parser.isSet(storage)) {
        // The word must match a key exactly, including its case.
        const auto key = std::find(kKeys.begin(), kKeys.end(), parser.value(storage));
        if (key == kKeys.end()) {
            CliError(
                QStringLiteral("podcasts-cli options: ") + CliText(platform::StringId::CliStorageChoices));
            return 2;
        }
        // The distance from the start is the location number: "internal" gives 1 and "card" gives
        // 2.
        chosen = int(key - kKeys.begin());
    }

    // Created only after the arguments have passed, because its destructor saves: a mistyped
    // command returns earlier and leaves the settings alone.
    SettingsSession session;
    if (!session.Open()) {
        CliError(QStringLiteral("podcasts-cli: ") + CliText(platform::StringId::CliCannotLoadSettings));
        return 1;
    }
    // The folder is handled before the location, so when both options are given and the folder is
    // refused, the command returns with the chosen location unchanged. The reverse does not hold:
    // a refused location comes after the folder has been mapped.
    if (parser.isSet(folder)) {
        switch (StorageFolderChoice::Choose(session.core.Registry(), parser.value(folder))) {
        case StorageFolderChoice::Result::Mapped:
            break;
        case StorageFolderChoice::Result::NoStorage:
            CliError(QStringLiteral("podcasts-cli options: ")
                + CliText(platform::StringId::CliNoInternalStorageToMove));
            return 1;
        case StorageFolderChoice::Result::NotAFolder:
            CliError(QStringLiteral("podcasts-cli options: ")
                + CliText(platform::StringId::CliNotAFolder, {CliEscape(parser.value(folder))}));
            return 1;
        // This refusal returns 2, like the other usage errors, while the remaining folder failures
        // return 1.
        case StorageFolderChoice::Result::InsideDevice:
            CliError(QStringLiteral("podcasts-cli options: ")
                + CliText(
                    platform::StringId::CliFoldersContainOneAnother, {CliEscape(parser.value(folder))}));
            return 2;
        case StorageFolderChoice::Result::NotSaved:
            CliError(
                QStringLiteral("podcasts-cli options: ") + CliText(platform::StringId::CliSettingsNotSaved));
            return 1;
        }
    }
    if (chosen >= 0) {
        // Skipped when --storage is absent, so a plain listing does not change the choice. A
        // refused location returns 1 before anything is listed.
        switch (StorageOptions::SetLocation(session.core.Settings(), chosen)) {
        case StorageOptions::SetResult::Accepted:
            break;
        case StorageOptions::SetResult::CardAbsent:
            CliError(StorageOptions::RefusalText());
            return 1;
        case StorageOptions::SetResult::Unavailable:
            CliError(QStringLiteral("podcasts-cli options: ")
                + CliText(platform::StringId::CliInternalStorageNotThere));
            return 1;
        }
    }

    // The one the Options screen shows selected: DefaultStorage, or My
    // Device while that storage is away.
    const int selected = StorageOptions(session.core.Settings()).SelectedLocation();
    // Read after the changes above, so the listing already reflects a --folder or --storage given
    // in the same call.
    const std::vector<StorageLocationState> locations = StorageOptions::Locations(session.core.Settings());
    if (parser.isSet(json)) {
        QJsonArray rows;
        for (const StorageLocationState& l : locations) {
            // The location number indexes kKeys directly, so it has to be 0, 1 or 2; a further
            // storage location needs a key there first.
            rows.append(QJsonObject {{QStringLiteral("storage"), kKeys[size_t(l.location)]},
                {QStringLiteral("location"), l.location}, {QStringLiteral("name"), l.name},
                {QStringLiteral("present"), l.present}, {QStringLiteral("freeBytes"), double(l.freeBytes)},
                {QStringLiteral("downloadFolder"), l.root},
                {QStringLiteral("chosen"), l.location == selected}});
        }
        // The stored default and its backup are printed beside the rows because "chosen" alone can
        // hide them: while the default storage is away, My Device is the one marked as chosen.
        const QJsonObject out {{QStringLiteral("locations"), rows},
            {QStringLiteral("defaultStorage"), double(session.core.Settings().GetDefaultStorage())},
            {QStringLiteral("defaultStorageBackup"),
                double(session.core.Settings().GetDefaultStorageBackup())}};
        CliOut(QJsonDocument(out).toJson(QJsonDocument::Indented));
        return 0;
    }
    QString text;
    const QString present = CliText(platform::StringId::CliStoragePresent);
    const QString absent = CliText(platform::StringId::CliStorageAbsent);
    // The column is as wide as the longer word, whichever language it is in.
    const int stateWidth = int(qMax(present.size(), absent.size()));
    for (const StorageLocationState& l : locations) {
        // Negative widths pad on the right, so the columns are left-aligned: "card" is followed by
        // four blanks to fill eight. A longer name is not cut; it only pushes the rest of its line
        // to the right.
        const QString line
            = QStringLiteral("%1 %2 %3 %4 %5 %6")
                  .arg(l.location == selected ? QLatin1Char('*') : QLatin1Char(' '))
                  .arg(kKeys[size_t(l.location)], -8)
                  .arg(CliEscape(l.name), -16)
                  .arg(l.present ? present : absent, -stateWidth)
                  .arg(l.present ? CliText(platform::StringId::CliStorageFree, {FreeText(l.freeBytes)})
                                 : QString(),
                      -14)
                  .arg(CliEscape(l.root));
        // Absent storages have no free space and no folder to show.
        int end = int(line.size());
        // The padding of empty last columns would leave blanks at the end of the line, so they are
        // cut back to the last visible character. The check for end > 0 comes first and keeps
        // at(end - 1) inside the string.
        while (end > 0 && line.at(end - 1) == QLatin1Char(' '))
            --end;
        text += line.left(end) + QLatin1Char('\n');
    }
    CliOut(text.toUtf8());
    return 0;
}

const CliCommand optionsCommand("options", "Show or choose where episodes are downloaded", Options);

} // namespace
