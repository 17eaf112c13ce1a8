// SPDX-License-Identifier: MIT
// A podcasts-cli command registers itself with a static CliCommand object in
// its own source file; main() dispatches on the first argument.
#pragma once

#include <QCommandLineParser>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class Session;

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

/// Parses a command's arguments. False when the command is to end at once
/// with `exitCode`: after --help (printed under the command's own name, 0) or
/// on an unknown option (2, with the reason on standard error).
bool CliParse(QCommandLineParser& parser, const QStringList& args, int& exitCode);
/// CliParse for a listing whose only option is --json: adds --help and
/// --json, and takes an argument as a usage error (2). `asJson` tells --json.
bool CliParseListing(QCommandLineParser& parser, const QStringList& args, bool& asJson, int& exitCode);

/// While `into` is set, CliParse writes the parser's help text there and ends
/// the command at once (exit code 0): how the reference pages learn a
/// command's options. Null ends this.
void CliCaptureHelp(QString* into);

/// While on, Ctrl-C, SIGTERM and a closed terminal (SIGHUP) only note the
/// signal: a long command looks at CliInterrupted() now and then, ends its
/// work cleanly, and main() then exits with 128 plus the signal's number, as
/// a shell reports a program that the signal ended (130 after Ctrl-C).
void CliCatchInterrupts(bool on);
bool CliInterrupted();

/// Why a host file cannot be read ("FILE: no such file", "is a folder",
/// "cannot be read"), or empty when it can; FILE is escaped as CliEscape does.
QString CliFileProblem(const QString& file);

/// Where a device path lies on this computer, the home folder shown as "~":
/// what a shell user can type, where the window's texts name device paths.
QString CliHostPath(const QString& devicePath);

/// Whether a host path names the file standard output is (/dev/stdout,
/// /proc/self/fd/1, or the file the shell redirected it to).
bool CliIsStandardOutput(const QString& hostPath);

/// Opens the device the window uses, for the commands that work on it;
/// false with the reason on standard error.
bool CliOpenDevice(Session& session);

/// A value from outside (a title, a URL, a file name) as one printable run:
/// every control character, a line break included, becomes an escape such as
/// "\n" or "\x9b", so that no feed can forge lines or drive the terminal.
QString CliEscape(const QString& value);
/// A message for the terminal: the program's "\r\n" line breaks become "\n",
/// any other control character is escaped as CliEscape does. Line breaks are
/// kept, so every value from outside that the message holds must have been
/// escaped before it went in (FormatText does so in this program).
QString CliPrintable(const QString& text);

/// Writes one line to standard error (CliPrintable, UTF-8, newline added).
void CliError(const QString& text);
/// Writes bytes to standard output as they are (JSON, help texts).
void CliOut(const QByteArray& bytes);
/// Writes a message to standard output through CliPrintable.
void CliOutText(const QString& text);
