// SPDX-License-Identifier: MIT
#include "platform/HostPath.h"

#include "platform/Device.h"

#include <QDir>

namespace platform {

// Turns device paths into host paths for messages, shortening the home folder to "~";
// AfterDevicePath appends what Shown returns.
QString HostPath::Shown(const QString& devicePath)
{
    const QString host = Device::ToHostPath(devicePath);
    const QString home = QDir::homePath();
    // The slash keeps a sibling out: with home "/home/u", "/home/u2/a" stays whole. A home of "/"
    // is never shortened.
    if (home.size() > 1 && (host == home || host.startsWith(home + QLatin1Char('/'))))
        return QLatin1Char('~') + host.mid(home.size());
    return host;
}

QString HostPath::AfterDevicePath(const QString& devicePath)
{
    const QString host = Shown(devicePath);
    if (host.isEmpty())
        return devicePath;
    return devicePath + QStringLiteral("\r\n(") + host + QLatin1Char(')');
}

} // namespace platform
