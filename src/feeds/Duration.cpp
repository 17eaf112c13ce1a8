// SPDX-License-Identifier: MIT
#include "feeds/Duration.h"

#include <QStringList>

#include <limits>

// Converts between the running-time text a feed carries and a count of seconds. Parsing folds the
// colon-separated fields from left to right into one total and gives -1 at the first field that
// breaks a rule; formatting gives an empty text for such a negative value.
int ParseDurationText(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return -1;
    const QStringList parts = trimmed.split(QLatin1Char(':'));
    if (parts.size() > 3)
        return -1;
    qint64 total = 0;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        QString part = parts[i];
        // Only the seconds may carry a fraction ("1:02:03.5", "3723.5").
        if (i == parts.size() - 1) {
            const qsizetype dot = part.indexOf(QLatin1Char('.'));
            if (dot >= 0) {
                const QString fraction = part.mid(dot + 1);
                for (const QChar c : fraction) {
                    if (!c.isDigit())
                        return -1;
                }
                part.truncate(dot);
            }
        }
        // An empty field fails here, as in "1::30" or ".5". Nine digits at most keep the
        // conversion and the sum below well inside 64 bits.
        if (part.isEmpty() || part.size() > 9)
            return -1;
        for (const QChar c : part) {
            if (c < u'0' || c > u'9')
                return -1;
        }
        const qint64 value = part.toLongLong();
        // Minutes and seconds after a colon are below 60; a leading field may
        // be any size ("90:00" is an hour and a half).
        if (i > 0 && value >= 60)
            return -1;
        // "1:02:03.5" runs 1, then 62, then 3723.
        total = total * 60 + value;
        // Checked after each field, so the final cast to int cannot overflow.
        if (total > std::numeric_limits<int>::max())
            return -1;
    }
    return int(total);
}

QString FormatDuration(int seconds)
{
    if (seconds < 0)
        return QString();
    const int hours = seconds / 3600;
    const int minutes = seconds / 60 % 60;
    const int rest = seconds % 60;
    if (hours > 0)
        return QString::asprintf("%d:%02d:%02d", hours, minutes, rest);
    return QString::asprintf("%d:%02d", minutes, rest);
}
