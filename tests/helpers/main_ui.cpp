// SPDX-License-Identifier: MIT
// Screen tests run on an offscreen QApplication.
#include "helpers/DesktopSandbox.h"

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // No test reaches the desktop's real players.
    DesktopSandbox::Enter();
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
