// SPDX-License-Identifier: MIT
#include "cli/CliCommand.h"
#include "cli/CliReference.h"
#include "cli/CliText.h"

#include "platform/Device.h"
#include "platform/HostPath.h"
#include "platform/Registry.h"
#include "platform/Translations.h"
#include "session/Session.h"
#include "util/TextUtil.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <csignal>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Runs the command-line program: commands enter one table as they are constructed, and main runs
// the one whose name equals the first argument. The commands share the helpers here for parsing,
// escaping and output. Two globals reach across calls: the help capture makes CliParse hand over
// help text instead of parsing, and a recorded signal replaces the command's exit code. CliError
// escapes its text, while CliOut writes bytes as given.
QString* g_helpCapture = nullptr;
// Stays 0 until a signal arrives and is never set back; volatile sig_atomic_t is a type a handler
// may write.
volatile std::sig_atomic_t g_interruptSignal = 0;

void OnInterrupt(int signal) { g_interruptSignal = signal; }

// Built on the first call, so a command constructed during static initialisation finds the vector
// ready whichever source file is initialised first.
std::vector<const CliCommand*>& Registry()
{
    static std::vector<const CliCommand*> commands;
    return commands;
}

void PrintUsage(FILE* to)
{
    std::fprintf(to, "Usage: podcasts-cli COMMAND [options] [arguments]\n\nCommands:\n");
    for (const CliCommand* c : CliCommand::All())
        std::fprintf(to, "  %-14s %s\n", qPrintable(c->name), qPrintable(c->summary));
    std::fprintf(to, "\nOptions:\n");
    for (const CliOptionDoc& option : CliReference::ProgramOptions()) {
        QStringList names;
        for (const QString& name : option.names)
            names.append((name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name);
        QString term = names.join(QStringLiteral(", "));
        if (!option.valueName.isEmpty())
            term += QStringLiteral(" <%1>").arg(option.valueName);
        std::fprintf(to, "  %-20s %s\n", qPrintable(term), qPrintable(option.description));
    }
    std::fprintf(to, "\nRun 'podcasts-cli COMMAND --help' for a command's options.\n");
}

/// --completion SHELL and --manpage TEMPLATE: the reference from the command table.
int PrintReference(const QStringList& args)
{
    // Exactly the program, the option and its value. A wrong call returns 2, a failed read 1.
    if (args.size() != 3) {
        CliError(
            QStringLiteral("podcasts-cli: ") + CliText(platform::StringId::CliTakesOneArgument, {args[1]}));
        return 2;
    }
    std::vector<CliCommandDoc> commands;
    QString error;
    if (!CliReference::Describe(commands, error)) {
        CliError(error);
        return 1;
    }
    if (args[1] == QLatin1String("--manpage")) {
        QFile file(args[2]);
        if (!file.open(QIODevice::ReadOnly)) {
            CliError(QStringLiteral("podcasts-cli: ")
                + CliText(platform::StringId::CliCannotRead, {CliEscape(args[2])}));
            return 1;
        }
        CliOut(CliReference::ManPage(QString::fromUtf8(file.readAll()), commands).toUtf8());
        return 0;
    }
    if (args[2] == QLatin1String("bash")) {
        CliOut(CliReference::BashCompletion(commands).toUtf8());
        return 0;
    }
    if (args[2] == QLatin1String("zsh")) {
        CliOut(CliReference::ZshCompletion(commands).toUtf8());
        return 0;
    }
    CliError(QStringLiteral("podcasts-cli: ")
        + CliText(platform::StringId::CliNoCompletion, {CliEscape(args[2])}));
    return 2;
}

} // namespace

// The table keeps the address, not a copy, so a command must live for as long as the table is
// used.
CliCommand::CliCommand(const char* n, const char* s, Run r)
    : name(QString::fromUtf8(n))
    , summary(QString::fromUtf8(s))
    , run(std::move(r))
{
    Registry().push_back(this);
}

const std::vector<const CliCommand*>& CliCommand::All() { return Registry(); }

