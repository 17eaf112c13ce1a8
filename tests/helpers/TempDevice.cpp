// SPDX-License-Identifier: MIT
#include "helpers/TempDevice.h"

#include "platform/Device.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

// Points the process-wide platform::Device at this object's temporary folder, and the other
// methods turn device paths into host paths through whichever device is open. Creating a second
// object redirects the first one's paths as well, so use one at a time.
TempDevice::TempDevice() { platform::Device::Open(m_dir.path()); }

TempDevice::~TempDevice()
{
    // Leave the process on a device of its own, never on a removed folder.
    static QTemporaryDir spare;
    platform::Device::Open(spare.path());
}

QString TempDevice::Host(const QString& devicePath) const { return platform::Device::ToHostPath(devicePath); }

void TempDevice::WriteFile(const QString& devicePath, const QByteArray& bytes) const
{
    const QString host = Host(devicePath);
    QDir().mkpath(QFileInfo(host).absolutePath());
    QFile file(host);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(bytes);
}

void TempDevice::MakeFolder(const QString& devicePath) const { QDir().mkpath(Host(devicePath)); }

void TempDevice::RemoveFolder(const QString& devicePath) const { QDir(Host(devicePath)).removeRecursively(); }
