// SPDX-License-Identifier: MIT
// partial [--json]: the downloads that stopped or broke off and will go on
// from the bytes they kept, with how far each got.
#include "cli/CliCommand.h"
#include "cli/CliSession.h"
#include "cli/CliText.h"
#include "episodes/PartialRecord.h"
#include "session/Session.h"
#include "settings/CSettings.h"

#include <QCommandLineParser>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Lists the kept partial downloads that PartialRecord::FindAll reports for the current settings,
// with the bytes kept, the full length and the percentage of each. Every record becomes either a
// JSON row or a tab-separated text line in a single pass, in the order FindAll gives them. Percent
// supplies the same figure to both forms.
int Percent(std::int64_t bytes, std::int64_t length)
{
    // Multiplies before dividing, since whole-number division would otherwise give 0 for every
    // unfinished file: 50 of 200 bytes is 5000 / 200 = 25. The result is rounded down, so 199 of
    // 200 is 99, and min() holds it at 100 when more bytes are kept than the length says. A length
    // of 0 or less gives 0 and avoids dividing by zero.
    return length > 0 ? int(std::min(bytes, length) * 100 / length) : 0;
}

int Partial(const QStringList& args)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Lists the partial downloads below the chosen storage that a download resumes "
                       "(`download --partial` resumes them all): channel, episode, bytes kept of the "
                       "whole and how far that is."));
    bool asJson = false;
    int exitCode = 0;
    if (!CliParseListing(parser, args, asJson, exitCode))
        return exitCode;
    CliSession session;
    if (!session.Open(CliSession::Access::Read))
        return 1;

    QJsonArray rows;
    QByteArray text;
    for (const KeptPartial& kept : PartialRecord::FindAll(session.Core().Settings())) {
        const PartialRecord& r = kept.record;
        const int percent = Percent(kept.size, r.length);
        if (asJson) {
            QJsonObject row;
            row.insert(QLatin1String("channel"), r.channel);
            row.insert(QLatin1String("title"), r.title);
            row.insert(QLatin1String("url"), r.url);
            row.insert(QLatin1String("file"), CliHostPath(kept.partialPath));
            // The cast matters where std::int64_t is a different type from qint64, such as long
            // against long long: without it the choice between the number constructors of
            // QJsonValue would be ambiguous.
            row.insert(QLatin1String("bytes"), qint64(kept.size));
            row.insert(QLatin1String("length"), qint64(r.length));
            row.insert(QLatin1String("percent"), percent);
            row.insert(QLatin1String("saved"), r.saved.toString(Qt::ISODate));
            rows.append(row);
        } else {
            // Tabs separate the channel, the title and the progress text, so a script can split
            // the line there even when a title contains spaces.
            text += (CliEscape(r.channel) + QLatin1Char('\t') + CliEscape(r.title) + QLatin1Char('\t')
                + CliText(platform::StringId::CliPartialKept,
                    {QString::number(kept.size), QString::number(r.length), QString::number(percent)})
                + QLatin1Char('\n'))
                        .toUtf8();
        }
    }
    // No partial downloads is not an error: JSON prints an empty array, text prints nothing, and
    // the exit code is 0.
    CliOut(asJson ? QJsonDocument(rows).toJson() : text);
    return 0;
}

const CliCommand partialCommand("partial", "List the partial downloads a download resumes", Partial);

} // namespace
