// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QString>

/// Writes zeros over a host file without its size or modification time
/// changing: what trusts a file by its stamp still does, and only reading
/// it would tell. False when the file cannot be written so.
inline bool OverwriteKeepingStamp(const QString& hostPath)
{
    QFile file(hostPath);
    if (!file.open(QIODevice::ReadWrite))
        return false;
    const QDateTime modified = file.fileTime(QFileDevice::FileModificationTime);
    return file.write(QByteArray(file.size(), '\0')) == file.size() && file.flush()
        && file.setFileTime(modified, QFileDevice::FileModificationTime);
}
