// SPDX-License-Identifier: MIT
#include "net/NormalizeUrl.h"

namespace {

// The longest components a URL may have; a longer one is not split at all.
constexpr qsizetype kMaxScheme = 32;
constexpr qsizetype kMaxHost = 256;
constexpr qsizetype kMaxUserInfo = 128 * 2 + 1;
constexpr qsizetype kMaxPath = 2048;
constexpr qsizetype kMaxExtra = 2048;

bool IsSchemeChar(QChar c, bool first)
{
    if ((c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z')))
        return true;
    return !first
        && ((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('+') || c == QLatin1Char('-')
            || c == QLatin1Char('.'));
}

} // namespace

QString NormalizeUrl(const QString& text)
{
    const qsizetype marker = text.indexOf(QLatin1String("://"));
    if (marker <= 0 || marker > kMaxScheme)
        return text;
    for (qsizetype i = 0; i < marker; ++i) {
        if (!IsSchemeChar(text[i], i == 0))
            return text;
    }
    const QString scheme = text.left(marker);
    const QString rest = text.mid(marker + 3);

    // The authority (user, password, host, port) runs up to the first slash,
    // question mark or number sign; the path up to the query or fragment.
    qsizetype authorityEnd = rest.size();
    for (qsizetype i = 0; i < rest.size(); ++i) {
        const QChar c = rest[i];
        if (c == QLatin1Char('/') || c == QLatin1Char('?') || c == QLatin1Char('#')) {
            authorityEnd = i;
            break;
        }
    }
    const QString authority = rest.left(authorityEnd);
    const QString afterAuthority = rest.mid(authorityEnd);
    qsizetype extraStart = afterAuthority.size();
    for (qsizetype i = 0; i < afterAuthority.size(); ++i) {
        if (afterAuthority[i] == QLatin1Char('?') || afterAuthority[i] == QLatin1Char('#')) {
            extraStart = i;
            break;
        }
    }
    QString path = afterAuthority.left(extraStart);
    const QString extra = afterAuthority.mid(extraStart);

    const qsizetype at = authority.lastIndexOf(QLatin1Char('@'));
    const QString userInfo = at >= 0 ? authority.left(at) : QString();
    QString host = at >= 0 ? authority.mid(at + 1) : authority;
    const qsizetype colon = host.lastIndexOf(QLatin1Char(':'));
    if (colon >= 0 && !host.endsWith(QLatin1Char(']')))
        host = host.left(colon);
    if (host.size() > kMaxHost || userInfo.size() > kMaxUserInfo || path.size() > kMaxPath
        || extra.size() > kMaxExtra)
        return text;

    qsizetype lead = 0;
    while (lead < path.size() && path[lead] == QLatin1Char('/'))
        ++lead;
    path.remove(0, lead);
    for (int pass = 0; pass < 2; ++pass)
        path.replace(QLatin1String("//"), QLatin1String("/"));

    // The typed port and user stay: without them the address would name
    // another server. Only the host's own letters are folded.
    if (!host.isEmpty()) {
        const qsizetype hostStart = at >= 0 ? at + 1 : 0;
        const QString lowered
            = authority.left(hostStart) + host.toLower() + authority.mid(hostStart + host.size());
        return QStringLiteral("%1://%2/%3%4").arg(scheme.toLower(), lowered, path, extra);
    }
    return QStringLiteral("%1://%2%3").arg(scheme.toLower(), path, extra);
}

QString FeedUrlKey(const QString& url)
{
    const qsizetype marker = url.indexOf(QLatin1String("://"));
    if (marker <= 0)
        return url;
    qsizetype end = marker + 3;
    while (end < url.size() && url[end] != u'/' && url[end] != u'?' && url[end] != u'#')
        ++end;
    // A user name or password stays exact; scheme and host are folded.
    const qsizetype at = url.left(end).lastIndexOf(u'@');
    const qsizetype hostStart = at > marker ? at + 1 : marker + 3;
    return url.left(marker + 3).toLower() + url.mid(marker + 3, hostStart - marker - 3)
        + url.mid(hostStart, end - hostStart).toLower() + url.mid(end);
}

bool SameFeedUrl(const QString& a, const QString& b)
{
    return a.size() == b.size() && (a == b || FeedUrlKey(a) == FeedUrlKey(b));
}