namespace {

// Covers 0x00 to 0x1f, DEL and 0x80 to 0x9f: some terminals take 0x9b as the start of an escape
// sequence, like ESC [.
bool IsControl(char16_t c) { return c < 0x20 || (c >= 0x7f && c < 0xa0); }

void AppendEscape(QString& out, char16_t c)
{
    switch (c) {
    case u'\n':
        out += QLatin1String("\\n");
        break;
    case u'\r':
        out += QLatin1String("\\r");
        break;
    case u'\t':
        out += QLatin1String("\\t");
        break;
    default:
        // Two digits are enough because IsControl matches nothing above 0x9f: ESC becomes \x1b and
        // BEL \x07.
        out += QStringLiteral("\\x%1").arg(uint(c), 2, 16, QLatin1Char('0'));
        break;
    }
}

} // namespace

// Line breaks are escaped too, so a value cannot start a new line inside a message. Backslashes
// pass unchanged, so the result cannot be decoded back.
QString CliEscape(const QString& value)
{
    QString out;
    out.reserve(value.size());
    for (const QChar ch : value) {
        if (IsControl(ch.unicode()))
            AppendEscape(out, ch.unicode());
        else
            out += ch;
    }
    return out;
}

// Keeps line feeds, for text of several lines. Values already through CliEscape pass unchanged, as
// no control characters are left in them.
QString CliPrintable(const QString& text)
{
    QString lines = text;
    lines.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    QString out;
    out.reserve(lines.size());
    for (const QChar ch : lines) {
        if (ch != u'\n' && IsControl(ch.unicode()))
            AppendEscape(out, ch.unicode());
        else
            out += ch;
    }
    return out;
}

void CliError(const QString& text)
{
    const QByteArray bytes = CliPrintable(text).toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
}

void CliOutText(const QString& text) { CliOut(CliPrintable(text).toUtf8()); }

// While on, these signals no longer end the process, so a long-running command has to ask
// CliInterrupted and stop by itself. Switching off keeps the recorded signal.
void CliCatchInterrupts(bool on)
{
    for (const int signal : {SIGINT, SIGTERM, SIGHUP})
        std::signal(signal, on ? OnInterrupt : SIG_DFL);
}

bool CliInterrupted() { return g_interruptSignal != 0; }

void CliCaptureHelp(QString* into) { g_helpCapture = into; }

// On false the command is to end with exitCode: 0 after help, 2 after a bad option. A capture
// takes the options added so far and ignores args, so a command adds its options before this call.
bool CliParse(QCommandLineParser& parser, const QStringList& args, int& exitCode)
{
    if (g_helpCapture) {
        *g_helpCapture = parser.helpText();
        exitCode = 0;
        return false;
    }
    // For a command named list, main passes "podcasts-cli list" as the first entry; the part after
    // the space opens the error.
    const QString command = args.value(0).section(QLatin1Char(' '), 1);
    if (!parser.parse(args)) {
        // The parser's text names the option as it was typed.
        CliError(command + QStringLiteral(": ") + CliEscape(parser.errorText()));
        exitCode = 2;
        return false;
    }
    if (parser.isSet(QStringLiteral("help"))) {
        // The parser names the program by its own path; show the command instead.
        QString help = parser.helpText();
        const QString program = QCoreApplication::arguments().value(0);
        // The 7 below is the length of "Usage: ". For a command named list, "Usage:
        // /usr/bin/podcasts-cli [options]" becomes "Usage: podcasts-cli list [options]"; a text
        // that begins otherwise is printed as it is.
        if (!program.isEmpty() && help.startsWith(QStringLiteral("Usage: ") + program))
            help.replace(7, program.size(), args.value(0));
        CliOut(help.toUtf8());
        exitCode = 0;
        return false;
    }
    return true;
}

