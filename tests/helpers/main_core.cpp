// SPDX-License-Identifier: MIT
// Core tests run on a QCoreApplication, so posted messages and threads work.
#include "helpers/DesktopSandbox.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    // No test reaches the desktop's real players.
    DesktopSandbox::Enter();
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
