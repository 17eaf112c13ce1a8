// SPDX-License-Identifier: MIT
// podcasts-cli options --folder: My Storage kept in a folder of the user's
// choice, with the downloads made before still in the library.
#include "helpers/CliProcess.h"
#include "helpers/ScopedEnv.h"
#include "helpers/TempDevice.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#ifdef PODCASTS_CLI

namespace {

CliRun Cli(const QStringList& args) { return RunProgram(QStringLiteral(PODCASTS_CLI), args, 60000); }

void Write(const QString& hostPath)
{
    QDir().mkpath(QFileInfo(hostPath).path());
    QFile file(hostPath);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("audio");
}

class StorageFolder : public ::testing::Test {
protected:
    QStringList Library()
    {
        const CliRun run = Cli({QStringLiteral("library")});
        EXPECT_EQ(run.exitCode, 0) << run.err.constData();
        QStringList names;
        for (const QByteArray& line : run.out.split('\n')) {
            if (!line.isEmpty())
                names << QString::fromUtf8(line.left(line.indexOf(" (")));
        }
        names.sort();
        return names;
    }

    TempDevice device;
    const ScopedEnv root {"PODCASTS_DEVICE_ROOT", device.Root().toUtf8()};
    QTemporaryDir elsewhere;
};

} // namespace

TEST_F(StorageFolder, DownloadsBeforeAndAfterAMoveAreBothListed)
{
    ASSERT_EQ(
        Cli({QStringLiteral("options"), QStringLiteral("--storage"), QStringLiteral("internal")}).exitCode,
        0);
    Write(device.Root() + QStringLiteral("/My Storage/Podcasts/Show/before.mp3"));

    const QString first = elsewhere.filePath(QStringLiteral("Podcasts"));
    CliRun run = Cli({QStringLiteral("options"), QStringLiteral("--folder"), first});
    ASSERT_EQ(run.exitCode, 0) << run.err.constData();
    EXPECT_TRUE(QFileInfo(first).isDir());
    // The new folder is where My Storage is now; the old file stayed put.
    Write(first + QStringLiteral("/Podcasts/Show/after.mp3"));
    EXPECT_TRUE(QFile::exists(device.Root() + QStringLiteral("/My Storage/Podcasts/Show/before.mp3")));
    EXPECT_EQ(Library(), QStringList({QStringLiteral("after.mp3"), QStringLiteral("before.mp3")}));

    // The same folder again changes nothing; a second folder keeps both earlier ones.
    ASSERT_EQ(Cli({QStringLiteral("options"), QStringLiteral("--folder"), first}).exitCode, 0);
    const QString second = elsewhere.filePath(QStringLiteral("Music"));
    ASSERT_EQ(Cli({QStringLiteral("options"), QStringLiteral("--folder"), second}).exitCode, 0);
    Write(second + QStringLiteral("/Podcasts/Other/latest.mp3"));
    EXPECT_EQ(Library(),
        QStringList(
            {QStringLiteral("after.mp3"), QStringLiteral("before.mp3"), QStringLiteral("latest.mp3")}));

    // Back to the first folder: it is My Storage again, listed once.
    ASSERT_EQ(Cli({QStringLiteral("options"), QStringLiteral("--folder"), first}).exitCode, 0);
    EXPECT_EQ(Library(),
        QStringList(
            {QStringLiteral("after.mp3"), QStringLiteral("before.mp3"), QStringLiteral("latest.mp3")}));
}

TEST_F(StorageFolder, AFolderThatIsNotOneOrHoldsTheDeviceIsRefused)
{
    Write(elsewhere.filePath(QStringLiteral("a-file")));
    const struct {
        QString path;
        int exitCode;
    } cases[] = {
        {elsewhere.filePath(QStringLiteral("a-file")), 1},
        {device.Root() + QStringLiteral("/Inside"), 2},
        {QFileInfo(device.Root()).path(), 2},
    };
    for (const auto& c : cases) {
        const CliRun run = Cli({QStringLiteral("options"), QStringLiteral("--folder"), c.path});
        EXPECT_EQ(run.exitCode, c.exitCode) << qPrintable(c.path) << run.err.constData();
    }
    EXPECT_FALSE(QFileInfo::exists(device.Root() + QStringLiteral("/Inside")));
    // Nothing was mapped: My Storage is the device's own folder still.
    Write(device.Root() + QStringLiteral("/My Storage/Podcasts/Show/here.mp3"));
    EXPECT_EQ(Library(), QStringList({QStringLiteral("here.mp3")}));
}

#endif
