// SPDX-License-Identifier: MIT
#include "cli/CliProgressBar.h"

#include <QByteArray>

#include <algorithm>
#include <cstdio>

#include <sys/ioctl.h>
#include <unistd.h>

// A dumb terminal shows "\r" and escapes as stray characters: it gets the
// closing line only, like a log file.
bool CliProgressBar::CanRedraw()
{
    return ::isatty(STDERR_FILENO) && qgetenv("TERM") != QByteArrayLiteral("dumb");
}

int CliProgressBar::Columns()
{
    // The call can succeed and still report 0 columns, so the width is used only when positive;
    // otherwise COLUMNS is tried, then 80.
    struct winsize size { };
    if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return size.ws_col;
    bool ok = false;
    const int columns = qEnvironmentVariableIntValue("COLUMNS", &ok);
    return ok && columns > 0 ? columns : 80;
}

// Whether to redraw and how wide the line may be are settled once, here, so a window resized later
// keeps the old width. The clock starts here too, which makes the rate an average since
// construction and not a current speed.
CliProgressBar::CliProgressBar(bool enabled)
    : m_enabled(enabled)
    , m_live(enabled && CanRedraw())
    , m_columns(enabled ? Columns() : 80)
{
    m_clock.start();
}

QString CliProgressBar::FormatBytes(double bytes)
{
    static const char* const kUnits[] = {"B", "KB", "MB", "GB", "TB"};
    int unit = 0;
    // Divides by 1000 until the number is below 1000 or the unit is TB: 1536000 becomes 1536, then
    // 1.536, and prints as "1.5 MB". Larger sizes stay in TB, so 5e15 gives "5000.0 TB".
    while (bytes >= 1000.0 && unit < 4) {
        bytes /= 1000.0;
        ++unit;
    }
    return unit == 0 ? QStringLiteral("%1 B").arg(qint64(bytes))
                     : QStringLiteral("%1 %2").arg(bytes, 0, 'f', 1).arg(QLatin1String(kUnits[unit]));
}

void CliProgressBar::Update(qint64 received, qint64 total, bool force)
{
    // m_lastDraw is invalid until the first draw, so that one is never held back.
    if (!m_live || (!force && m_lastDraw.isValid() && m_lastDraw.elapsed() < 100))
        return;
    m_lastDraw.start();
    std::fprintf(stderr, "\r%s\033[K", qPrintable(Line(received, total)));
    std::fflush(stderr);
}

void CliProgressBar::End(qint64 received, qint64 total)
{
    if (!m_enabled)
        return;
    std::fprintf(stderr, "%s%s\n", m_live ? "\r" : "", qPrintable(Line(received, total)));
    if (m_live)
        std::fprintf(stderr, "\033[K");
    std::fflush(stderr);
}

QString CliProgressBar::Line(qint64 received, qint64 total) const
{
    // The last column stays free: some terminals wrap as soon as it is written.
    const int room = std::max(m_columns - 1, 1);
    // Counts at least one millisecond, so that a call right after construction does not divide by
    // zero.
    const double seconds = std::max<qint64>(m_clock.elapsed(), 1) / 1000.0;
    const QString rate = FormatBytes(received / seconds) + QStringLiteral("/s");
    // Without a known total there is no share to show, only the bytes and the rate.
    if (total <= 0)
        return QStringLiteral("%1  %2").arg(FormatBytes(double(received)), rate).left(room);
    // Capped at 1, since more bytes than announced would otherwise push the bar past its width.
    const double part = std::min(1.0, double(received) / double(total));
    const QString figures = QStringLiteral("%1%  %2 / %3")
                                .arg(int(part * 100), 3)
                                .arg(FormatBytes(double(received)), FormatBytes(double(total)));
    QString tail = QStringLiteral(" %1  %2").arg(figures, rate);
    // With 50 MB of 100 MB at 5 MB/s the figures take 24 characters and the tail 35. In 80 columns
    // the bar gets its full 30, 15 of them filled. In 40 columns 35 + 2 + 5 exceeds the room of
    // 39, so the rate goes, the tail shrinks to 25 and the bar gets 12.
    if (tail.size() + 2 + kMinBar > room)
        tail = QLatin1Char(' ') + figures; // a narrow pane loses the rate first
    const int width = std::min(kMaxBar, room - 2 - int(tail.size()));
    // Even without the rate there is no room for the smallest bar, so the figures stand alone, cut
    // to the room.
    if (width < kMinBar)
        return figures.trimmed().left(room);
    const int filled = int(part * width);
    const QString bar = QString(filled, QLatin1Char('=')) + QString(width - filled, QLatin1Char(' '));
    return QStringLiteral("[%1]%2").arg(bar, tail);
}
