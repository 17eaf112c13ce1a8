// SPDX-License-Identifier: MIT
// The reference of podcasts-cli made from its own command table: each
// command describes itself through its --help, and the manual page and the
// shell completions are written from those descriptions, so they list every
// command and option the program has.
#pragma once

#include <QString>
#include <QStringList>

#include <vector>

struct CliOptionDoc {
    QStringList names; ///< without dashes: "q", "quiet"
    QString valueName; ///< empty for a switch
    QString description;
};

struct CliArgumentDoc {
    QString name;
    QString description;
};

struct CliCommandDoc {
    QString name;
    QString summary;
    QString synopsis; ///< the arguments after "[options]": "URL FILE", "[TITLE...]"
    QString description;
    std::vector<CliOptionDoc> options;
    std::vector<CliArgumentDoc> arguments;
};

class CliReference {
public:
    /// Every registered command. False, with the reason in `error`, when a
    /// command does not describe itself (it must parse with CliParse first).
    static bool Describe(std::vector<CliCommandDoc>& commands, QString& error);

    /// One command's description from the help text its parser wrote, with
    /// `program` as the parser named the program in its usage line.
    static CliCommandDoc FromHelpText(
        const QString& name, const QString& summary, const QString& helpText, const QString& program);

    /// The options podcasts-cli takes in place of a command.
    static const std::vector<CliOptionDoc>& ProgramOptions();

    /// The template with its two marker lines replaced: ".\" == commands =="
    /// by one section per command, ".\" == options ==" by the program's own
    /// options, in roff.
    static QString ManPage(const QString& pageTemplate, const std::vector<CliCommandDoc>& commands);
    static QString BashCompletion(const std::vector<CliCommandDoc>& commands);
    static QString ZshCompletion(const std::vector<CliCommandDoc>& commands);
};
