// SPDX-License-Identifier: MIT
#include "platform/ShellOpen.h"

#include "platform/DesktopOpener.h"
#include "platform/Device.h"
#include "platform/FileSystem.h"
#include "platform/MediaType.h"
#include "platform/Registry.h"
#include "platform/StringIds.h"
#include "platform/Strings.h"
#include "platform/Trace.h"

#include <QMimeDatabase>
#include <QProcess>

namespace platform {

namespace {

const QString kWhere = QStringLiteral("ShellOpen::Open");
// The placeholder for the file's path. CommandLine replaces it only where it is a whole word, and
// CommandProblem refuses it inside a longer word.
const QString kPercentOne = QStringLiteral("%1");
// What the first start wrote as every type's command: the desktop's opener.
const QString kFirstStartCommand = QStringLiteral("xdg-open \"%1\"");

// Only these four characters separate words; QChar::isSpace would also split at characters such as
// the no-break space.
bool IsBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\r')
        || c == QLatin1Char('\n');
}

// The dot is looked for after the last backslash only, so a dot in a folder name does not count:
// "\Music.old\Track.MP3" gives "mp3" and "\Music.old\Track" gives an empty string. Without a
// backslash, lastIndexOf gives -1 and the name starts at 0.
QString ExtensionOf(const QString& devicePath)
{
    const QString name = devicePath.mid(devicePath.lastIndexOf(QLatin1Char('\\')) + 1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot + 1).toLower();
}

// The default value of the ".ext" key names the class that holds the open command. A missing key
// and an empty value both come back as an empty string.
QString ClassOf(const Registry& registry, const QString& extension)
{
    return registry.GetString(Hive::ClassesRoot, QLatin1Char('.') + extension, QString()).value_or(QString());
}

// The associations of every file of a perceived type, for the extensions the
// table does not list.
const char* const kPlayerKinds[] = {"audio", "video", "playlist"};

// OpenCommandFor reads this key and SetPlayerCommand writes it, so both must build it here.
// "audio" gives "SystemFileAssociations\audio\Shell\Open\Command".
QString KindCommandKey(const QString& perceived)
{
    return QStringLiteral("SystemFileAssociations\\") + perceived + QStringLiteral("\\Shell\\Open\\Command");
}

// The comparison is exact, case included, so callers pass the path as Device::Normalize returns
// it.
bool IsOwnPlaylist(const QString& normal)
{
    return normal == ShellOpen::PlaylistPath(QStringLiteral("m3u"))
        || normal == ShellOpen::PlaylistPath(QStringLiteral("asx"));
}

// "playlist" for our own, "audio" or "video" for media; empty for anything
// the player is never handed.
QString PlayerKindOf(const Registry& registry, const QString& normal, const QString& host)
{
    if (IsOwnPlaylist(normal))
        return QStringLiteral("playlist");
    switch (MediaType::KindOf(registry, normal, host)) {
    case MediaKindAudio:
        return QStringLiteral("audio");
    case MediaKindVideo:
        return QStringLiteral("video");
    default:
        return QString();
    }
}

// Expects lower case, as PerceivedType returns it. The names match kPlayerKinds and the results of
// PlayerKindOf; a new kind has to be added in all three.
bool IsPlayerType(const QString& perceived)
{
    return perceived == QLatin1String("audio") || perceived == QLatin1String("video")
        || perceived == QLatin1String("playlist");
}

} // namespace

QString ShellOpen::PlaylistPath(const QString& extension)
{
    return QStringLiteral("\\Windows\\TobrinPlayer.") + extension;
}

QString ShellOpen::PlaylistMimeType(const QString& extension)
{
    return extension == QLatin1String("asx") ? QStringLiteral("audio/x-ms-asx")
                                             : QStringLiteral("audio/x-mpegurl");
}

// An extension is given without its dot, which is added for the lookup. The value is lowered
// because IsPlayerType compares with regard to case.
QString ShellOpen::PerceivedType(const Registry& registry, const QString& extension)
{
    if (extension.isEmpty())
        return QString();
    return registry
        .GetString(Hive::ClassesRoot, QLatin1Char('.') + extension, QStringLiteral("PerceivedType"))
        .value_or(QString())
        .toLower();
}

// Takes two lookups: ".mp3" names a class, say "mp3file", and the command is the default value of
// "mp3file\Shell\Open\Command". Without a class there is no second lookup.
QString ShellOpen::OpenCommand(const Registry& registry, const QString& extension)
{
    const QString cls = extension.isEmpty() ? QString() : ClassOf(registry, extension);
    if (cls.isEmpty())
        return QString();
    return registry.GetString(Hive::ClassesRoot, cls + QStringLiteral("\\Shell\\Open\\Command"), QString())
        .value_or(QString());
}

