// SPDX-License-Identifier: MIT
#include "cli/CliReference.h"

#include "cli/CliCommand.h"

#include <QCoreApplication>
#include <QRegularExpression>

namespace {

// ManPage compares whole lines with these two, so a marker in the template must match to the last
// character, with no trailing space. To roff such a line is a comment.
const QString kCommandsMarker = QStringLiteral(".\\\" == commands ==");
const QString kOptionsMarker = QStringLiteral(".\\\" == options ==");

// RoffCommand leaves these options out of a command's section; the completion scripts still offer
// them.
bool IsHelpOption(const CliOptionDoc& option)
{
    return option.names.contains(QStringLiteral("help")) || option.names.contains(QStringLiteral("help-all"));
}

// Puts back the dashes that OptionOf strips: "q" becomes "-q" and "quiet" becomes "--quiet".
QString Dashed(const QString& name)
{
    return (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
}

// ---- reading a help text --------------------------------------------------

/// "-q, --quiet" or "--timeout <ms>" as the parser writes an option's names.
CliOptionDoc OptionOf(const QString& names)
{
    CliOptionDoc option;
    QString list = names;
    // The value name is cut off first, so that only names are left to split. In "--timeout <ms>",
    // 14 characters long, " <" is at 9, so mid(11, 2) gives "ms" and the list is cut to
    // "--timeout".
    const qsizetype value = list.indexOf(QStringLiteral(" <"));
    if (value >= 0 && list.endsWith(QLatin1Char('>'))) {
        option.valueName = list.mid(value + 2, list.size() - value - 3);
        list.truncate(value);
    }
    for (QString name : list.split(QStringLiteral(", "), Qt::SkipEmptyParts)) {
        // Names are kept without dashes, as IsHelpOption compares them and Dashed expects them.
        while (name.startsWith(QLatin1Char('-')))
            name.remove(0, 1);
        option.names.append(name);
    }
    return option;
}

/// The column where the descriptions of a block begin: names and their
/// description are parted by the padding plus one space, at least two.
qsizetype DescriptionColumn(const QStringList& lines)
{
    // The gap needs a character other than a space on both sides, so a continuation line, which
    // starts with padding, cannot match by its indent. The search starts at 2, past the indent of
    // a row. In "  -q, --quiet   Print less" the names end at 13 and three spaces follow, so the
    // column is 16.
    static const QRegularExpression gap(QStringLiteral("\\S(  +)\\S"));
    for (const QString& line : lines) {
        const QRegularExpressionMatch m = gap.match(line, 2);
        if (m.hasMatch())
            return m.capturedEnd(1);
    }
    // No row has a description; Rows then takes each whole line as names.
    return -1;
}

/// Rows of a block ("  names   description", continued on lines that leave
/// the names column empty) as (names, description) pairs.
std::vector<std::pair<QString, QString>> Rows(const QStringList& lines, qsizetype column)
{
    std::vector<std::pair<QString, QString>> rows;
    for (const QString& line : lines) {
        // The line is cut at the column and not at the first wide gap, so text left of it is
        // always a name. An empty left part marks a continuation, which is added to the row before
        // with one space; one that comes before any row is dropped.
        const QString names = column < 0 ? line.trimmed() : line.left(column).trimmed();
        const QString text = column < 0 ? QString() : line.mid(column).trimmed();
        if (!names.isEmpty())
            rows.emplace_back(names, text);
        else if (!rows.empty() && !text.isEmpty())
            rows.back().second += (rows.back().second.isEmpty() ? QString() : QStringLiteral(" ")) + text;
    }
    return rows;
}

// ---- roff -----------------------------------------------------------------

QString RoffText(const QString& text)
{
    QString out = text;
    // Backslashes go first, or the one in the "\&" added below would be escaped as well. That
    // prefix prints nothing, but keeps a text that begins with a dot or an apostrophe from being
    // read as a roff request.
    out.replace(QLatin1Char('\\'), QStringLiteral("\\e"));
    if (out.startsWith(QLatin1Char('.')) || out.startsWith(QLatin1Char('\'')))
        out.prepend(QStringLiteral("\\&"));
    return out;
}

/// A literal name (a command, an option): its hyphens are minus signs, so
/// that it can be copied from the page.
QString RoffName(const QString& name)
{
    QString out = name;
    // The order matters here too: escaping backslashes after the hyphens would turn the new "\-"
    // into "\e-". "set-url" comes out as "set\-url".
    out.replace(QLatin1Char('\\'), QStringLiteral("\\e"));
    out.replace(QLatin1Char('-'), QStringLiteral("\\-"));
    return out;
}

// Names are bold and the value name italic: the option timeout with the value ms becomes
// "\fB\-\-timeout\fR \fIms\fR".
QString RoffOptionTerm(const CliOptionDoc& option)
{
    QStringList names;
    for (const QString& name : option.names)
        names.append(QStringLiteral("\\fB%1\\fR").arg(RoffName(Dashed(name))));
    QString term = names.join(QStringLiteral(", "));
    if (!option.valueName.isEmpty())
        term += QStringLiteral(" \\fI%1\\fR").arg(RoffName(option.valueName));
    return term;
}

/// "[TITLE...]" as [\fITITLE\fR...], "on|off" as \fBon\fR|\fBoff\fR.
QString RoffSynopsisWord(QString word)
{
    QString before;
    QString after;
    // The marks are peeled from the outside in, bracket first and dots second, because
    // "[TITLE...]" ends with the bracket. The dots are then put in front of the saved bracket, so
    // that "...]" comes back in its old order.
    if (word.startsWith(QLatin1Char('['))) {
        before = QStringLiteral("[");
        word.remove(0, 1);
    }
    if (word.endsWith(QLatin1Char(']'))) {
        after = QStringLiteral("]");
        word.chop(1);
    }
    if (word.endsWith(QLatin1String("..."))) {
        after.prepend(QStringLiteral("..."));
        word.chop(3);
    }
    QString core;
    // Alternatives are words to type as they stand, hence bold; a single word is a placeholder,
    // hence italic.
    if (word.contains(QLatin1Char('|'))) {
        QStringList words;
        for (const QString& w : word.split(QLatin1Char('|')))
            words.append(QStringLiteral("\\fB%1\\fR").arg(RoffName(w)));
        core = words.join(QLatin1Char('|'));
    } else {
        core = QStringLiteral("\\fI%1\\fR").arg(RoffName(word));
    }
    return before + core + after;
}

// Builds one command's section: the heading, the synopsis, the description, then a tagged
// paragraph for each argument and each option. Each piece ends with a line break, so that the next
// roff request starts its own line.
QString RoffCommand(const CliCommandDoc& command)
{
    // Pointers into command.options, which stays unchanged while they are in use. Filtering first
    // lets the synopsis leave out "[options]" when a command has nothing but its help options.
    std::vector<const CliOptionDoc*> options;
    for (const CliOptionDoc& option : command.options) {
        if (!IsHelpOption(option))
            options.push_back(&option);
    }
    QString out = QStringLiteral(".SS %1\n").arg(RoffName(command.name));
    QString synopsis = QStringLiteral("\\fBpodcasts\\-cli %1\\fR").arg(RoffName(command.name));
    if (!options.empty())
        synopsis += QStringLiteral(" [\\fIoptions\\fR]");
    for (const QString& word : command.synopsis.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        synopsis += QLatin1Char(' ') + RoffSynopsisWord(word);
    out += synopsis + QLatin1Char('\n');
    // A command without a description in its help text falls back to its one-line summary, so the
    // paragraph has text either way.
    out += QStringLiteral(".PP\n")
        + RoffText(command.description.isEmpty() ? command.summary : command.description) + QLatin1Char('\n');
    for (const CliArgumentDoc& argument : command.arguments) {
        out += QStringLiteral(".TP\n\\fI%1\\fR\n").arg(RoffName(argument.name));
        out += RoffText(argument.description) + QLatin1Char('\n');
    }
    for (const CliOptionDoc* option : options)
        out += QStringLiteral(".TP\n") + RoffOptionTerm(*option) + QLatin1Char('\n')
            + RoffText(option->description) + QLatin1Char('\n');
    return out;
}

// ---- shells ---------------------------------------------------------------

QStringList Switches(const std::vector<CliOptionDoc>& options)
{
    // All names of all options in one flat list, the help options included, as compgen takes them.
    QStringList out;
    for (const CliOptionDoc& option : options) {
        for (const QString& name : option.names)
            out.append(Dashed(name));
    }
    return out;
}

/// Words a positional argument takes ("on|off"); empty for free text.
QStringList ArgumentWords(const QString& name)
{
    return name.contains(QLatin1Char('|')) ? name.split(QLatin1Char('|')) : QStringList();
}

// Case matters: arguments are told by "FILE" in capitals, while IsFileValue looks for "file" in
// the value name of an option. Where both could apply, the callers test for a file before a title.
bool IsFileArgument(const QString& name) { return name.contains(QLatin1String("FILE")); }

/// A channel title, completed from the subscriptions at completion time.
bool IsTitleArgument(const QString& name) { return name.contains(QLatin1String("TITLE")); }

/// The words a value may be: those of a value name "a|b|c", else those a
/// description names in its last sentence "... one of a, b, c."; empty for
/// free text.
QStringList ValueWords(const QString& valueName, const QString& description)
{
    // Words in the value name win over those in the description.
    if (valueName.contains(QLatin1Char('|')))
        return valueName.split(QLatin1Char('|'));
    // At least two words are needed, parted by a comma and a space, and the full stop must end the
    // description. "The format, one of mp3, ogg." gives mp3 and ogg: the last word first takes the
    // full stop too, then gives it back for the match to succeed.
    static const QRegularExpression oneOf(QStringLiteral("one of ([\\w.-]+(?:, [\\w.-]+)+)\\.$"));
    const QRegularExpressionMatch m = oneOf.match(description);
    return m.hasMatch() ? m.captured(1).split(QStringLiteral(", ")) : QStringList();
}

bool IsFileValue(const QString& valueName) { return valueName.contains(QLatin1String("file")); }

/// Whether the last argument may be given again and again ("[TITLE...]").
bool LastArgumentRepeats(const CliCommandDoc& command)
{
    // Only the synopsis shows the dots that mark a repeated argument, so its last word is asked
    // and not the list of arguments.
    const QStringList words = command.synopsis.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    return !words.isEmpty() && words.last().contains(QLatin1String("..."));
}

/// A text inside single quotes of a shell script.
QString ShellQuoted(const QString& text)
{
    QString out = text;
    // Nothing can be escaped inside single quotes, so each quote closes the string, adds an
    // escaped quote and opens it again: don't becomes 'don'\''t'.
    out.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + out + QLatin1Char('\'');
}

/// A description inside a zsh _arguments item, whose brackets and colons
/// are that item's own punctuation.
QString ZshDescription(const QString& text)
{
    QString out = text;
    // Backslashes first, so that those added for the brackets and colons are not doubled.
    out.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    out.replace(QLatin1Char('['), QStringLiteral("\\["));
    out.replace(QLatin1Char(']'), QStringLiteral("\\]"));
    out.replace(QLatin1Char(':'), QStringLiteral("\\:"));
    return out;
}

// Writes one spec per name, so an option with a short and a long name gives two. For -q and
// --quiet the first is '(-q --quiet)-q[Print less]', and the second differs only in the name after
// the parentheses.
QStringList ZshOptionSpecs(const std::vector<CliOptionDoc>& options)
{
    QStringList specs;
    for (const CliOptionDoc& option : options) {
        QStringList dashed;
        for (const QString& name : option.names)
            dashed.append(Dashed(name));
        // Names of one option exclude each other.
        const QString exclusion = dashed.size() > 1
            ? QLatin1Char('(') + dashed.join(QLatin1Char(' ')) + QLatin1Char(')')
            : QString();
        for (const QString& name : dashed) {
            QString spec
                = exclusion + name + QLatin1Char('[') + ZshDescription(option.description) + QLatin1Char(']');
            const QStringList words = ValueWords(option.valueName, option.description);
            // The colon part tells zsh that the option takes a value, so a plain switch must not
            // have it. A file value completes file names, a known set of words becomes "(a b c)",
            // and a single space as the action means there is nothing to offer: a value ms ends
            // the spec with ":ms: ".
            if (!option.valueName.isEmpty())
                spec += QLatin1Char(':') + ZshDescription(option.valueName) + QLatin1Char(':')
                    + (IsFileValue(option.valueName) ? QStringLiteral("_files")
                            : words.isEmpty()
                            ? QStringLiteral(" ")
                            : QLatin1Char('(') + words.join(QLatin1Char(' ')) + QLatin1Char(')'));
            // Quoting comes last, over the finished spec, so that an apostrophe in a description
            // cannot end the shell string early.
            specs.append(ShellQuoted(spec));
        }
    }
    return specs;
}

// Turns the arguments into specs by position. For rename, with its arguments TITLE and NEW, that
// gives '1:title:_podcasts_cli_titles' and '2:new: '.
QStringList ZshArgumentSpecs(const CliCommandDoc& command)
{
    QStringList specs;
    const int count = int(command.arguments.size());
    for (int k = 0; k < count; ++k) {
        const QString& name = command.arguments[size_t(k)].name;
        // Only the last argument can repeat; its position is then "*", which takes all the words
        // that remain.
        const bool repeats = k == count - 1 && LastArgumentRepeats(command);
        // Words in the argument's own name come first, then those its description lists.
        // BashArguments uses the same rule, so a change here belongs there too, or the two shells
        // offer different words.
        const QStringList words = ArgumentWords(name).isEmpty()
            ? ValueWords(QString(), command.arguments[size_t(k)].description)
            : ArgumentWords(name);
        QString action = QStringLiteral(" ");
        if (IsFileArgument(name))
            action = QStringLiteral("_files");
        else if (IsTitleArgument(name))
            action = QStringLiteral("_podcasts_cli_titles");
        else if (!words.isEmpty())
            action = QLatin1Char('(') + words.join(QLatin1Char(' ')) + QLatin1Char(')');
        // zsh counts positions from 1, after the command name that ZshCompletion has shifted to
        // the front.
        const QString position = repeats ? QStringLiteral("*") : QString::number(k + 1);
        specs.append(ShellQuoted(
            position + QLatin1Char(':') + ZshDescription(name.toLower()) + QLatin1Char(':') + action));
    }
    return specs;
}

/// One _arguments call, a spec per line.
QString ZshArguments(const QString& flags, const QStringList& specs)
{
    // The backslash that continues the line stands between specs and not after the last one, where
    // it would join the next script line to the call. The specs are added after arg() has run, so
    // a percent sign in a description is not taken for a placeholder.
    const QString indent = QStringLiteral("            ");
    return QStringLiteral("        _arguments%1 \\\n").arg(flags) + indent
        + specs.join(QStringLiteral(" \\\n") + indent) + QLatin1Char('\n');
}

/// The bash lines that complete a command's positional arguments.
QString BashArguments(const CliCommandDoc& command, const QStringList& valueOptions)
{
    // Which argument the word is: count the words before it that are
    // neither options nor the values options take.
    QString out = QStringLiteral("        local i n=0\n"
                                 "        for ((i = 2; i < COMP_CWORD; i++)); do\n"
                                 "            case ${COMP_WORDS[i]} in\n");
    // This pattern has to stand before "-*", since bash takes the first match. It skips one word
    // more, the option's value, which would otherwise count as an argument. Without options that
    // take a value the line is left out, because an empty pattern is a syntax error.
    if (!valueOptions.isEmpty())
        out += QStringLiteral("            %1) ((i++)) ;;\n").arg(valueOptions.join(QLatin1Char('|')));
    out += QStringLiteral("            -*) ;;\n"
                          "            *) ((n++)) ;;\n"
                          "            esac\n"
                          "        done\n");
    // The loop above leaves in n the number of arguments before the cursor, so n counts from 0, as
    // k does below. In "podcasts-cli rename Foo N" the word N is at 3; only Foo, at 2, is counted,
    // and n = 1 selects NEW.
    const int count = int(command.arguments.size());
    // Words past the last argument are held at its index, so a repeated argument keeps its
    // completion however many were given. With one argument, n = 3 becomes 0.
    if (LastArgumentRepeats(command))
        out += QStringLiteral("        ((n > %1)) && n=%1\n").arg(count - 1);
    out += QStringLiteral("        case $n in\n");
    for (int k = 0; k < count; ++k) {
        const QString& name = command.arguments[size_t(k)].name;
        // An argument of free text gets no line at all, so COMPREPLY stays as empty as
        // _podcasts_cli left it.
        const QStringList words = ArgumentWords(name).isEmpty()
            ? ValueWords(QString(), command.arguments[size_t(k)].description)
            : ArgumentWords(name);
        if (IsFileArgument(name))
            out += QStringLiteral("        %1) _podcasts_cli_files \"$cur\" ;;\n").arg(k);
        else if (IsTitleArgument(name))
            out += QStringLiteral("        %1) _podcasts_cli_titles \"$cur\" ;;\n").arg(k);
        else if (!words.isEmpty())
            out += QStringLiteral("        %1) mapfile -t COMPREPLY < <(compgen -W %2 -- \"$cur\") ;;\n")
                       .arg(QString::number(k), ShellQuoted(words.join(QLatin1Char(' '))));
    }
    out += QStringLiteral("        esac\n");
    return out;
}

} // namespace

// The program's own options, written by hand because Describe reads only the help texts of
// commands. The list is built on the first call and lives until the program ends, so the reference
// may be kept. The scripts treat --completion and --manpage in branches of their own; another
// option that takes a value needs such a branch in both.
const std::vector<CliOptionDoc>& CliReference::ProgramOptions()
{
    static const std::vector<CliOptionDoc> options {
        {{QStringLiteral("h"), QStringLiteral("help")}, QString(),
            QStringLiteral("Lists the commands with what each does, and ends.")},
        {{QStringLiteral("version")}, QString(), QStringLiteral("Prints the program's version, and ends.")},
        {{QStringLiteral("completion")}, QStringLiteral("shell"),
            QStringLiteral("Prints the completion script for the shell, bash or zsh.")},
        {{QStringLiteral("manpage")}, QStringLiteral("template"),
            QStringLiteral(
                "Prints the manual page podcasts-cli(1) made from the template; the build uses it.")},
    };
    return options;
}

// Runs each registered command with --help while its help text is captured, and reads the options
// and arguments back from that text, so commands need no second description. It stops at the first
// command that yields no text; those described before it stay in the vector.
bool CliReference::Describe(std::vector<CliCommandDoc>& commands, QString& error)
{
    // The parser's usage line names the running program by this argument, so FromHelpText needs
    // the same text to cut it off.
    const QString program = QCoreApplication::arguments().value(0);
    for (const CliCommand* command : CliCommand::All()) {
        QString help;
        // The capture holds the address of a local string and is ended right after the run, before
        // that string goes out of scope. Left on, it would also make later commands end at their
        // parsing.
        CliCaptureHelp(&help);
        command->run({QStringLiteral("podcasts-cli ") + command->name, QStringLiteral("--help")});
        CliCaptureHelp(nullptr);
        // CliParse is what fills the string, so an empty one shows that the command returned
        // without reaching it.
        if (help.isEmpty()) {
            error = QStringLiteral("podcasts-cli: the command %1 does not describe itself: it must read its "
                                   "arguments with CliParse before it does anything else")
                        .arg(command->name);
            return false;
        }
        commands.push_back(FromHelpText(command->name, command->summary, help, program));
    }
    return true;
}

// Takes the help text apart from top to bottom with one running index: the usage line, the
// description, then the blocks. The layout is that of QCommandLineParser, headings included, so a
// help text laid out in another way would lose its options and arguments.
CliCommandDoc CliReference::FromHelpText(
    const QString& name, const QString& summary, const QString& helpText, const QString& program)
{
    CliCommandDoc command;
    command.name = name;
    command.summary = summary;
    const QStringList lines = helpText.split(QLatin1Char('\n'));
    qsizetype at = 0;

    // "Usage: PROGRAM [options] ARGUMENTS", then the description up to a blank line.
    QString usage = lines.value(at++);
    const QString usagePrefix = QStringLiteral("Usage: ") + program;
    // Leaves only the arguments: "Usage: podcasts-cli [options] TITLE NEW" becomes "TITLE NEW".
    // The 9 is the length of "[options]".
    if (usage.startsWith(usagePrefix))
        usage = usage.mid(usagePrefix.size()).trimmed();
    if (usage.startsWith(QLatin1String("[options]")))
        usage = usage.mid(9).trimmed();
    command.synopsis = usage;
    QStringList description;
    // Wrapped lines are joined again with single spaces into one paragraph. A blank line straight
    // after the usage leaves the description empty, and RoffCommand then uses the summary.
    while (at < lines.size() && !lines[at].trimmed().isEmpty())
        description.append(lines[at++].trimmed());
    command.description = description.join(QLatin1Char(' '));

    // The blocks of options and of arguments share one description column.
    QStringList optionLines;
    QStringList argumentLines;
    // Points at the list that takes the current lines; null between blocks, where lines belong to
    // neither and are passed over.
    QStringList* block = nullptr;
    for (; at < lines.size(); ++at) {
        const QString& line = lines[at];
        if (line == QLatin1String("Options:"))
            block = &optionLines;
        else if (line == QLatin1String("Arguments:"))
            block = &argumentLines;
        else if (line.trimmed().isEmpty())
            block = nullptr;
        else if (block)
            block->append(line);
    }
    // Worked out over both blocks together, so that arguments without a description of their own
    // are still cut at the right place when an option shows the column.
    const qsizetype column = DescriptionColumn(optionLines + argumentLines);
    for (const auto& [names, text] : Rows(optionLines, column)) {
        CliOptionDoc option = OptionOf(names);
        option.description = text;
        command.options.push_back(option);
    }
    for (const auto& [names, text] : Rows(argumentLines, column))
        command.arguments.push_back({names, text});
    return command;
}

// Fills the template line by line: a marker line is replaced by its generated sections, any other
// line is copied. Both sections already end with a line break, so none is added after them.
QString CliReference::ManPage(const QString& pageTemplate, const std::vector<CliCommandDoc>& commands)
{
    QString sections;
    for (const CliCommandDoc& command : commands)
        sections += RoffCommand(command);
    QString options;
    for (const CliOptionDoc& option : ProgramOptions())
        options += QStringLiteral(".TP\n") + RoffOptionTerm(option) + QLatin1Char('\n')
            + RoffText(option.description) + QLatin1Char('\n');

    QString page;
    for (const QString& line : pageTemplate.split(QLatin1Char('\n'))) {
        if (line == kCommandsMarker)
            page += sections;
        else if (line == kOptionsMarker)
            page += options;
        else
            page += line + QLatin1Char('\n');
    }
    // Splitting a template that ends with a line break yields an empty last piece, which the loop
    // turns into one break too many: "a\n" comes out as "a\n\n", and one is taken off.
    if (page.endsWith(QStringLiteral("\n\n")))
        page.chop(1);
    return page;
}

// Writes a fixed head with the helper functions, one case branch per command and the closing
// registration. Within a branch the order decides: the value of the option before the cursor, then
// switches, then positional arguments.
QString CliReference::BashCompletion(const std::vector<CliCommandDoc>& commands)
{
    QStringList names;
    for (const CliCommandDoc& command : commands)
        names.append(command.name);

    QString out
        = QStringLiteral("# bash completion for podcasts-cli, written by podcasts-cli --completion bash\n"
                         "\n"
                         "_podcasts_cli_files()\n"
                         "{\n"
                         "    compopt -o filenames 2>/dev/null\n"
                         "    mapfile -t COMPREPLY < <(compgen -f -- \"$1\")\n"
                         "}\n"
                         "\n"
                         "# The subscribed titles, from the program itself, each quoted for the line.\n"
                         "_podcasts_cli_titles()\n"
                         "{\n"
                         "    local title cur=${1//\\\\/}\n"
                         "    cur=${cur#[\\\"\\']}\n"
                         "    COMPREPLY=()\n"
                         "    while IFS= read -r title; do\n"
                         "        [[ $title == \"$cur\"* ]] && COMPREPLY+=(\"$(printf '%q' \"$title\")\")\n"
                         "    done < <(\"${COMP_WORDS[0]}\" list --titles 2>/dev/null)\n"
                         "}\n"
                         "\n"
                         "_podcasts_cli()\n"
                         "{\n"
                         "    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}\n"
                         "    COMPREPLY=()\n"
                         "    if [[ $COMP_CWORD -eq 1 ]]; then\n");
    // The first word may be a command or one of the program's own options, so both go into one
    // list.
    out += QStringLiteral("        mapfile -t COMPREPLY < <(compgen -W %1 -- \"$cur\")\n")
               .arg(ShellQuoted((names + Switches(ProgramOptions())).join(QLatin1Char(' '))));
    out += QStringLiteral(
        "        return\n"
        "    fi\n"
        "    case ${COMP_WORDS[1]} in\n"
        "    --completion)\n"
        "        [[ $COMP_CWORD -eq 2 ]] && mapfile -t COMPREPLY < <(compgen -W 'bash zsh' -- "
        "\"$cur\")\n"
        "        ;;\n"
        "    --manpage)\n"
        "        [[ $COMP_CWORD -eq 2 ]] && _podcasts_cli_files \"$cur\"\n"
        "        ;;\n");
    for (const CliCommandDoc& command : commands) {
        out += QStringLiteral("    %1)\n").arg(command.name);
        QStringList fileValues;
        QStringList otherValues;
        QString wordValues;
        // Sorts the options that take a value by how it is completed; plain switches are skipped,
        // as the word after them is not theirs.
        for (const CliOptionDoc& option : command.options) {
            if (option.valueName.isEmpty())
                continue;
            QStringList dashed;
            for (const QString& name : option.names)
                dashed.append(Dashed(name));
            (IsFileValue(option.valueName) ? fileValues : otherValues).append(dashed);
            // An option with known words also stays in otherValues, because BashArguments must
            // skip its value as well.
            const QStringList words = ValueWords(option.valueName, option.description);
            if (!IsFileValue(option.valueName) && !words.isEmpty())
                wordValues
                    += QStringLiteral(
                        "        %1) mapfile -t COMPREPLY < <(compgen -W %2 -- \"$cur\"); return ;;\n")
                           .arg(dashed.join(QLatin1Char('|')), ShellQuoted(words.join(QLatin1Char(' '))));
        }
        if (!fileValues.isEmpty() || !otherValues.isEmpty()) {
            // The lines with words must come before the one for otherValues: that one names the
            // same options and returns with nothing, and bash takes the first match.
            out += QStringLiteral("        case $prev in\n") + wordValues;
            if (!fileValues.isEmpty())
                out += QStringLiteral("        %1) _podcasts_cli_files \"$cur\"; return ;;\n")
                           .arg(fileValues.join(QLatin1Char('|')));
            if (!otherValues.isEmpty())
                out += QStringLiteral("        %1) return ;;\n").arg(otherValues.join(QLatin1Char('|')));
            out += QStringLiteral("        esac\n");
        }
        // Comes after the test of $prev, so that a value beginning with a dash is not completed as
        // a switch.
        out += QStringLiteral("        if [[ $cur == -* ]]; then\n"
                              "            mapfile -t COMPREPLY < <(compgen -W %1 -- \"$cur\")\n"
                              "            return\n"
                              "        fi\n")
                   .arg(ShellQuoted(Switches(command.options).join(QLatin1Char(' '))));
        // Needs all options that take a value, of files or not, to count the arguments correctly.
        if (!command.arguments.empty())
            out += BashArguments(command, fileValues + otherValues);
        out += QStringLiteral("        ;;\n");
    }
    out += QStringLiteral("    esac\n"
                          "}\n"
                          "\n"
                          "complete -F _podcasts_cli podcasts-cli\n");
    return out;
}

// Writes the zsh counterpart: the first word is completed from the commands and program options,
// later words by an _arguments call for the command.
QString CliReference::ZshCompletion(const std::vector<CliCommandDoc>& commands)
{
    // The program's name is saved before the words are shifted further down. The titles helper can
    // read this local variable because zsh shows a function's locals to the functions it calls.
    QString out
        = QStringLiteral("#compdef podcasts-cli\n"
                         "# zsh completion for podcasts-cli, written by podcasts-cli --completion zsh\n"
                         "\n"
                         "# The subscribed titles, from the program itself; compadd quotes them.\n"
                         "_podcasts_cli_titles()\n"
                         "{\n"
                         "    local -a titles\n"
                         "    titles=(${(f)\"$($_podcasts_cli_program list --titles 2>/dev/null)\"})\n"
                         "    compadd -a titles\n"
                         "}\n"
                         "\n"
                         "_podcasts-cli()\n"
                         "{\n"
                         "    local _podcasts_cli_program=$words[1]\n"
                         "    local -a commands\n"
                         "    commands=(\n");
    for (const CliCommandDoc& command : commands) {
        QString summary = command.summary;
        // _describe parts name and summary at a colon, so those inside the summary are escaped.
        summary.replace(QLatin1Char(':'), QStringLiteral("\\:"));
        out += QStringLiteral("        %1\n").arg(ShellQuoted(command.name + QLatin1Char(':') + summary));
    }
    out += QStringLiteral("    )\n"
                          "    if (( CURRENT == 2 )); then\n");
    // The added spec completes position 1 from the commands array, beside the program's options.
    out += ZshArguments(QString(),
        ZshOptionSpecs(ProgramOptions())
            << ShellQuoted(QStringLiteral("1:command:{_describe -t commands command commands}")));
    // Both lines belong together: shift drops the program from words, and CURRENT must go down by
    // one to stay on the same word. In "podcasts-cli rename Foo" it goes from 3 to 2, rename
    // becomes the first word and Foo its argument 1.
    out += QStringLiteral("        return\n"
                          "    fi\n"
                          "    # From here the command's arguments are completed as if it were the program.\n"
                          "    shift words\n"
                          "    (( CURRENT-- ))\n"
                          "    case $words[1] in\n"
                          "    --completion)\n"
                          "        _arguments '1:shell:(bash zsh)'\n"
                          "        ;;\n"
                          "    --manpage)\n"
                          "        _arguments '1:template:_files'\n"
                          "        ;;\n");
    for (const CliCommandDoc& command : commands) {
        out += QStringLiteral("    %1)\n").arg(command.name);
        // The -s flag lets one-letter options be typed together behind a single dash.
        out += ZshArguments(
            QStringLiteral(" -s"), ZshOptionSpecs(command.options) + ZshArgumentSpecs(command));
        out += QStringLiteral("        ;;\n");
    }
    // The #compdef line makes zsh load the script as the completion function itself, so its last
    // line has to call the function it has just defined, or the first completion would offer
    // nothing.
    out += QStringLiteral("    esac\n"
                          "}\n"
                          "\n"
                          "_podcasts-cli \"$@\"\n");
    return out;
}
