// SPDX-License-Identifier: MIT
// export FILE: the channel list's Export, writing every subscription (folders
// and all) as an OPML file.
#include "cli/CliCommand.h"
#include "cli/CliSession.h"
#include "subscriptions/OpmlExport.h"

#include <QCommandLineParser>

namespace {

int Export(const QStringList& args)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Writes the subscriptions as an OPML file."));
    parser.addHelpOption();
    parser.addPositionalArgument(
        QStringLiteral("FILE"), QStringLiteral("The file to write (a host path); its folder must exist."));
    int exitCode = 0;
    if (!CliParse(parser, args, exitCode))
        return exitCode;
    const QStringList positional = parser.positionalArguments();
    if (positional.size() != 1) {
        CliError(QStringLiteral("podcasts-cli export: give exactly one FILE"));
        return 2;
    }
    CliSession session;
    if (!session.Open(CliSession::Access::Read))
        return 1;
    const OpmlExportResult result = OpmlExport::ToHostFile(positional[0]);
    if (!result.written) {
        CliError(result.text);
        return 1;
    }
    CliOutText(result.text + QLatin1Char('\n'));
    return 0;
}

const CliCommand exportCommand("export", "Export the subscriptions to an OPML file", Export);

} // namespace
