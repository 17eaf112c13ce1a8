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
    /// How a message names the file of a FILE argument.
    static QString Shown(const QString& argument);

    /// The host file to read for a FILE argument: for "-", a copy of
    /// standard input read to its end (no more than a document may hold,
    /// and one byte more, so that a reader sees one too large as too large);
    /// else the argument itself. Empty, with the reason in Problem(), when
    /// standard input cannot be read or kept. Valid while this object lives.
    QString FileFor(const QString& argument);
    QString Problem() const { return m_problem; }

private:
    QTemporaryFile m_file;
    QString m_problem;
};
