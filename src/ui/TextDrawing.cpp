// SPDX-License-Identifier: MIT
#include "ui/TextDrawing.h"

#include <QFontMetrics>
#include <QPainter>
#include <QTextLayout>

namespace ui {

namespace {

// Lays out and paints text by DrawText-style flags, and shortens backslash paths to a pixel width.
// Drawing and measuring share one route: the text is split into lines, the line count times the
// line height gives the height, and painting follows unless only the measure is wanted. A measured
// height therefore agrees with a later draw that uses the same font, width and flags. Path
// shortening stands apart: it relies on the caller's width function and paints nothing.
struct Line {
    QString text;
    int width = 0;
};

// The list has at least one entry: an empty text gives one empty line, so it still measures one
// line high.
QList<Line> LayoutLines(const QFont& font, const QString& text, int width, std::uint32_t format)
{
    const QFontMetrics fm(font);
    QList<Line> lines;
    QString t = text;
    // The pair goes first; otherwise "a\r\nb" would turn into three lines with a blank one
    // between.
    t.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    if (format & DT_SINGLELINE) {
        t.replace(QLatin1Char('\n'), QLatin1Char(' '));
        lines.append({t, fm.horizontalAdvance(t)});
        return lines;
    }
    const QStringList paragraphs = t.split(QLatin1Char('\n'));
    for (const QString& para : paragraphs) {
        if (!(format & DT_WORDBREAK) || para.isEmpty()) {
            lines.append({para, fm.horizontalAdvance(para)});
            continue;
        }
        QTextLayout layout(para, font);
        QTextOption option;
        // An edit control breaks a word that is wider than the line; plain
        // word breaking lets it run over.
        option.setWrapMode(
            (format & DT_EDITCONTROL) ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::WordWrap);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            // A label's margins can leave a zero or negative width here, so the layout gets at
            // least one pixel.
            line.setLineWidth(qMax(1, width));
            QString piece = para.mid(line.textStart(), line.textLength());
            // Trailing spaces would push a centred or right-aligned line off its place and could
            // bring on a needless ellipsis.
            while (piece.endsWith(QLatin1Char(' ')))
                piece.chop(1);
            lines.append({piece, fm.horizontalAdvance(piece)});
        }
        layout.endLayout();
    }
    return lines;
}

int LineHeight(const QFontMetrics& fm, std::uint32_t format)
{
    return fm.height() + ((format & DT_EXTERNALLEADING) ? fm.leading() : 0);
}

} // namespace

// The returned height counts every line laid out, including lines that clipping or the early stop
// leaves unpainted, so it can exceed the rectangle's.
QRect TextDrawing::Draw(
    QPainter* painter, const QFont& font, const QString& text, const QRect& rect, std::uint32_t format)
{
    // Every text drawn here is data (titles from feeds, file names): an
    // ampersand is never a mnemonic, whatever the format says.
    const QString& shown = text;
    const QFontMetrics fm(font);
    const QList<Line> lines = LayoutLines(font, shown, rect.width(), format);
    const int lineHeight = LineHeight(fm, format);
    const int total = int(lines.size()) * lineHeight;
    const QRect used(rect.left(), rect.top(), rect.width(), total);
    if ((format & DT_CALCRECT) || !painter)
        return used;

    int y = rect.top();
    // Vertical alignment applies to single lines only; a caller centres a wrapped block itself.
    // With top 10, height 30 and line height 16, centring gives y = 17 and bottom alignment y =
    // 24.
    if (format & DT_SINGLELINE) {
        if (format & DT_VCENTER)
            y = rect.top() + (rect.height() - lineHeight) / 2;
        else if (format & DT_BOTTOM)
            y = rect.bottom() + 1 - lineHeight;
    }
    painter->save();
    painter->setFont(font);
    painter->setClipRect(rect, Qt::IntersectClip);
    for (const Line& line : lines) {
        if (y > rect.bottom())
            break;
        // An edit control leaves out a last line that would only partly show.
        if ((format & DT_EDITCONTROL) && !(format & DT_SINGLELINE) && y + lineHeight > rect.bottom() + 1
            && y != rect.top())
            break;
        QString t = line.text;
        int w = line.width;
        // The width is measured again after eliding, because the alignment below depends on what
        // is really drawn.
        if ((format & (DT_END_ELLIPSIS | DT_WORD_ELLIPSIS)) && w > rect.width()) {
            t = fm.elidedText(t, Qt::ElideRight, rect.width());
            w = fm.horizontalAdvance(t);
        }
        int x = rect.left();
        if (format & DT_CENTER)
            x = rect.left() + (rect.width() - w) / 2;
        else if (format & DT_RIGHT)
            x = rect.right() + 1 - w;
        // drawText takes the baseline, not the top of the line, hence the ascent.
        painter->drawText(QPoint(x, y + fm.ascent()), t);
        y += lineHeight;
    }
    painter->restore();
    return used;
}

int TextDrawing::MeasureHeight(
    const QFont& font, const QString& text, const QRect& rect, std::uint32_t format)
{
    return Draw(nullptr, font, text, rect, format | DT_CALCRECT).height();
}

QString TextDrawing::ShortenPath(const QString& path, int width, const WidthOf& widthOf)
{
    const QString text = path.left(259);
    if (widthOf(text) <= width)
        return text;
    const QChar sep(QLatin1Char('\\'));
    const QChar ellipsis(0x2026);

    // Each round drops one character and puts the ellipsis over the new last one: "abcd", "ab…",
    // "a…", "…". It stops at one character even if that is still too wide.
    auto cutFromEnd = [&](QString s) {
        while (widthOf(s) > width && s.size() > 1) {
            s.chop(1);
            s[s.size() - 1] = ellipsis;
        }
        return s;
    };

    const qsizetype firstSep = text.indexOf(sep);
    const int components = int(text.count(sep));
    // A text without a component to keep is only cut from the end.
    if (firstSep < 0 || components < 2)
        return cutFromEnd(text);
    const qsizetype secondSep = text.indexOf(sep, firstSep + 1);
    QString first = text.mid(firstSep + 1, secondSep < 0 ? -1 : secondSep - firstSep - 1).left(23);
    const QString last = text.mid(text.lastIndexOf(sep) + 1).left(23);
    const int n = text.startsWith(sep) ? components : components + 1;

    // "\Storage\Music\Album\song.mp3" has n = 4 and becomes "\Storage\...\song.mp3"; with n = 2
    // nothing was left out, so a plain separator joins the two.
    QString composed = sep + first + (n > 2 ? QStringLiteral("\\...\\") : QString(sep)) + last;
    if (widthOf(composed) <= width)
        return composed;

    // A short last component leaves more room for the first: at width 200, a last part of 60 gives
    // a target of 100, one of 150 a target of 40.
    const int target = widthOf(last) < width / 2 ? width / 2 : width / 5;
    if (widthOf(composed) > target && !first.isEmpty()) {
        first.chop(1);
        while (!first.isEmpty() && widthOf(first) > target)
            first.chop(1);
    }
    composed = sep + first + (n > 2 ? QStringLiteral("...\\...\\") : QStringLiteral("...\\")) + last;
    return cutFromEnd(composed);
}

} // namespace ui