// Adds --help and --json itself, after the caller's own options. asJson is written only on
// success.
bool CliParseListing(QCommandLineParser& parser, const QStringList& args, bool& asJson, int& exitCode)
{
    parser.addHelpOption();
    const QCommandLineOption json(QStringLiteral("json"), QStringLiteral("Print JSON instead of text."));
    parser.addOption(json);
    if (!CliParse(parser, args, exitCode))
        return false;
    if (!parser.positionalArguments().isEmpty()) {
        CliError(
            args.value(0) + QStringLiteral(": ") + CliText(platform::StringId::CliNoArgumentsBeyondOptions));
        exitCode = 2;
        return false;
    }
    asJson = parser.isSet(json);
    return true;
}

// Empty when no problem is found. Existence comes first, since a missing file would also fail the
// readability test.
QString CliFileProblem(const QString& file)
{
    const QFileInfo info(file);
    if (!info.exists())
        return CliText(platform::StringId::CliNoSuchFile, {CliEscape(file)});
    if (info.isDir())
        return CliText(platform::StringId::CliIsAFolder, {CliEscape(file)});
    if (!info.isReadable())
        return CliText(platform::StringId::CliCannotBeRead, {CliEscape(file)});
    return QString();
}

QString CliHostPath(const QString& devicePath) { return platform::HostPath::Shown(devicePath); }

// Compares device and inode, not names: with output redirected to list.txt, another path or link
// to that file matches too. A path that stat fails on gives false.
bool CliIsStandardOutput(const QString& hostPath)
{
    struct stat target { };
    struct stat out { };
    return ::stat(QFile::encodeName(hostPath).constData(), &target) == 0 && ::fstat(STDOUT_FILENO, &out) == 0
        && target.st_dev == out.st_dev && target.st_ino == out.st_ino;
}

bool CliOpenDevice(Session& session)
{
    if (session.Open()) {
        const QString notice = session.Registry().LoadNotice();
        if (!notice.isEmpty())
            CliError(QStringLiteral("podcasts-cli: ") + CliEscape(notice));
        return true;
    }
    CliError(QStringLiteral("podcasts-cli: ")
        + CliText(platform::StringId::CliCannotCreateDeviceFolder, {CliEscape(platform::Device::Root())}));
    return false;
}

void CliOut(const QByteArray& bytes)
{
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    // Output to a pipe or file is buffered; without the flush it could appear after later messages
    // on stderr.
    std::fflush(stdout);
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // The texts that come from the string table speak the locale's language.
    platform::Translations::Install();
    // Titles, addresses, file names and servers' texts reach the terminal
    // inside the program's messages: each is escaped as it goes in.
    SetFormatValueFilter(&CliEscape);
    QCoreApplication::setApplicationName(QStringLiteral("podcasts-cli"));
    QCoreApplication::setApplicationVersion(QStringLiteral(PODCASTS_VERSION));

    QStringList args = QCoreApplication::arguments();
    if (args.size() < 2 || args[1] == QLatin1String("--help") || args[1] == QLatin1String("-h")) {
        PrintUsage(args.size() < 2 ? stderr : stdout);
        return args.size() < 2 ? 2 : 0;
    }
    if (args[1] == QLatin1String("--version")) {
        std::printf("podcasts-cli %s\n", PODCASTS_VERSION);
        return 0;
    }
    if (args[1] == QLatin1String("--completion") || args[1] == QLatin1String("--manpage"))
        return PrintReference(args);
    for (const CliCommand* c : CliCommand::All()) {
        if (c->name == args[1]) {
            QStringList commandArgs = args.mid(2);
            // Stands where QCommandLineParser expects the program name, which it skips when
            // parsing.
            commandArgs.prepend(QStringLiteral("podcasts-cli ") + c->name);
            const int code = c->run(commandArgs);
            // Follows the shell convention: SIGINT, number 2, gives 130, even when the command
            // itself returned 0.
            return g_interruptSignal ? 128 + int(g_interruptSignal) : code;
        }
    }
    CliError(QStringLiteral("podcasts-cli: ")
        + CliText(platform::StringId::CliUnknownCommand, {CliEscape(args[1])}));
    PrintUsage(stderr);
    return 2;
}
