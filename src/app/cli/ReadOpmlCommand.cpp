// SPDX-License-Identifier: MIT
// podcasts-cli read-opml FILE: the OPML reader's tree as JSON.
#include "cli/CliCommand.h"

#include "subscriptions/ChannelTreeJson.h"
#include "subscriptions/OpmlReader.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <QJsonDocument>

namespace {

QString FailureText(const QString& file)
{
    const QFileInfo info(file);
    if (!info.exists())
        return QStringLiteral("%1: no such file").arg(file);
    if (info.isDir())
        return QStringLiteral("%1: is a folder").arg(file);
    if (!info.isReadable())
        return QStringLiteral("%1: cannot be read").arg(file);
    return QStringLiteral("%1: not an OPML document (no opml element)").arg(file);
}

int Run(const QStringList& args)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Reads an OPML file as the subscription reader does and prints the tree as JSON."));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("FILE"), QStringLiteral("The OPML file (a host path)."));
    if (!parser.parse(args)) {
        CliError(QStringLiteral("read-opml: ") + parser.errorText());
        return 1;
    }
    if (parser.isSet(QStringLiteral("help"))) {
        // The parser names the program by its own path; show the command instead.
        QString help = parser.helpText();
        const QString program = QCoreApplication::arguments().value(0);
        if (!program.isEmpty() && help.startsWith(QStringLiteral("Usage: ") + program))
            help.replace(7, program.size(), args.value(0));
        CliOut(help.toUtf8());
        return 0;
    }
    const QStringList files = parser.positionalArguments();
    if (files.size() != 1) {
        CliError(QStringLiteral("read-opml: expects one FILE (see --help)"));
        return 1;
    }
    const std::unique_ptr<ChannelTree> tree = OpmlReader::ReadHostFile(files[0]);
    if (!tree) {
        CliError(QStringLiteral("read-opml: ") + FailureText(files[0]));
        return 1;
    }
    CliOut(QJsonDocument(ChannelTreeToJson(*tree)).toJson(QJsonDocument::Indented));
    return 0;
}

const CliCommand command("read-opml", "Read an OPML file and print its tree as JSON", Run);

} // namespace
