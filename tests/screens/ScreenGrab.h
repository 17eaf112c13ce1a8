// SPDX-License-Identifier: MIT
// Grabs of the device window for the screenshot tests: into the build
// folder, or PODCASTS_SCREENSHOT_DIR when set.
#pragma once

#include "screens/frame/CMainFrame.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPixmap>

inline QString ShotDir()
{
    const QString dir = qEnvironmentVariableIsEmpty("PODCASTS_SCREENSHOT_DIR")
        ? QDir::currentPath() + QStringLiteral("/screenshots")
        : qEnvironmentVariable("PODCASTS_SCREENSHOT_DIR");
    QDir().mkpath(dir);
    return dir;
}

inline QImage GrabDevice(CMainFrame& frame)
{
    QApplication::processEvents();
    // Twice the logical size, as the program shows itself on a desktop.
    QPixmap pixmap(frame.size() * 2);
    pixmap.setDevicePixelRatio(2);
    frame.render(&pixmap);
    return pixmap.toImage();
}
