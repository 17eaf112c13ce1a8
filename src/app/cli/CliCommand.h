// SPDX-License-Identifier: MIT
// A podcasts-cli command registers itself with a static CliCommand object in
// its own source file; main() dispatches on the first argument.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

struct CliCommand {
    /// args[0] is "podcasts-cli <name>", then the command's own arguments,
    /// ready for QCommandLineParser::process. Returns the exit code.
    using Run = std::function<int(const QStringList& args)>;

    CliCommand(const char* name, const char* summary, Run run);

    QString name;
    QString summary;
    Run run;

    static const std::vector<const CliCommand*>& All();
};

/// Writes one line to standard error (UTF-8, newline added).
void CliError(const QString& text);
/// Writes text to standard output as UTF-8.
void CliOut(const QByteArray& bytes);
