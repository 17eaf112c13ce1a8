// SPDX-License-Identifier: MIT
#include "helpers/TempDevice.h"
#include "helpers/TestSession.h"
#include "platform/Registry.h"
#include "util/FileUtil.h"
#include "util/PartialFileLock.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// Tests the path helpers, the tree walk and the download clean-up. Splitting and joining are
// checked as plain string work, the splits from a table of cases. The other tests build a
// TempDevice and then a TestSession on it, call the helpers with backslash paths, and check return
// values or look at the real files through device.Host. The clean-up tests also set up a held
// PartialFileLock and links that lead out of the device, because neither a busy partial file nor a
// link's target may be deleted.
struct SplitCase {
    const char* path;
    const char* folder;
    const char* name;
    const char* extension;
};
class SplitPathCases : public ::testing::TestWithParam<SplitCase> { };
TEST_P(SplitPathCases, FolderNameAndExtension)
{
    const PathParts parts = SplitPath(QString::fromUtf8(GetParam().path));
    EXPECT_EQ(parts.folder, QString::fromUtf8(GetParam().folder));
    EXPECT_EQ(parts.name, QString::fromUtf8(GetParam().name));
    EXPECT_EQ(parts.extension, QString::fromUtf8(GetParam().extension));
}
// The last dot of the last path part divides name from extension, so c.tar.gz gives c.tar and gz,
// while the dot in \a.b\c belongs to the folder and is ignored. Without a dot in the last part,
// name and extension are both empty: \a\b yields only the folder \a.
INSTANTIATE_TEST_SUITE_P(Cases, SplitPathCases,
    ::testing::Values(SplitCase {"\\a\\b\\c.mp3", "\\a\\b", "c", "mp3"},
        SplitCase {"c.tar.gz", "", "c.tar", "gz"}, SplitCase {"\\a.b\\c", "\\a.b", "", ""},
        SplitCase {"\\a\\b", "\\a", "", ""}, SplitCase {"\\a\\.hidden", "\\a", "", "hidden"}));

TEST(JoinPath, RebuildsFolderNameExtension)
{
    // The round trip needs a dot in the last part. For \a\b the three parts are \a, empty and
    // empty, so b could not be put back from them.
    EXPECT_EQ(JoinPath(SplitPath(QStringLiteral("\\a\\b\\c.mp3"))), QStringLiteral("\\a\\b\\c.mp3"));
}

TEST(CreateFolderPath, CreatesEveryMissingFolder)
{
    TempDevice device;
    // The session is built on the device, so it is declared second and destroyed first.
    TestSession session {device};
    // The forward slash in A/B separates folders too; the next check finds B inside A.
    EXPECT_TRUE(CreateFolderPath(QStringLiteral("\\My Documents\\Podcasts\\A/B\\C")));
    EXPECT_TRUE(QFileInfo(device.Host(QStringLiteral("\\My Documents\\Podcasts\\A\\B\\C"))).isDir());
    EXPECT_TRUE(CreateFolderPath(QStringLiteral("\\My Documents\\Podcasts"))); // exists: true at once
    device.WriteFile(QStringLiteral("\\file"), "x");
    EXPECT_FALSE(CreateFolderPath(QStringLiteral("\\file\\sub"))); // a file is in the way
    // One name of 300 characters is over the 255 that common file systems accept, so creation has
    // to report failure.
    EXPECT_FALSE(CreateFolderPath(QStringLiteral("\\") + QString(300, QLatin1Char('a'))));
    EXPECT_TRUE(PathExists(QStringLiteral("\\file")));
    EXPECT_FALSE(PathExists(QString()));
    EXPECT_TRUE(IsFile(QStringLiteral("\\file")));
    EXPECT_TRUE(IsFolder(QStringLiteral("\\My Documents")));
    EXPECT_FALSE(IsFolder(QStringLiteral("\\file")));
}

