// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QProcess>
#include <QStringList>

/// What a finished program printed and returned.
struct CliRun {
    bool finished = false;
    int exitCode = -1; ///< -1 unless the program finished normally
    QByteArray out;
    QByteArray err;
};

/// Runs a program to its end (or the time-out) and collects its output.
inline CliRun RunProgram(const QString& program, const QStringList& args, int timeoutMs = 120000)
{
    QProcess process;
    process.start(program, args);
    CliRun run;
    run.finished = process.waitForFinished(timeoutMs) && process.exitStatus() == QProcess::NormalExit;
    if (run.finished)
        run.exitCode = process.exitCode();
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}
