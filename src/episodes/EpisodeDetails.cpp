// SPDX-License-Identifier: MIT
#include "episodes/EpisodeDetails.h"

#include "episodes/EpisodeFiles.h"
#include "feeds/DateTime.h"
#include "feeds/Duration.h"
#include "feeds/Feed.h"
#include "feeds/HtmlEntities.h"
#include "platform/Clock.h"
#include "util/TextUtil.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QTimeZone>

// Turns what a feed says of an episode into display text: plain show notes, dates, list rows and
// state names. The functions keep no state of their own between calls, and a date the feed did not
// give comes out as an empty string. The date functions ask HasEpisodeDate before they split a
// date, and the row text builds on EpisodeDateText.
QString ShowNotesText(const FeedItem& item)
{
    QString html = item.encodedContent.trimmed().isEmpty() ? item.description : item.encodedContent;
    // Block ends become line breaks before the markup goes, so paragraphs stay apart.
    static const QRegularExpression blockEnd(QStringLiteral("<\\s*(br\\s*/?|/p|/div|/li|/h[1-6])\\s*>"),
        QRegularExpression::CaseInsensitiveOption);
    html.replace(blockEnd, QStringLiteral("\n"));
    // Tags go before references are decoded, so that text written as "&lt;b&gt;" stays readable as
    // "<b>" and is not stripped as markup.
    QString text = DecodeHtmlReferences(StripTags(html));
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    // Runs first, so that the patterns below need to look for plain spaces only.
    static const QRegularExpression spaces(QStringLiteral("[ \\t\\x{00A0}]+"));
    text.replace(spaces, QStringLiteral(" "));
    // Two or more line breaks, with or without spaces between, become one blank line: "A \n \n\n
    // B" gives "A\n\nB".
    static const QRegularExpression blankLines(QStringLiteral(" *\\n[ \\n]*\\n *"));
    text.replace(blankLines, QStringLiteral("\n\n"));
    static const QRegularExpression lineEdges(QStringLiteral(" *\\n *"));
    text.replace(lineEdges, QStringLiteral("\n"));
    return text.trimmed();
}

// A value such as 0.5, within the first day of the count, still means no date.
bool HasEpisodeDate(const DateTime& date) { return date.IsValid() && date.days >= 1.0; }

QString IsoUtcDate(const DateTime& date)
{
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, dayOfWeek = 0;
    if (!HasEpisodeDate(date) || !SplitDateTime(date, year, month, day, hour, minute, second, dayOfWeek))
        return QString();
    // The parts are wall-clock time in the device's zone: 11:30 at two hours ahead of UTC gives
    // 09:30Z.
    const QDateTime local(QDate(year, month, day), QTime(hour, minute, second), platform::Clock::Zone());
    if (!local.isValid())
        return QString();
    return local.toUTC().toString(Qt::ISODate);
}

QString EpisodeDateText(const DateTime& date, const QDate& today)
{
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, dayOfWeek = 0;
    if (!HasEpisodeDate(date) || !SplitDateTime(date, year, month, day, hour, minute, second, dayOfWeek))
        return QString();
    // The caller passes today, so all rows of one list can be measured against the same day.
    if (QDate(year, month, day) == today)
        return platform::Clock::Locale().toString(QTime(hour, minute), QLocale::ShortFormat);
    return QString::asprintf("%02d/%02d/%02d", day, month, year % 100);
}

QString EpisodeRowTextWithDetails(FeedItem& item, const QDate& today)
{
    QString text = EpisodeRowText(item);
    const QString date = EpisodeDateText(item.date, today);
    if (!date.isEmpty())
        text += QStringLiteral("  ") + date;
    // Zero is a known running time and is shown; a negative one means unknown.
    if (item.durationSeconds >= 0)
        text += QStringLiteral("  ") + FormatDuration(item.durationSeconds);
    return text;
}

QString EpisodeStateName(EpisodeState state, bool downloaded)
{
    switch (state) {
    case EpisodeState::New:
        return QStringLiteral("new");
    case EpisodeState::Played:
        return QStringLiteral("played");
    // Only a seen episode goes on to the file check; new and played win over downloaded.
    case EpisodeState::Seen:
        break;
    }
    return downloaded ? QStringLiteral("downloaded") : QStringLiteral("none");
}
