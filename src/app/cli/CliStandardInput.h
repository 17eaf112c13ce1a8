// SPDX-License-Identifier: MIT
// "-" in place of an input file: the readers take files, so what arrives on
// standard input is kept in a private temporary file for the command's run.
#pragma once

#include <QString>
#include <QTemporaryFile>

class CliStandardInput {
public:
    /// Whether a FILE argument names standard input.
    static bool Names(const QString& argument) { return argument == QLatin1String("-"); }

    /// Reads standard input to its end, at most `limit` bytes and one more
    /// (so that a reader sees a document too large as too large). False
    /// with the reason in Problem() when it cannot be read or kept.
    bool Read(qint64 limit);
    /// The host path of the copy, valid while this object lives.
    QString Path() const { return m_file.fileName(); }
    QString Problem() const { return m_problem; }

private:
    QTemporaryFile m_file;
    QString m_problem;
};
