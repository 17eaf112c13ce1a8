// SPDX-License-Identifier: MIT
// The manual page and the shell completions that podcasts-cli writes from its
// command table, read back the way man and the shells read them.
#include "helpers/CliProcess.h"
#include "helpers/ScopedEnv.h"
#include "helpers/TempDevice.h"

#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace {

// Runs the built program and judges the reference texts it generates. The manual page is held
// against each command's own --help, so a new command or option is covered without a change here.
// The bash script goes through a file into a real bash, which gets the completion variables, calls
// the function and prints its reply, while the zsh script only has its syntax checked. The tests
// share no state: each makes a temporary device of its own.
const QString kCli = QStringLiteral(PODCASTS_CLI);

// Takes the names from the rows between "Commands:" and the next empty line of --help. The exit
// code is not looked at, and output without that heading gives an empty list, so a caller has to
// check the size.
QStringList CommandNames()
{
    const CliRun help = RunProgram(kCli, {QStringLiteral("--help")});
    QStringList names;
    // Two spaces and then a letter: a line that is indented deeper does not match, and neither
    // does an option row, whose third character is a dash.
    static const QRegularExpression row(QStringLiteral("^  ([a-z][a-z-]*) "));
    bool inCommands = false;
    for (const QString& line : QString::fromUtf8(help.out).split(QLatin1Char('\n'))) {
        if (line == QLatin1String("Commands:"))
            inCommands = true;
        else if (line.isEmpty())
            inCommands = false;
        else if (const auto m = row.match(line); inCommands && m.hasMatch())
            names << m.captured(1);
    }
    return names;
}

// Returns the path even when the open fails, since ASSERT_TRUE cannot be used in a function that
// returns a value; the test is marked as failed all the same. The file is closed, and so flushed,
// on return, before another program reads it.
QString WriteFile(const TempDevice& device, const QString& name, const QByteArray& bytes)
{
    const QString path = device.Root() + QLatin1Char('/') + name;
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
}

} // namespace

TEST(CliReference, TheManualPageHoldsEveryCommandWithEachOfItsOptions)
{
    TempDevice device;
    // The smallest page with both marker lines. The headings around them show where the generated
    // text lands and that the template's own lines survive.
    const QString pageTemplate = WriteFile(device, QStringLiteral("page.1.in"),
        ".TH T 1\n.SH COMMANDS\n.\\\" == commands ==\n.SH OPTIONS\n.\\\" == options ==\n.SH END\n");
    const CliRun run = RunProgram(kCli, {QStringLiteral("--manpage"), pageTemplate});
    ASSERT_EQ(run.exitCode, 0) << run.err.constData();
    const QString page = QString::fromUtf8(run.out);

    const QStringList commands = CommandNames();
    // Guards the loop below, which would check nothing and pass on an empty list.
    ASSERT_GE(commands.size(), 8);
    // The short name is optional, so "  -q, --quiet" and "  --cacert" both match; the group holds
    // the long name without its leading dashes.
    static const QRegularExpression longOption(QStringLiteral("^  (?:-\\w, )?--([a-z-]+)"));
    for (const QString& command : commands) {
        // A literal hyphen is written \- in roff, so "sync-mark" is looked up as ".SS sync\-mark".
        QString section
            = QStringLiteral(".SS ") + QString(command).replace(QLatin1Char('-'), QStringLiteral("\\-"));
        ASSERT_TRUE(page.contains(section + QLatin1Char('\n'))) << command.toStdString();
        section = page.mid(page.indexOf(section) + 1);
        // Cuts at the next .SS or .SH; for the last command that is the template's ".SH OPTIONS".
        // Without the cut, an option of a later command would satisfy the check for this one.
        section.truncate(section.indexOf(QStringLiteral("\n.S")));
        // Each option its --help names, except the help options every command has.
        const CliRun help = RunProgram(kCli, {command, QStringLiteral("--help")});
        for (const QString& line : QString::fromUtf8(help.out).split(QLatin1Char('\n'))) {
            const QRegularExpressionMatch m = longOption.match(line);
            if (!m.hasMatch() || m.captured(1).startsWith(QLatin1String("help")))
                continue;
            const QString name = QStringLiteral("\\fB\\-\\-")
                + QString(m.captured(1)).replace(QLatin1Char('-'), QStringLiteral("\\-"));
            EXPECT_TRUE(section.contains(name))
                << command.toStdString() << " --" << m.captured(1).toStdString();
        }
        // Help options are described once, under OPTIONS, and not again for each command.
        EXPECT_FALSE(section.contains(QStringLiteral("\\-\\-help"))) << command.toStdString();
    }

    // A description the parser wrapped comes back on one line; value names,
    // short names, repeated and alternative arguments keep their form.
    EXPECT_TRUE(page.contains(QStringLiteral(".TP\n\\fB\\-\\-cacert\\fR \\fIfile\\fR\nAlso trust the "
                                             "certificate authorities in this PEM file.\n")));
    EXPECT_TRUE(page.contains(QStringLiteral(".TP\n\\fB\\-q\\fR, \\fB\\-\\-quiet\\fR\nNo progress bar.\n")));
    // Only the argument's name is in italics; the brackets and the dots of a repeated argument
    // stay plain.
    EXPECT_TRUE(page.contains(
        QStringLiteral("\\fBpodcasts\\-cli update\\fR [\\fIoptions\\fR] [\\fITITLE\\fR...]\n")));
    // The alternatives are words to type as they stand, so they are bold like the command, with a
    // plain bar between them.
    EXPECT_TRUE(page.contains(
        QStringLiteral("\\fBpodcasts\\-cli sync\\-mark\\fR \\fITITLE\\fR \\fBon\\fR|\\fBoff\\fR\n")));
    EXPECT_TRUE(page.contains(QStringLiteral(".SH OPTIONS\n.TP\n\\fB\\-h\\fR, \\fB\\-\\-help\\fR\n")));
    EXPECT_TRUE(page.contains(QStringLiteral(".TP\n\\fB\\-\\-completion\\fR \\fIshell\\fR\n")));
    // The marker line is replaced, not kept: the first command's heading follows the template's
    // heading directly.
    EXPECT_TRUE(page.startsWith(QStringLiteral(".TH T 1\n.SH COMMANDS\n.SS ")));
    EXPECT_TRUE(page.endsWith(QStringLiteral(".SH END\n")));
}

