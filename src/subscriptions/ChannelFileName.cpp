// SPDX-License-Identifier: MIT
#include "subscriptions/ChannelFileName.h"

#include "settings/CSettings.h"

namespace {

bool IsReserved(QChar c)
{
    switch (c.unicode()) {
    case '"':
    case '*':
    case '/':
    case ':':
    case '<':
    case '>':
    case '?':
    case '\\':
    case '|':
        return true;
    default:
        return false;
    }
}

} // namespace

QString ChannelFileName(const QString& title)
{
    QString name = title.left(kChannelFileNameLength);
    const qsizetype n = name.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = name.at(i);
        // Stored names rely on the nine replacements; the rest keeps a name
        // that a host file system can hold and that cannot climb out of its
        // folder. The cut at 128 can also split a surrogate pair.
        bool unsafe = IsReserved(c) || c.unicode() < 0x20 || c.unicode() == 0x7f;
        if (c.isHighSurrogate())
            unsafe = i + 1 >= n || !name.at(i + 1).isLowSurrogate();
        else if (c.isLowSurrogate())
            unsafe = i == 0 || !name.at(i - 1).isHighSurrogate();
        if (unsafe)
            name[i] = QLatin1Char('_');
    }
    bool onlyDots = !name.isEmpty();
    for (QChar c : name)
        onlyDots = onlyDots && c == QLatin1Char('.');
    if (onlyDots)
        name.fill(QLatin1Char('_'));
    return name;
}

QString FeedCachePath(const QString& baseName) { return CSettings::GetFeedCachePath(baseName); }

QString TempFeedCachePath() { return FeedCachePath(QStringLiteral("_temp_")); }
