// SPDX-License-Identifier: MIT
// podcasts-cli read-opml FILE: the OPML reader's tree as JSON.
#include "cli/CliCommand.h"
#include "cli/CliStandardInput.h"
#include "cli/CliText.h"

#include "subscriptions/ChannelTreeJson.h"
#include "subscriptions/OpmlReader.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <QJsonDocument>

namespace {

// Turns one OPML document, from a host path or standard input, into indented JSON on standard
// output. Run checks the operand count, gets a file for the operand, has the reader build the
// tree, then prints it or reports the failure. It returns 2 for a wrong operand count and 1 when
// input or reading fails. FailureText puts a problem with the file itself before the reader's
// reason, and gives malformed XML and non-OPML input the same message.
QString FailureText(const QString& file, OpmlReadFailure failure, const QString& name)
{
    const QString problem = CliFileProblem(file);
    if (!problem.isEmpty())
        return problem;
    if (failure == OpmlReadFailure::NotOpml || failure == OpmlReadFailure::NotXml)
        return CliText(platform::StringId::CliNotAnOpmlDocument, {CliEscape(name)});
    return QStringLiteral("%1: %2").arg(CliEscape(name), OpmlReader::FailureText(failure));
}

int Run(const QStringList& args)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Reads an OPML file as the subscription reader does and prints the tree as JSON."));
    parser.addHelpOption();
    parser.addPositionalArgument(
        QStringLiteral("FILE"), QStringLiteral("The OPML file (a host path); - for standard input."));
    int exitCode = 0;
    if (!CliParse(parser, args, exitCode))
        return exitCode;
    const QStringList files = parser.positionalArguments();
    if (files.size() != 1) {
        CliError(QStringLiteral("read-opml: ") + CliText(platform::StringId::CliExpectsOneFile));
        return 2;
    }
    CliStandardInput input;
    const QString file = input.FileFor(files[0]);
    // An empty path alone does not stop the command; it takes a problem text as well.
    if (file.isEmpty() && !input.Problem().isEmpty()) {
        CliError(QStringLiteral("read-opml: ") + input.Problem());
        return 1;
    }
    const OpmlReadResult read = OpmlReader::ReadHost(file);
    // A reference into read, which keeps owning the tree until Run returns.
    const std::unique_ptr<ChannelTree>& tree = read.tree;
    if (!tree) {
        CliError(QStringLiteral("read-opml: ")
            + FailureText(file, read.failure, CliStandardInput::Shown(files[0])));
        return 1;
    }
    CliOut(QJsonDocument(ChannelTreeToJson(*tree)).toJson(QJsonDocument::Indented));
    return 0;
}

const CliCommand command("read-opml", "Read an OPML file and print its tree as JSON", Run);

} // namespace