// Any command of the extension's own wins, even the first-start one, so the kind's command is
// reached only when the extension has none.
QString ShellOpen::OpenCommandFor(
    const Registry& registry, const QString& extension, const QString& perceived)
{
    const QString own = OpenCommand(registry, extension);
    if (!own.isEmpty())
        return own;
    return registry.GetString(Hive::ClassesRoot, KindCommandKey(perceived), QString()).value_or(QString());
}

// Blanks are trimmed only for the emptiness test. The first-start command must match exactly; with
// one more space in it, it counts as a player set by the user.
bool ShellOpen::IsPlayerSet(const QString& command)
{
    return !command.trimmed().isEmpty() && command != kFirstStartCommand;
}

std::optional<QStringList> ShellOpen::SplitCommand(const QString& command)
{
    enum class Quote { None, Single, Double };
    QStringList words;
    QString word;
    // Kept apart from the word's text so that an empty pair of quotes still yields a word: player
    // "" "%1" splits into three words, the second one empty.
    bool inWord = false;
    Quote quote = Quote::None;
    const qsizetype n = command.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = command[i];
        switch (quote) {
        case Quote::None:
            if (IsBlank(c)) {
                if (inWord)
                    words.append(word);
                word.clear();
                inWord = false;
            } else if (c == QLatin1Char('\'')) {
                quote = Quote::Single;
                inWord = true;
            } else if (c == QLatin1Char('"')) {
                quote = Quote::Double;
                inWord = true;
            } else {
                // A backslash that ends the command has nothing to escape and is kept as itself.
                if (c == QLatin1Char('\\') && i + 1 < n)
                    ++i;
                word.append(command[i]);
                inWord = true;
            }
            break;
        case Quote::Single:
            if (c == QLatin1Char('\''))
                quote = Quote::None;
            else
                word.append(c);
            break;
        case Quote::Double:
            if (c == QLatin1Char('"')) {
                quote = Quote::None;
            } else {
                // Before any other character the backslash stays in the word, so "a\b" in double
                // quotes keeps all three characters.
                if (c == QLatin1Char('\\') && i + 1 < n
                    && (command[i + 1] == QLatin1Char('"') || command[i + 1] == QLatin1Char('\\')))
                    ++i;
                word.append(command[i]);
            }
            break;
        }
    }
    if (quote != Quote::None)
        return std::nullopt;
    if (inWord)
        words.append(word);
    if (words.isEmpty())
        return std::nullopt;
    return words;
}

QString ShellOpen::CommandProblem(const QString& command)
{
    const std::optional<QStringList> words = SplitCommand(command);
    // A command can split and still have no program: "" %1 gives an empty first word.
    if (!words || words->first().isEmpty())
        return Strings::Get(StringId::PlayerCommandNoProgram);
    // The program is never taken from the file: a command that would run
    // the file itself is refused.
    if (words->first().contains(kPercentOne))
        return Strings::Get(StringId::PlayerCommandFileIsProgram);
    // A path is safe only as an argument of its own: inside a word it lands
    // in text that the player may interpret, as `sh -c "echo \"%1\""` would
    // run a title's `$(...)`.
    for (const QString& word : *words) {
        // The whole word "%1" passes, while --file=%1 is refused and named in the message.
        if (word != kPercentOne && word.contains(kPercentOne))
            return Strings::Get(StringId::PlayerCommandPercentInWord).replace(QLatin1String("%s"), word);
    }
    return QString();
}

QString ShellOpen::OpenCommandProblem(const Registry& registry, const QString& devicePath)
{
    const QString normal = Device::Normalize(devicePath);
    const QString command = OpenCommandFor(
        registry, ExtensionOf(normal), PlayerKindOf(registry, normal, Device::ToHostPath(devicePath)));
    // The first-start command is not examined, since Open does not run it but asks DesktopOpener
    // instead.
    return IsPlayerSet(command) ? CommandProblem(command) : QString();
}

