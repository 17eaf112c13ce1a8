// SPDX-License-Identifier: MIT
#pragma once

#include "helpers/WaitUntil.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>

/// A stand-in media player: a script that writes the arguments it was
/// started with (each ended by a NUL byte) to a file of its own.
class RecordingPlayer {
public:
    RecordingPlayer()
    {
        QFile script(Script());
        if (script.open(QIODevice::WriteOnly)) {
            script.write("#!/bin/sh\nout='" + QFile::encodeName(Record())
                + "'\nfor a in \"$@\"; do printf '%s\\0' \"$a\"; done > \"$out.part\" && mv \"$out.part\" "
                  "\"$out\"\n");
            script.close();
            script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        }
    }

    QString Script() const { return m_dir.filePath(QStringLiteral("player.sh")); }
    /// An open command starting the script with these arguments.
    QString Command(const QString& arguments = QStringLiteral("\"%1\"")) const
    {
        return QLatin1Char('\'') + Script() + QStringLiteral("' ") + arguments;
    }
    /// Waits for a run to have written its arguments.
    bool WaitForRun(int timeoutMs = 10000) const
    {
        return WaitUntil([this] { return QFileInfo::exists(Record()); }, timeoutMs);
    }
    bool HasRun() const { return QFileInfo::exists(Record()); }
    QStringList Arguments() const
    {
        QFile file(Record());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QStringList args;
        for (const QByteArray& arg : file.readAll().split('\0'))
            args.append(QFile::decodeName(arg));
        args.removeLast(); // after the last NUL
        return args;
    }
    /// A folder a hostile file name might try to write into.
    QString Folder() const { return m_dir.path(); }

private:
    QString Record() const { return m_dir.filePath(QStringLiteral("args")); }
    QTemporaryDir m_dir;
};
