// SPDX-License-Identifier: MIT
// export FILE: the channel list's Export, writing every subscription (folders
// and all) as an OPML file.
#include "cli/CliCommand.h"
#include "cli/CliSession.h"
#include "cli/CliText.h"
#include "platform/AtomicFile.h"
#include "platform/ErrorCodes.h"
#include "subscriptions/OpmlExport.h"
#include "subscriptions/OpmlWriter.h"

#include <QCommandLineParser>

#include <cerrno>
#include <unistd.h>

namespace {

// "-": the document goes to standard output and nothing else does, so that
// it can be piped on.
int ExportToStandardOutput(const SubscriptionStore& store)
{
    const ChannelTree* tree = store.Tree();
    const QByteArray bytes = tree ? OpmlWriter::Serialize(*tree) : QByteArray();
    if (bytes.isEmpty()) {
        CliError(QStringLiteral("podcasts-cli export: ")
            + CliText(platform::StringId::CliSubscriptionsNotWrittenOut));
        return 1;
    }
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t w = ::write(STDOUT_FILENO, bytes.constData() + done, size_t(bytes.size() - done));
        if (w < 0 && errno == EINTR)
            continue;
        if (w < 0) {
            CliError(QStringLiteral("podcasts-cli export: ") + CliText(platform::StringId::CliStandardOutput)
                + QStringLiteral(": ") + platform::ErrorText(platform::ErrorFromErrno(errno)));
            return 1;
        }
        done += w;
    }
    return 0;
}

int Export(const QStringList& args)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Writes the subscriptions as an OPML file."));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("FILE"),
        QStringLiteral("The file to write (a host path; - for standard output); its folder must exist. "
                       "A link is followed and stays, an existing file keeps its permissions, a pipe "
                       "or a character device is written into; a folder is refused."));
    int exitCode = 0;
    if (!CliParse(parser, args, exitCode))
        return exitCode;
    const QStringList positional = parser.positionalArguments();
    if (positional.size() != 1) {
        CliError(QStringLiteral("podcasts-cli export: ") + CliText(platform::StringId::CliGiveOneFile));
        return 2;
    }
    CliSession session;
    if (!session.Open(CliSession::Access::Read))
        return 1;
    if (positional[0] == QLatin1String("-"))
        return ExportToStandardOutput(session.Subscriptions());
    // The temporary beside a file in the user's folder is no device file that
    // a later start would sweep: a Ctrl-C or a closed terminal takes it along.
    platform::AtomicFile::RemoveTemporaryOnSignals();
    const OpmlExportResult result = OpmlExport::ToHostFile(
        session.Subscriptions(), positional[0], platform::AtomicFile::Special::Stream);
    if (!result.written) {
        CliError(result.text);
        if (!result.refusal.isEmpty())
            CliError(result.refusal);
        return 1;
    }
    // A target that is standard output itself holds the document alone.
    if (!CliIsStandardOutput(positional[0]))
        CliOutText(result.text + QLatin1Char('\n'));
    return 0;
}

const CliCommand exportCommand("export", "Export the subscriptions to an OPML file", Export);

} // namespace
