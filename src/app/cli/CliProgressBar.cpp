// SPDX-License-Identifier: MIT
#include "cli/CliProgressBar.h"

#include <algorithm>
#include <cstdio>

#include <unistd.h>

CliProgressBar::CliProgressBar(bool enabled)
    : m_enabled(enabled)
    , m_live(enabled && ::isatty(STDERR_FILENO))
{
    m_clock.start();
}

QString CliProgressBar::FormatBytes(double bytes)
{
    static const char* const kUnits[] = {"B", "KB", "MB", "GB", "TB"};
    int unit = 0;
    while (bytes >= 1000.0 && unit < 4) {
        bytes /= 1000.0;
        ++unit;
    }
    return unit == 0 ? QStringLiteral("%1 B").arg(qint64(bytes))
                     : QStringLiteral("%1 %2").arg(bytes, 0, 'f', 1).arg(QLatin1String(kUnits[unit]));
}

void CliProgressBar::Update(qint64 received, qint64 total, bool force)
{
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
    const double seconds = std::max<qint64>(m_clock.elapsed(), 1) / 1000.0;
    const QString rate = FormatBytes(received / seconds) + QStringLiteral("/s");
    if (total <= 0)
        return QStringLiteral("%1  %2").arg(FormatBytes(double(received)), rate);
    constexpr int kWidth = 30;
    const double part = std::min(1.0, double(received) / double(total));
    const int filled = int(part * kWidth);
    const QString bar = QString(filled, QLatin1Char('=')) + QString(kWidth - filled, QLatin1Char(' '));
    return QStringLiteral("[%1] %2%  %3 / %4  %5")
        .arg(bar)
        .arg(int(part * 100), 3)
        .arg(FormatBytes(double(received)), FormatBytes(double(total)), rate);
}