// One row of the bash table. A space at the end of the line matters: it makes an empty last word,
// as when Tab is pressed after a space.
struct CompletionCase {
    const char* line; ///< the words typed so far; FILES stands for the test's folder
    const char* offered; ///< what bash offers, one space between
};

class CliBashCompletion : public ::testing::TestWithParam<CompletionCase> { };

// Plays bash's part in a completion: sets the variables a completion function reads, calls the
// function by hand and compares its reply.
TEST_P(CliBashCompletion, OffersWhatFitsTheWord)
{
    TempDevice device;
    const CliRun script = RunProgram(kCli, {QStringLiteral("--completion"), QStringLiteral("bash")});
    ASSERT_EQ(script.exitCode, 0) << script.err.constData();
    const QString completion = WriteFile(device, QStringLiteral("podcasts-cli.bash"), script.out);
    // The file that the cases ending in FILES/fe have to find.
    WriteFile(device, QStringLiteral("feed.xml"), "<rss/>");

    // The words as bash splits the line, the last one being completed.
    const QString line = QString::fromUtf8(GetParam().line).replace(QStringLiteral("FILES"), device.Root());
    // Empty parts are kept, so "podcasts-cli --completion " gives three words, the last one empty,
    // and COMP_CWORD becomes 2.
    QStringList words = line.split(QLatin1Char(' '));
    QString quoted;
    for (const QString& word : words)
        quoted += QStringLiteral(" '") + word + QLatin1Char('\'');
    // COMP_CWORD is the index of the word being completed, with the program's name at 0.
    // "${COMPREPLY[*]}" joins the offers by single spaces, the form the table uses.
    const QString driver = QStringLiteral("source '%1'\nCOMP_WORDS=(%2)\nCOMP_CWORD=%3\n_podcasts_cli\n"
                                          "echo \"${COMPREPLY[*]}\"\n")
                               .arg(completion, quoted)
                               .arg(words.size() - 1);
    const CliRun run = RunProgram(QStringLiteral("bash"), {QStringLiteral("-c"), driver});
    ASSERT_EQ(run.exitCode, 0) << run.err.constData();
    const QString offered
        = QString::fromUtf8(GetParam().offered).replace(QStringLiteral("FILES"), device.Root());
    // Trimming drops echo's line break, so a reply without offers compares equal to an empty text.
    EXPECT_EQ(QString::fromUtf8(run.out).trimmed(), offered) << line.toStdString();
}

// An empty second text means that nothing may be offered. The sync-mark rows walk through its
// arguments: "o" alone is still the TITLE, after "Show" it is the choice of on or off, and after
// "Show on" no argument is left. In the fetch rows 5 belongs to --timeout, so FILES/fe is the URL
// in one row and the FILE in the next.
INSTANTIATE_TEST_SUITE_P(Cases, CliBashCompletion,
    ::testing::Values(CompletionCase {"podcasts-cli su", "subscribe"},
        CompletionCase {"podcasts-cli --comp", "--completion"},
        CompletionCase {"podcasts-cli --completion ", "bash zsh"},
        CompletionCase {"podcasts-cli fetch --ca", "--cacert"},
        CompletionCase {"podcasts-cli update --", "--help --help-all --all --quiet"},
        // A value of an option is the user's to type, unless it is a file.
        CompletionCase {"podcasts-cli fetch --timeout ", ""},
        CompletionCase {"podcasts-cli fetch --cacert FILES/fe", "FILES/feed.xml"},
        CompletionCase {"podcasts-cli parse-feed FILES/fe", "FILES/feed.xml"},
        // The arguments count past options and their values: URL, then FILE.
        CompletionCase {"podcasts-cli fetch --timeout 5 FILES/fe", ""},
        CompletionCase {"podcasts-cli fetch -q --timeout 5 http://host/x FILES/fe", "FILES/feed.xml"},
        CompletionCase {"podcasts-cli sync-mark o", ""},
        CompletionCase {"podcasts-cli sync-mark Show o", "on off"},
        CompletionCase {"podcasts-cli sync-mark Show on o", ""}, CompletionCase {"podcasts-cli list x", ""},
        // Values that are one of a few words, from the command table.
        CompletionCase {"podcasts-cli library --sort ", "title date"},
        CompletionCase {"podcasts-cli options --storage i", "internal"},
        CompletionCase {"podcasts-cli search --directory g", "gpodder"},
        CompletionCase {"podcasts-cli config Playl", "PlaylistFormat"},
        CompletionCase {"podcasts-cli config PlaylistFormat P", ""}));

