// SPDX-License-Identifier: MIT
// A device path as a desktop user finds it: the host file it maps to, with
// "~" for the home folder, shown after the device path in messages.
#pragma once

#include <QString>

namespace platform {

class HostPath {
public:
    /// The host path of `devicePath`, "~/..." when it lies in the home folder.
    static QString Shown(const QString& devicePath);
    /// "<device path>\r\n(<host path>)", for a message that names a file.
    static QString AfterDevicePath(const QString& devicePath);
};

} // namespace platform
