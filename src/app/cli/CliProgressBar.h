// SPDX-License-Identifier: MIT
// The progress bar of the long commands on standard error: bytes, total and
// rate, redrawn in place on a terminal and as wide as it, one closing line
// otherwise (a pipe, a file, TERM=dumb).
#pragma once

#include <QElapsedTimer>
#include <QString>

class CliProgressBar {
public:
    /// A disabled bar prints nothing; on a terminal it redraws its line.
    explicit CliProgressBar(bool enabled);

    /// At most ten redraws a second unless forced; nothing off a terminal.
    void Update(qint64 received, qint64 total, bool force = false);
    /// The closing line, on a terminal and off it.
    void End(qint64 received, qint64 total);

    /// Decimal units, as everywhere in the program, for sizes past 4 GB too.
    static QString FormatBytes(double bytes);
    /// Whether standard error is a terminal that can redraw a line in place
    /// (not TERM=dumb).
    static bool CanRedraw();
    /// Standard error's terminal width, else COLUMNS, else 80.
    static int Columns();

private:
    QString Line(qint64 received, qint64 total) const;

    static constexpr int kMaxBar = 30;
    static constexpr int kMinBar = 5;

    bool m_enabled;
    bool m_live;
    int m_columns; ///< the terminal's width, else COLUMNS, else 80
    QElapsedTimer m_clock;
    QElapsedTimer m_lastDraw;
};
