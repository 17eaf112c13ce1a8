// SPDX-License-Identifier: MIT
#include "util/TextUtil.h"

#include <atomic>

namespace {

std::atomic<FormatValueFilter> g_valueFilter {nullptr};

/// "script" or "style" when the tag (the text between its brackets) opens
/// one of them, else empty.
QString RawTextElement(QStringView tag)
{
    if (tag.endsWith(QLatin1Char('/')))
        return QString();
    for (const QLatin1String name : {QLatin1String("script"), QLatin1String("style")}) {
        if (tag.size() >= name.size() && tag.left(name.size()).compare(name, Qt::CaseInsensitive) == 0
            && (tag.size() == name.size() || tag.at(name.size()).isSpace()))
            return name;
    }
    return QString();
}

} // namespace

QString DecodeEntities(const QString& text)
{
    // Each pass runs over the whole text in turn; a later pass may decode what
    // an earlier one produced, but a pass never decodes its own output.
    QString out = text;
    out.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
    out.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
    out.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    out.replace(QStringLiteral("&nbsp;"), QStringLiteral(" "));
    out.replace(QStringLiteral("&quot;"), QStringLiteral("\""));
    return out;
}

QString StripTags(const QString& text)
{
    qsizetype open = text.indexOf(QLatin1Char('<'));
    if (open < 0)
        return text;
    QString out;
    out.reserve(text.size());
    qsizetype start = 0;
    for (;;) {
        out.append(QStringView(text).mid(start, open - start));
        const qsizetype close = text.indexOf(QLatin1Char('>'), open + 1);
        if (close < 0) {
            // An unclosed "<" is text, with everything after it.
            out.append(QStringView(text).mid(open));
            return out;
        }
        start = close + 1;
        // A script's or a style's text is code, not words for the reader; an
        // element that is never closed takes the rest with it, as in a browser.
        if (const QString name = RawTextElement(QStringView(text).mid(open + 1, close - open - 1));
            !name.isEmpty()) {
            const qsizetype end = text.indexOf(QStringLiteral("</") + name, start, Qt::CaseInsensitive);
            const qsizetype endClose = end < 0 ? -1 : text.indexOf(QLatin1Char('>'), end);
            if (endClose < 0)
                return out;
            start = endClose + 1;
        }
        open = text.indexOf(QLatin1Char('<'), start);
        if (open < 0)
            break;
    }
    out.append(QStringView(text).mid(start));
    return out;
}

QString Summarize(const QString& text, int n)
{
    const QString plain = StripTags(text);
    if (plain.size() > n)
        return plain.left(n) + QStringLiteral("...");
    return plain;
}

QString FormatSize(std::uint32_t bytes) { return FormatSize(std::uint64_t(bytes)); }

QString FormatSize(std::uint64_t bytes)
{
    if (bytes < 1000)
        return QStringLiteral("%1B").arg(bytes);
    if (bytes < 1000000)
        return QStringLiteral("%1 KB").arg(bytes / 1000);
    // Single precision on purpose: the shown figures round the same way as
    // they always have.
    if (bytes <= 999999999) {
        const float mb = float(bytes) * 0.000001f;
        return QString::asprintf("%.2f MB", double(mb));
    }
    const float gb = float(bytes) * 0.000000001f;
    return QString::asprintf("%.2f GB", double(gb));
}

void SetFormatValueFilter(FormatValueFilter filter) { g_valueFilter.store(filter); }

QString FormatText(const QString& pattern, const QStringList& args)
{
    const FormatValueFilter filter = g_valueFilter.load();
    QString out;
    out.reserve(pattern.size());
    qsizetype next = 0;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern[i];
        if (c != u'%' || i + 1 >= pattern.size()) {
            out.append(c);
            continue;
        }
        const QChar k = pattern[i + 1];
        if (k == u'%') {
            out.append(u'%');
            ++i;
        } else if (k == u'd' || k == u'u' || k == u's' || (k >= u'1' && k <= u'9')) {
            if (next < args.size())
                out.append(filter ? filter(args[next]) : args[next]);
            ++next;
            ++i;
        } else {
            out.append(c);
        }
    }
    return out;
}

QByteArray ToUtf8(const QString& text) { return text.toUtf8(); }

QString FromUtf8(const QByteArray& bytes) { return QString::fromUtf8(bytes); }

QString FromUtf8(const char* bytes) { return bytes ? QString::fromUtf8(bytes) : QString(); }
