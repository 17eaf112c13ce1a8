// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QTemporaryDir>

/// A fresh device root for one test: the device, its registry and its
/// folders are new, and everything is removed afterwards.
class TempDevice {
public:
    TempDevice();
    ~TempDevice();
    TempDevice(const TempDevice&) = delete;
    TempDevice& operator=(const TempDevice&) = delete;

    QString Root() const { return m_dir.path(); }
    /// Host path of a device path.
    QString Host(const QString& devicePath) const;
    /// Writes a host file for a device path, creating its folders.
    void WriteFile(const QString& devicePath, const QByteArray& bytes) const;
    void MakeFolder(const QString& devicePath) const;
    void RemoveFolder(const QString& devicePath) const;

private:
    QTemporaryDir m_dir;
};
