// SPDX-License-Identifier: MIT
// podcasts-cli parse-feed FILE: the whole parsed feed as JSON.
#include "cli/CliCommand.h"

#include "feeds/FeedJson.h"
#include "feeds/FeedParser.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <QJsonDocument>

namespace {

QString FailureText(const QString& file, FeedParseFailure failure)
{
    const QFileInfo info(file);
    if (!info.exists())
        return QStringLiteral("%1: no such file").arg(file);
    if (info.isDir())
        return QStringLiteral("%1: is a folder").arg(file);
    if (!info.isReadable())
        return QStringLiteral("%1: cannot be read").arg(file);
    switch (failure) {
    case FeedParseFailure::UnknownKind:
        return QStringLiteral("%1: not a feed (no rss, RDF or feed element)").arg(file);
    case FeedParseFailure::NoTitle:
        return QStringLiteral("%1: not a usable feed (no title)").arg(file);
    default:
        return QStringLiteral("%1: not an XML document").arg(file);
    }
}

int Run(const QStringList& args)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Parses an RSS, RSS 1.0 or Atom file and prints the feed as JSON."));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("FILE"), QStringLiteral("The feed file (a host path)."));
    if (!parser.parse(args)) {
        CliError(QStringLiteral("parse-feed: ") + parser.errorText());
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
        CliError(QStringLiteral("parse-feed: expects one FILE (see --help)"));
        return 1;
    }
    FeedParseFailure failure = FeedParseFailure::None;
    const std::unique_ptr<Feed> feed = ParseFeedHostFile(files[0], &failure);
    if (!feed) {
        CliError(QStringLiteral("parse-feed: ") + FailureText(files[0], failure));
        return 1;
    }
    CliOut(QJsonDocument(FeedToJson(*feed)).toJson(QJsonDocument::Indented));
    return 0;
}

const CliCommand command("parse-feed", "Parse a feed file and print it as JSON", Run);

} // namespace
