// SPDX-License-Identifier: MIT
#include "subscriptions/ChannelFileName.h"

#include <QCoreApplication>
#include <QCryptographicHash>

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

// A file name must fit the host's 255 bytes per name in UTF-8, with room
// for an extension (".xml", ".qdl", a media extension): 128 characters of a
// non-Latin title can take 512. Such a name is cut on a character boundary
// and ends in a short digest of the whole title, so that two long titles
// that begin alike still get names of their own.
QString FitComponentLimit(const QString& name, const QString& title)
{
    if (name.toUtf8().size() <= kChannelFileNameBytes)
        return name;
    const QString digest = QString::fromLatin1(
        QCryptographicHash::hash(title.toUtf8(), QCryptographicHash::Sha1).toHex().left(8));
    const int room = kChannelFileNameBytes - 1 - int(digest.size());
    int bytes = 0;
    qsizetype keep = 0;
    while (keep < name.size()) {
        const bool pair = name.at(keep).isHighSurrogate() && keep + 1 < name.size();
        const qsizetype units = pair ? 2 : 1;
        const int size = int(name.mid(keep, units).toUtf8().size());
        if (bytes + size > room)
            break;
        bytes += size;
        keep += units;
    }
    return name.left(keep) + QLatin1Char('~') + digest;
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
    name = FitComponentLimit(name, title);
    // Temporary feed files are "_temp_" and names that begin with it; a
    // channel must never share one, whatever the case of its title. They
    // never end in "~", so the suffix keeps the two apart.
    if (name.startsWith(QLatin1String(kTempBaseName), Qt::CaseInsensitive))
        name += QLatin1Char('~');
    return name;
}

QString FeedCachePath(const QString& cacheFolder, const QString& baseName)
{
    return cacheFolder.isEmpty() ? QString() : QStringLiteral("%1\\%2.xml").arg(cacheFolder, baseName);
}

QString TempFeedCachePath(const QString& cacheFolder, int slot)
{
    // Each process, and each transfer slot of one, downloads into a file of
    // its own: two programs on one device never share a temporary feed.
    QString name = QLatin1String(kTempBaseName) + u'.' + QString::number(QCoreApplication::applicationPid());
    if (slot > 0)
        name += u'-' + QString::number(slot);
    return FeedCachePath(cacheFolder, name);
}