// The command is split before the path is put in, so blanks and quotes in the path cannot split it
// again: player -f "%1" with "/m/a b.mp3" gives "player", "-f" and "/m/a b.mp3".
QStringList ShellOpen::CommandLine(const QString& command, const QString& hostPath)
{
    if (!CommandProblem(command).isEmpty())
        return {};
    // The optional holds a value here, because CommandProblem reports a command that does not
    // split.
    QStringList words = *SplitCommand(command);
    bool placed = false;
    for (qsizetype i = 1; i < words.size(); ++i) {
        if (words[i] == kPercentOne) {
            words[i] = hostPath;
            placed = true;
        }
    }
    if (!placed)
        words.append(hostPath);
    return words;
}

ShellOpen::Result ShellOpen::Open(const Registry& registry, const QString& devicePath)
{
    const QString normal = Device::Normalize(devicePath);
    const QString host = Device::ToHostPath(devicePath);
    // Checked before the kind is asked for, so a missing file is reported as NoFile and not as
    // NotMedia.
    if (normal.isEmpty() || host.isEmpty() || !FileSystem::IsFile(normal)) {
        Trace::Tob(kWhere, QStringLiteral("No file [%1]").arg(devicePath));
        return Result::NoFile;
    }
    const QString extension = ExtensionOf(normal);
    const bool playlist = IsOwnPlaylist(normal);
    const QString perceived = PlayerKindOf(registry, normal, host);
    if (perceived.isEmpty()) {
        Trace::Tob(kWhere, QStringLiteral("Not a media file [%1]").arg(normal));
        return Result::NotMedia;
    }
    const QString command = OpenCommandFor(registry, extension, perceived);
    QStringList line;
    if (IsPlayerSet(command)) {
        line = CommandLine(command, host);
        // A player that is set but unusable ends here; it does not fall back to the desktop's
        // default.
        if (line.isEmpty()) {
            Trace::Tob(
                kWhere, QStringLiteral("Unusable command [%1]: %2").arg(command, CommandProblem(command)));
            return Result::BadCommand;
        }
    } else {
        // The desktop's own choice for the type, by the same database that
        // decided the file is media.
        const QString type
            = playlist ? PlaylistMimeType(extension) : QMimeDatabase().mimeTypeForFile(host).name();
        line = DesktopOpener::Command();
        if (line.isEmpty() || !DesktopOpener::HasApplicationFor(type)) {
            Trace::Tob(kWhere, QStringLiteral("No player for [%1]").arg(type));
            return Result::NoPlayer;
        }
        line.append(host);
    }
    QProcess process;
    // Program and arguments are handed over separately, so QProcess does not parse the path as
    // part of a command line.
    process.setProgram(line.first());
    process.setArguments(line.mid(1));
    // A detached player would otherwise inherit this process's standard streams.
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    // Success means that the program was started, not that it could play the file.
    if (!process.startDetached()) {
        Trace::Tob(kWhere, QStringLiteral("Cannot start [%1]").arg(line.first()));
        return Result::StartFailed;
    }
    return Result::Started;
}

QStringList ShellOpen::PlayerExtensions(const Registry& registry)
{
    QStringList extensions;
    for (const QString& key : registry.SubKeys(Hive::ClassesRoot, QString())) {
        // The top level of the hive holds class names beside extensions; only keys with a dot and
        // at least one more character are extensions.
        if (key.size() < 2 || !key.startsWith(QLatin1Char('.')))
            continue;
        if (IsPlayerType(PerceivedType(registry, key.mid(1))))
            extensions.append(key.mid(1).toLower());
    }
    return extensions;
}

bool ShellOpen::SetPlayerCommand(Registry& registry, const QString& command)
{
    if (CommandLine(command, QStringLiteral("/x")).isEmpty())
        return false;
    // Each SetString below stands left of "&& ok", so it runs even after an earlier one failed,
    // and one failure still makes the result false.
    bool ok = true;
    for (const QString& extension : PlayerExtensions(registry)) {
        QString cls = ClassOf(registry, extension);
        // An extension without a class gets one, "mp3" becoming "mp3file", and its key must name
        // that class or OpenCommand would not find the command.
        if (cls.isEmpty()) {
            cls = extension + QStringLiteral("file");
            ok = registry.SetString(Hive::ClassesRoot, QLatin1Char('.') + extension, QString(), cls) && ok;
        }
        ok = registry.SetString(
                 Hive::ClassesRoot, cls + QStringLiteral("\\Shell\\Open\\Command"), QString(), command)
            && ok;
    }
    // These keys serve media files whose extension has no command of its own.
    for (const char* kind : kPlayerKinds)
        ok = registry.SetString(Hive::ClassesRoot, KindCommandKey(QLatin1String(kind)), QString(), command)
            && ok;
    return ok;
}

} // namespace platform
