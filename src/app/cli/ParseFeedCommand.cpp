// SPDX-License-Identifier: MIT
// podcasts-cli parse-feed FILE: the whole parsed feed as JSON.
#include "cli/CliCommand.h"
#include "cli/CliStandardInput.h"
#include "cli/CliText.h"

#include "feeds/FeedJson.h"
#include "feeds/FeedParser.h"
#include "feeds/XmlNode.h"
#include "util/JsonWriter.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>

#include <cstdio>

namespace {

// Parses one feed file, or standard input, and writes the feed to stdout as JSON. Run resolves the
// argument to a file, lets the parser fill the item store while it reads, and then writes the feed
// and the items together. When no feed comes back, FailureText picks the message, looking first
// for a problem with the file itself and only then at the parser's reason. It takes two names
// because the file that is read and the name shown to the user can differ.
QString FailureText(const QString& file, FeedParseFailure failure, const QString& name)
{
    const QString problem = CliFileProblem(file);
    if (!problem.isEmpty())
        return problem;
    const QString shown = CliEscape(name);
    switch (failure) {
    case FeedParseFailure::UnknownKind:
        return CliText(platform::StringId::CliNotAFeed, {shown});
    case FeedParseFailure::NoTitle:
        return CliText(platform::StringId::CliNotAUsableFeed, {shown});
    case FeedParseFailure::TooLarge:
        return QStringLiteral("%1: %2").arg(
            shown, QLatin1String(XmlReadFailureText(XmlReadFailure::TooLarge)));
    case FeedParseFailure::TooComplex:
        return QStringLiteral("%1: %2").arg(
            shown, QLatin1String(XmlReadFailureText(XmlReadFailure::TooManyAttributes)));
    // The remaining failures, including None, are reported as a document that is not XML.
    default:
        return CliText(platform::StringId::CliNotAnXmlDocument, {shown});
    }
}

int Run(const QStringList& args)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Parses an RSS, RSS 1.0 or Atom file and prints the feed as JSON."));
    parser.addHelpOption();
    parser.addPositionalArgument(
        QStringLiteral("FILE"), QStringLiteral("The feed file (a host path); - for standard input."));
    const QCommandLineOption base(QStringLiteral("base"),
        QStringLiteral("The address the feed was fetched from: relative enclosure and link addresses are "
                       "resolved against it."),
        QStringLiteral("URL"));
    parser.addOption(base);
    int exitCode = 0;
    if (!CliParse(parser, args, exitCode))
        return exitCode;
    const QStringList files = parser.positionalArguments();
    // Exactly one argument is accepted; with none or several the command returns 2 before any
    // input is touched.
    if (files.size() != 1) {
        CliError(QStringLiteral("parse-feed: ") + CliText(platform::StringId::CliExpectsOneFile));
        return 2;
    }
    CliStandardInput input;
    const QString file = input.FileFor(files[0]);
    // An empty path alone does not stop the command; it counts as a failure only when the input
    // also reports a problem. Input trouble returns 1, not the usage code 2.
    if (file.isEmpty() && !input.Problem().isEmpty()) {
        CliError(QStringLiteral("parse-feed: ") + input.Problem());
        return 1;
    }
    FeedParseFailure failure = FeedParseFailure::None;
    // The items go out as JSON as they are read, never all held as items.
    FeedItemsJson items;
    // The results come back in three places: the feed as the return value, the items in the store
    // passed in, and the reason in failure when the feed is null. Without --base the last argument
    // is an empty string.
    const std::unique_ptr<Feed> feed = ParseFeedHostFileItems(file, items, &failure, parser.value(base));
    if (!feed) {
        CliError(
            QStringLiteral("parse-feed: ") + FailureText(file, failure, CliStandardInput::Shown(files[0])));
        return 1;
    }
    JsonWriter out(stdout);
    // The feed is passed together with the item store because the parser put the items there, so
    // both must live until the writer has finished.
    WriteFeedJson(out, *feed, items);
    // The writer is finished before stdout is flushed, so that its last output is included in the
    // flush.
    out.Finish();
    std::fflush(stdout);
    return 0;
}

const CliCommand command("parse-feed", "Parse a feed file and print it as JSON", Run);

} // namespace
