// SPDX-License-Identifier: MIT
#include "platform/HostPath.h"

#include "helpers/ScopedEnv.h"
#include "helpers/TempDevice.h"
#include "platform/Device.h"

#include <gtest/gtest.h>

using platform::HostPath;

TEST(HostPath, TheHomeFolderIsShownAsTildeOnlyAsAWholeFolder)
{
    TempDevice device;
    const QString file = QStringLiteral("\\My Documents\\Podcasts\\export.opml");
    const QString host = platform::Device::ToHostPath(file);
    const QString root = device.Root();
    ASSERT_TRUE(host.startsWith(root + QLatin1Char('/')));
    // Each row sets a HOME and the text expected for the same file. With a root of "/tmp/ab" the
    // third row's HOME would be "/tmp/a": it matches as text, but no slash follows, so the full
    // host path stays.
    const struct {
        QString home;
        QString shown;
    } cases[] = {
        {root, QStringLiteral("~/My Documents/Podcasts/export.opml")},
        {root + QStringLiteral("/My Documents"), QStringLiteral("~/Podcasts/export.opml")},
        // A folder whose name only begins like the home folder's is not in it.
        {root.left(root.size() - 1), host},
        {QStringLiteral("/"), host},
    };
    for (const auto& c : cases) {
        // Created anew in each pass, so every row runs with its own HOME, and Shown has to look at
        // the variable at each call.
        ScopedEnv home("HOME", c.home.toUtf8());
        EXPECT_EQ(HostPath::Shown(file), c.shown) << qPrintable(c.home);
        EXPECT_EQ(
            HostPath::AfterDevicePath(file), file + QStringLiteral("\r\n(") + c.shown + QLatin1Char(')'));
    }
}
