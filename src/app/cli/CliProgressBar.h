// SPDX-License-Identifier: MIT
// The progress bar of the long commands on standard error: bytes, total and
// rate, redrawn in place on a terminal, one closing line otherwise.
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

private:
    QString Line(qint64 received, qint64 total) const;

    bool m_enabled;
    bool m_live;
    QElapsedTimer m_clock;
    QElapsedTimer m_lastDraw;
};