TEST(CliReference, BashCompletesTheSubscribedTitlesQuotedForTheLine)
{
    TempDevice device;
    // Set before the import and kept while bash runs, so that both work on the device that holds
    // the imported channels.
    const ScopedEnv root {"PODCASTS_DEVICE_ROOT", device.Root().toUtf8()};
    // Two titles share the first letter, one has a space and one an apostrophe, the characters a
    // shell would split or misread.
    WriteFile(device, QStringLiteral("podcasts.opml"),
        "<?xml version=\"1.0\"?><opml version=\"1.0\"><head/><body>"
        "<outline text=\"My Show\" title=\"My Show\" type=\"rss\" xmlUrl=\"http://127.0.0.1:1/a\"/>"
        "<outline text=\"Mine's\" title=\"Mine's\" type=\"rss\" xmlUrl=\"http://127.0.0.1:1/b\"/>"
        "<outline text=\"Other\" title=\"Other\" type=\"rss\" xmlUrl=\"http://127.0.0.1:1/c\"/>"
        "</body></opml>");
    ASSERT_EQ(RunProgram(kCli, {QStringLiteral("import"), device.Root() + QStringLiteral("/podcasts.opml")})
                  .exitCode,
        0);
    const CliRun script = RunProgram(kCli, {QStringLiteral("--completion"), QStringLiteral("bash")});
    const QString completion = WriteFile(device, QStringLiteral("podcasts-cli.bash"), script.out);
    struct Case {
        const char* words; ///< after the program
        const char* offered;
    };
    // "play M" offers both matching titles, escaped. After an opening quote, 'My fits "My Show"
    // alone. An option before the title is passed over, and play takes one title, so a word after
    // "Other" gets no offer.
    for (const Case& c : {Case {"play M", "Mine\\'s My\\ Show"}, Case {"rename 'My", "My\\ Show"},
             Case {"update --all O", "Other"}, Case {"play Other M", ""}}) {
        // Each word as bash holds it, the line's own quotes included.
        QString words = QStringLiteral("'") + kCli + QLatin1Char('\'');
        // An apostrophe cannot stand inside single quotes, so it is written as '\'': the word 'My
        // goes in as ''\''My' and bash holds it as 'My again.
        for (QString word : QString::fromUtf8(c.words).split(QLatin1Char(' ')))
            words += QStringLiteral(" '") + word.replace(QLatin1Char('\''), QStringLiteral("'\\''"))
                + QLatin1Char('\'');
        // The words are one text here, so bash counts them itself to find the last index.
        const QString driver
            = QStringLiteral("source '%1'\nCOMP_WORDS=(%2)\nCOMP_CWORD=$((${#COMP_WORDS[@]} - 1))\n"
                             "_podcasts_cli\necho \"${COMPREPLY[*]}\"\n")
                  .arg(completion, words);
        const CliRun run = RunProgram(QStringLiteral("bash"), {QStringLiteral("-c"), driver});
        ASSERT_EQ(run.exitCode, 0) << run.err.constData();
        EXPECT_EQ(QString::fromUtf8(run.out).trimmed(), QString::fromUtf8(c.offered)) << c.words;
    }
}

TEST(CliReference, TheZshCompletionIsAScriptZshReads)
{
    const QString zsh = QStandardPaths::findExecutable(QStringLiteral("zsh"));
    // A machine without zsh fails the test instead of skipping it.
    ASSERT_FALSE(zsh.isEmpty()) << "zsh is installed by scripts/install-deps.sh";
    TempDevice device;
    const CliRun script = RunProgram(kCli, {QStringLiteral("--completion"), QStringLiteral("zsh")});
    ASSERT_EQ(script.exitCode, 0) << script.err.constData();
    // The completion system of zsh reads this tag from the first line to learn which command the
    // file completes.
    EXPECT_TRUE(script.out.startsWith("#compdef podcasts-cli\n"));
    // With -n zsh parses the file without running it, so this finds syntax errors but not wrong
    // offers.
    const CliRun check = RunProgram(
        zsh, {QStringLiteral("-n"), WriteFile(device, QStringLiteral("_podcasts-cli"), script.out)});
    EXPECT_EQ(check.exitCode, 0) << check.err.constData();
    // A shell without a completion script is refused with 2, the code of a usage error.
    EXPECT_EQ(RunProgram(kCli, {QStringLiteral("--completion"), QStringLiteral("fish")}).exitCode, 2);
}