TEST(WalkTree, VisitsDepthFirstAndStopsWhenAsked)
{
    TempDevice device;
    TestSession session {device};
    device.WriteFile(QStringLiteral("\\w\\a\\1.txt"), "1");
    device.WriteFile(QStringLiteral("\\w\\b.txt"), "2");
    QStringList seen;
    // Returning true from the callback keeps the walk going. A folder is reported before its
    // contents, the starting folder is not reported, and *.* also matches a, which has no dot.
    EXPECT_TRUE(WalkTree(
        QStringLiteral("\\w"), QStringLiteral("*.*"),
        [&](const QString& path, std::uint32_t, void*) {
            seen.append(path);
            return true;
        },
        nullptr));
    EXPECT_EQ(seen,
        (QStringList {
            QStringLiteral("\\w\\a"), QStringLiteral("\\w\\a\\1.txt"), QStringLiteral("\\w\\b.txt")}));

    seen.clear();
    // The callback's false ends the walk and becomes its result. Only \w\a and 1.txt are seen,
    // hence the size of 2; b.txt is never reached. The trailing backslash on the root must not
    // change this.
    EXPECT_FALSE(WalkTree(
        QStringLiteral("\\w\\"), QStringLiteral("*.*"),
        [&](const QString& path, std::uint32_t, void*) {
            seen.append(path);
            return !path.endsWith(QLatin1String("1.txt"));
        },
        nullptr));
    EXPECT_EQ(seen.size(), 2);
    // A missing root counts as a completed walk. The callback would return false, so a true result
    // also shows that it was not called.
    EXPECT_TRUE(WalkTree(
        QStringLiteral("\\missing"), QStringLiteral("*.*"),
        [](const QString&, std::uint32_t, void*) { return false; }, nullptr));
}

TEST(RemoveDownloadLeftovers, DeletesPartialAndEmptyFilesOnly)
{
    TempDevice device;
    TestSession session {device};
    device.WriteFile(QStringLiteral("\\d\\x.qdl"), "partial");
    // The mixed-case extension must match as well, and in a subfolder.
    device.WriteFile(QStringLiteral("\\d\\sub\\y.Qdl"), "partial");
    device.WriteFile(QStringLiteral("\\d\\empty.mp3"), "");
    device.WriteFile(QStringLiteral("\\d\\full.mp3"), "audio");
    device.MakeFolder(QStringLiteral("\\d\\emptyfolder"));
    RemoveDownloadLeftovers(QStringLiteral("\\d"));
    EXPECT_FALSE(QFileInfo::exists(device.Host(QStringLiteral("\\d\\x.qdl"))));
    EXPECT_FALSE(QFileInfo::exists(device.Host(QStringLiteral("\\d\\sub\\y.Qdl"))));
    EXPECT_FALSE(QFileInfo::exists(device.Host(QStringLiteral("\\d\\empty.mp3"))));
    EXPECT_TRUE(QFileInfo::exists(device.Host(QStringLiteral("\\d\\full.mp3"))));
    EXPECT_TRUE(QFileInfo(device.Host(QStringLiteral("\\d\\emptyfolder"))).isDir());
}

