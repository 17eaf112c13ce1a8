// SPDX-License-Identifier: MIT
// The desktop's own opener: the application the desktop associates with a
// MIME type, started through gio or xdg-open. It serves when no player
// command of ours is set.
#pragma once

#include <QString>
#include <QStringList>

namespace platform {

class DesktopOpener {
public:
    /// Program and leading arguments of the opener: "gio open" when gio is
    /// installed, else "xdg-open"; empty when the desktop has neither.
    static QStringList Command();
    /// Whether the desktop names a default application for the MIME type.
    static bool HasApplicationFor(const QString& mimeType);
};

} // namespace platform