TEST(RemoveDownloadLeftovers, LeavesAPartialFileADownloadHoldsAndRemovesStaleLocks)
{
    TempDevice device;
    TestSession session {device};
    device.WriteFile(QStringLiteral("\\d\\busy.qdl"), "being written");
    PartialFileLock busy;
    // Everything below depends on the lock being held, so a failure here ends the test. Acquire
    // also leaves busy.qdl.lock on disk, which is checked later although the test never writes it.
    ASSERT_EQ(busy.Acquire(QStringLiteral("\\d\\busy.qdl")), PartialFileLock::Take::Held);
    // What a killed download leaves: its partial file and its lock file, or
    // the lock file alone; their lock died with the process.
    device.WriteFile(QStringLiteral("\\d\\stale.qdl"), "cut short");
    device.WriteFile(QStringLiteral("\\d\\stale.qdl.lock"), "");
    device.WriteFile(QStringLiteral("\\d\\Show\\orphan.qdl.lock"), "");
    RemoveDownloadLeftovers(QStringLiteral("\\d"));
    const auto there
        = [&](const char* path) { return QFileInfo::exists(device.Host(QString::fromLatin1(path))); };
    EXPECT_TRUE(there("\\d\\busy.qdl"));
    EXPECT_TRUE(there("\\d\\busy.qdl.lock"));
    EXPECT_FALSE(there("\\d\\stale.qdl"));
    EXPECT_FALSE(there("\\d\\stale.qdl.lock"));
    EXPECT_FALSE(there("\\d\\Show\\orphan.qdl.lock"));

    // Ended, the download no longer holds it: the next clean-up removes it.
    busy.Release();
    RemoveDownloadLeftovers(QStringLiteral("\\d"));
    EXPECT_FALSE(there("\\d\\busy.qdl"));
    // This holds whether Release or the clean-up removed the lock file; the test does not tell
    // them apart.
    EXPECT_FALSE(there("\\d\\busy.qdl.lock"));
}

TEST(RemoveDownloadLeftovers, NeverFollowsOrDeletesThroughALink)
{
    TempDevice device;
    TestSession session {device};
    QTemporaryDir outside;
    // The QFile is closed when the lambda returns, so the bytes are on disk before the clean-up
    // runs.
    const auto write = [](const QString& path, const QByteArray& bytes) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    // Each outside file meets one condition for deletion, a .qdl extension or zero size, so a
    // clean-up that followed links would remove it.
    write(outside.filePath(QStringLiteral("victim.qdl")), "someone's partial file");
    write(outside.filePath(QStringLiteral("empty.txt")), "");
    device.WriteFile(QStringLiteral("\\d\\Show\\x.qdl"), "partial");
    // Links inside a download folder to a folder and to files outside the device.
    ASSERT_TRUE(QFile::link(outside.path(), device.Host(QStringLiteral("\\d\\Show\\away"))));
    ASSERT_TRUE(QFile::link(
        outside.filePath(QStringLiteral("empty.txt")), device.Host(QStringLiteral("\\d\\link.mp3"))));
    ASSERT_TRUE(QFile::link(
        outside.filePath(QStringLiteral("victim.qdl")), device.Host(QStringLiteral("\\d\\link.qdl"))));

    QStringList seen;
    WalkTree(
        QStringLiteral("\\d"), QStringLiteral("*.*"),
        [&](const QString& path, std::uint32_t, void*) {
            seen.append(path);
            return true;
        },
        nullptr);
    // Only the content behind the link is ruled out here; whether the walk reports away itself is
    // left open.
    EXPECT_FALSE(seen.contains(QStringLiteral("\\d\\Show\\away\\victim.qdl")))
        << seen.join(u' ').toStdString();

    RemoveDownloadLeftovers(QStringLiteral("\\d"));
    // Proves that the clean-up did enter Show, the folder that also holds the away link, so the
    // survival of the outside files is not due to a skipped folder.
    EXPECT_FALSE(QFileInfo::exists(device.Host(QStringLiteral("\\d\\Show\\x.qdl"))));
    EXPECT_TRUE(QFileInfo::exists(outside.filePath(QStringLiteral("victim.qdl"))));
    EXPECT_TRUE(QFileInfo::exists(outside.filePath(QStringLiteral("empty.txt"))));
    // isSymLink looks at the link itself, whereas exists follows it to the target. The link has to
    // stay even though its own name ends in .qdl.
    EXPECT_TRUE(QFileInfo(device.Host(QStringLiteral("\\d\\link.qdl"))).isSymLink());
    EXPECT_TRUE(QFileInfo(device.Host(QStringLiteral("\\d\\Show\\away"))).isSymLink());
}
