// SPDX-License-Identifier: MIT
#include "helpers/ScopedEnv.h"
#include "helpers/TempDevice.h"
#include "helpers/TestSession.h"
#include "platform/Device.h"
#include "platform/FileSystem.h"
#include "platform/Registry.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using platform::Device;
using platform::FileSystem;

// One row of the normalising table: a device path as a caller may write it, and the one spelling
// Device::Normalize must give back. Both are plain C strings that the test converts from UTF-8
// before comparing.
struct PathCase {
    const char* device;
    const char* normal;
};

class DevicePathNormalize : public ::testing::TestWithParam<PathCase> { };

// No device or session is set up and none of the folders in the table is created, so Normalize is
// checked purely as work on the text of the path.
TEST_P(DevicePathNormalize, ResolvesSeparatorsAndDotsWithoutLeavingTheRoot)
{
    EXPECT_EQ(Device::Normalize(QString::fromUtf8(GetParam().device)), QString::fromUtf8(GetParam().normal));
}

// In "\a\..\..\..\etc\passwd" the first ".." removes "a", the other two find nothing left to
// remove and stay at the root, and "etc" and "passwd" then follow, which gives "\etc\passwd".
// Slashes become backslashes, doubled and trailing separators go, and a path without a leading
// separator counts from the root. The empty path is the root itself, not an empty string.
INSTANTIATE_TEST_SUITE_P(Cases, DevicePathNormalize,
    ::testing::Values(PathCase {"\\My Documents\\Podcasts", "\\My Documents\\Podcasts"},
        PathCase {"/My Documents/Podcasts/", "\\My Documents\\Podcasts"},
        PathCase {"\\a\\.\\b\\\\c", "\\a\\b\\c"}, PathCase {"\\a\\..\\..\\..\\etc\\passwd", "\\etc\\passwd"},
        PathCase {"..\\..", "\\"}, PathCase {"\\a\\b\\..", "\\a"}, PathCase {"", "\\"}));

// The check works on the host path as text: whatever the device path looks like, the result must
// be the root itself or something below it.
TEST(DevicePaths, NeverMapOutsideTheRootOrAMappedFolder)
{
    // Locals are destroyed in reverse order, so the session, which is built from the device, ends
    // before the device does. Keep this order of declaration.
    TempDevice device;
    TestSession session {device};
    // absolutePath() removes redundant dots and separators, so the string can be compared with the
    // results of ToHostPath.
    const QString root = QDir(device.Root()).absolutePath();
    for (const char* p :
        {"\\..\\..\\etc\\passwd", "/../../tmp", "\\Windows\\..\\..\\x", "..", "\\a/../../b"}) {
        const QString host = Device::ToHostPath(QString::fromUtf8(p));
        // The slash added to the root matters: without it a sibling folder whose name merely
        // begins like the root's would pass. "\Windows\..\..\x", for example, has to end up as
        // root + "/x".
        EXPECT_TRUE(host == root || host.startsWith(root + QLatin1Char('/')))
            << p << " -> " << host.toStdString();
    }
    // The zero character is added as a QChar because a C string literal would end at it. Such a
    // path is refused as a whole and gives an empty result instead of being cut down to "\a".
    EXPECT_TRUE(Device::ToHostPath(QStringLiteral("\\a") + QChar(0) + QStringLiteral("b")).isEmpty());
    // A null path has no host path, although Normalize turns empty text into the root.
    EXPECT_TRUE(Device::ToHostPath(QString()).isEmpty());

    QTemporaryDir card;
    // The mapping belongs to Device and not to a local object, so it stays until UnmapFolder is
    // called further down.
    Device::MapFolder(QStringLiteral("Storage Card"), card.path());
    const QString cardRoot = QDir(card.path()).absolutePath();
    EXPECT_EQ(Device::ToHostPath(QStringLiteral("\\Storage Card\\Podcasts")),
        cardRoot + QStringLiteral("/Podcasts"));
    // The mapped name is found without regard to case, and the mapped folder itself gives the bare
    // host folder without a trailing slash.
    EXPECT_EQ(Device::ToHostPath(QStringLiteral("\\storage card")), cardRoot);
    // ".." inside the mapped folder is resolved on the device path first.
    EXPECT_EQ(Device::ToHostPath(QStringLiteral("\\Storage Card\\..\\..\\x")), root + QStringLiteral("/x"));
    // With the mapping gone the same name falls back to an ordinary folder below the device root,
    // whether or not that folder exists.
    Device::UnmapFolder(QStringLiteral("Storage Card"));
    EXPECT_EQ(Device::ToHostPath(QStringLiteral("\\Storage Card")), root + QStringLiteral("/Storage Card"));
}

TEST(DevicePaths, RootComesFromTheEnvironmentAndGetsTheSpecialFolders)
{
    QTemporaryDir dir;
    // The variable is set for the whole process and nothing restores it by itself. The checks up
    // to qunsetenv are EXPECTs, which carry on after a failure, so the cleanup is reached; an
    // ASSERT among them could return early and leave the variable set for later tests.
    qputenv("PODCASTS_DEVICE_ROOT", dir.path().toUtf8());
    // Without an argument Open takes the root from the variable, so the variable has to be set
    // first.
    EXPECT_TRUE(Device::Open());
    EXPECT_EQ(Device::Root(), QDir(dir.path()).absolutePath());
    // Nothing here creates these folders, so finding them shows that Open made them in the empty
    // root.
    EXPECT_TRUE(FileSystem::IsFolder(Device::SpecialFolderPath(platform::SpecialFolder::Personal)));
    EXPECT_TRUE(FileSystem::IsFolder(QStringLiteral("\\Program Files")));
    EXPECT_TRUE(FileSystem::IsFolder(QStringLiteral("\\Windows")));
    qunsetenv("PODCASTS_DEVICE_ROOT");
    TempDevice fresh; // back to a private device
}

// Switches from one root to another and back. Registry and folder mappings must both follow the
// root, with nothing carried over from the root that was open before.
TEST(DevicePaths, OpenTakesTheStoreOfItsRootAndTheFoldersThatStoreMaps)
{
    QTemporaryDir card;
    TempDevice other;
    TempDevice device;
    TestSession session {device};
    using platform::Hive;
    using platform::Registry;
    // The value name is the top-level device folder and the data is the host folder behind it.
    // Writing it changes only the store of the current root; the mapping is expected once that
    // root is opened again.
    session.Registry().SetString(
        Hive::LocalMachine, QStringLiteral("Platform\\Mounts"), QStringLiteral("Storage Card"), card.path());

    // An ASSERT, because after a failed switch the checks below would look at the store of the
    // wrong root.
    ASSERT_TRUE(session.Open(other.Root()));
    EXPECT_EQ(session.Registry().FilePath(), other.Root() + QStringLiteral("/Windows/registry.json"));
    EXPECT_FALSE(
        session.Registry()
            .GetString(Hive::LocalMachine, QStringLiteral("Platform\\Mounts"), QStringLiteral("Storage Card"))
            .has_value());
    // The card mapped in the first root's store must not leak into this one, so the name leads to
    // a folder below the other root.
    EXPECT_EQ(
        Device::ToHostPath(QStringLiteral("\\Storage Card")), other.Root() + QStringLiteral("/Storage Card"));

    // MapFolder is not called anywhere in this test, so the mapping that works after this call can
    // only have come from the store.
    ASSERT_TRUE(session.Open(device.Root()));
    EXPECT_EQ(Device::Root(), QDir(device.Root()).absolutePath());
    EXPECT_EQ(Device::ToHostPath(QStringLiteral("\\Storage Card\\Podcasts")),
        QDir(card.path()).absolutePath() + QStringLiteral("/Podcasts"));

    // A root below a plain file cannot be made.
    QFile file(other.Root() + QStringLiteral("/plain"));
    // Opening for writing is enough to create the file; it may stay empty.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    EXPECT_FALSE(Device::Open(file.fileName() + QStringLiteral("/device")));
}

// One row of the mount point rule: the device and inode numbers that stat would report for a
// folder and for its parent, and the expected verdict. The name becomes the suffix of the test's
// name, so it has to be unique and made of characters that GoogleTest accepts there.
struct DeviceCase {
    const char* name;
    dev_t folderDevice;
    ino_t folderInode;
    dev_t parentDevice;
    ino_t parentInode;
    bool ownDevice;
};

class MountPointRule : public ::testing::TestWithParam<DeviceCase> { };

// The rule is fed with made-up stat results, so a mounted card can be tested without mounting
// anything.
TEST_P(MountPointRule, AFolderOnItsParentsDeviceIsNoMountPoint)
{
    // The braces zero all fields, and only the device and inode numbers are filled in afterwards.
    // The keyword struct is needed because stat is also the name of a function.
    struct stat folder { };
    struct stat parent { };
    folder.st_dev = GetParam().folderDevice;
    folder.st_ino = GetParam().folderInode;
    parent.st_dev = GetParam().parentDevice;
    parent.st_ino = GetParam().parentInode;
    EXPECT_EQ(Device::IsOwnDevice(folder, parent), GetParam().ownDevice);
}

// Device 44 below a parent on 65024 means that something is mounted there. With 65024 on both
// sides the inodes decide: 813 below 812 is an ordinary subfolder, while 2 and 2 are the same
// folder, which happens at the root of a file system, as its parent is itself.
INSTANTIATE_TEST_SUITE_P(Cases, MountPointRule,
    ::testing::Values(DeviceCase {"CardMounted", 44, 1, 65024, 812, true},
        DeviceCase {"LeftBehindByAnUnmount", 65024, 813, 65024, 812, false},
        DeviceCase {"RootOfTheFileSystem", 65024, 2, 65024, 2, true}),
    [](const ::testing::TestParamInfo<DeviceCase>& info) { return std::string(info.param.name); });

// The folder an unmounted card leaves behind lies on the system disk: a card
// mapped onto a host folder is there only while something is mounted on it,
// unless the mapping says the folder is a plain one.
TEST(StoragePresence, AMappedFolderCountsOnlyAsAMountPointOrWhenMarkedPlain)
{
    TempDevice device;
    TestSession session {device};
    QTemporaryDir card;
    // The temporary folder is an ordinary directory on the same file system as its parent, so the
    // device rule does not count it as a mount point.
    EXPECT_FALSE(Device::IsMountPoint(card.path()));
    Device::MapFolder(QStringLiteral("Storage Card"), card.path());
    EXPECT_TRUE(FileSystem::IsFolder(QStringLiteral("\\Storage Card")));
    // IsFolder follows the mapping and finds the host folder, yet the storage counts as absent.
    // The two calls answer different questions and cannot stand in for each other.
    EXPECT_FALSE(Device::IsStoragePresent(QStringLiteral("\\Storage Card")));
    EXPECT_FALSE(Device::IsStoragePresent(QStringLiteral("\\storage card\\Podcasts")));
    // A folder of the device itself is there whenever it exists.
    device.MakeFolder(QStringLiteral("\\My Storage"));
    EXPECT_TRUE(Device::IsStoragePresent(QStringLiteral("\\My Storage")));
    EXPECT_FALSE(Device::IsStoragePresent(QStringLiteral("\\Elsewhere")));

    // Marked plain in the store, read at the next open.
    using platform::Hive;
    using platform::Registry;
    // The card was mapped by a direct call so far. The entry in the store makes the mapping part
    // of what the next Open reads.
    session.Registry().SetString(
        Hive::LocalMachine, QStringLiteral("Platform\\Mounts"), QStringLiteral("Storage Card"), card.path());
    ASSERT_TRUE(session.Open(device.Root()));
    // A mapping read from the store is treated like one made by hand: without the plain mark the
    // folder still does not count as present.
    EXPECT_FALSE(Device::IsStoragePresent(QStringLiteral("\\Storage Card")));
    // The value name has to be that of the mapped folder. The mark is tested only after another
    // Open, which is when the store's folder settings are read.
    session.Registry().SetDword(
        Hive::LocalMachine, QStringLiteral("Platform\\PlainFolders"), QStringLiteral("Storage Card"), 1);
    ASSERT_TRUE(session.Open(device.Root()));
    EXPECT_TRUE(Device::IsStoragePresent(QStringLiteral("\\Storage Card")));
    // Plain or not, a folder that is gone is absent.
    ASSERT_TRUE(card.remove());
    EXPECT_FALSE(Device::IsStoragePresent(QStringLiteral("\\Storage Card")));

    // The root of the host's file system is a mount point by the device rule.
    EXPECT_TRUE(Device::IsMountPoint(QStringLiteral("/")));
}

// The steps build on each other: the files made, copied and renamed early on are the ones that
// later steps expect to find or to miss.
TEST(FileSystemOps, CreateListRenameCopyDelete)
{
    TempDevice device;
    TestSession session {device};
    const QString base = QStringLiteral("\\My Documents\\t");
    // CreateFolder makes a single level. Neither "t" nor "x" exists yet, so the call fails instead
    // of creating the whole chain.
    EXPECT_FALSE(FileSystem::CreateFolder(base + QStringLiteral("\\x\\y"))); // parent missing
    EXPECT_TRUE(FileSystem::CreateFolder(base));
    EXPECT_FALSE(FileSystem::CreateFolder(base)); // exists already
    device.WriteFile(base + QStringLiteral("\\a.mp3"), "12345");
    device.WriteFile(base + QStringLiteral("\\b.txt"), "");

    const auto entries = FileSystem::ListFolder(base);
    // An ASSERT, because the checks below index into the list. They also rely on "a.mp3" coming
    // before "b.txt".
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].name, QStringLiteral("a.mp3"));
    EXPECT_EQ(entries[0].size, 5u);
    EXPECT_FALSE(entries[0].IsFolder());
    EXPECT_TRUE(entries[0].created.isValid());

    // With the last argument true an existing target makes the copy fail. The first call creates
    // "c.mp3" and the second is refused.
    EXPECT_TRUE(
        FileSystem::CopyFile(base + QStringLiteral("\\a.mp3"), base + QStringLiteral("\\c.mp3"), true));
    EXPECT_FALSE(
        FileSystem::CopyFile(base + QStringLiteral("\\b.txt"), base + QStringLiteral("\\c.mp3"), true));
    // "a.mp3" has 5 bytes and "b.txt" has none, so the size tells which of the two files "c.mp3"
    // holds.
    EXPECT_EQ(FileSystem::Stat(base + QStringLiteral("\\c.mp3"))->size, 5u); // not overwritten

    // Rename refuses an existing target as well, whereas the plain POSIX call would silently
    // replace it.
    EXPECT_FALSE(FileSystem::Rename(base + QStringLiteral("\\b.txt"), base + QStringLiteral("\\c.mp3")));
    EXPECT_TRUE(FileSystem::Rename(base + QStringLiteral("\\b.txt"), base + QStringLiteral("\\d.txt")));
    EXPECT_TRUE(FileSystem::IsFile(base + QStringLiteral("\\d.txt")));
    EXPECT_FALSE(FileSystem::Exists(base + QStringLiteral("\\b.txt")));

    EXPECT_TRUE(FileSystem::DeleteFile(base + QStringLiteral("\\d.txt")));
    // Deleting a file that is already gone counts as a failure, not as done.
    EXPECT_FALSE(FileSystem::DeleteFile(base + QStringLiteral("\\d.txt")));
    EXPECT_FALSE(FileSystem::DeleteFile(base)); // a folder is no file
    // With value_or(0) a missing answer fails the check instead of throwing.
    EXPECT_TRUE(FileSystem::FreeSpace(base).value_or(0) > 0);
    // No such folder exists on this device, and the answer is then an empty optional, not a free
    // space of zero.
    EXPECT_FALSE(FileSystem::FreeSpace(QStringLiteral("\\Storage Card")).has_value());
}

// The sizes differ on purpose of the check: 5 bytes for the real file and 7 for the link's target,
// so a size taken from the wrong file shows up.
TEST(FileSystemOps, ListFolderMarksLinksWithTheAttributesOfWhatTheyPointAt)
{
    TempDevice device;
    TestSession session {device};
    QTemporaryDir outside;
    QFile target(outside.filePath(QStringLiteral("t.mp3")));
    ASSERT_TRUE(target.open(QIODevice::WriteOnly));
    target.write("1234567");
    target.close();
    const QString base = QStringLiteral("\\My Documents\\l");
    device.WriteFile(base + QStringLiteral("\\a.mp3"), "12345");
    // The links are made with Qt directly, which knows nothing of device paths, so the folder's
    // host path is needed.
    const QString host = device.Host(base);
    ASSERT_TRUE(QFile::link(target.fileName(), host + QStringLiteral("/b.mp3")));
    ASSERT_TRUE(QFile::link(outside.path(), host + QStringLiteral("/c")));
    // A symbolic link can be made to a target that does not exist, so the call succeeds and leaves
    // a dangling link.
    ASSERT_TRUE(QFile::link(outside.filePath(QStringLiteral("gone")), host + QStringLiteral("/d")));

    const auto entries = FileSystem::ListFolder(base);
    ASSERT_EQ(entries.size(), 3u); // a link to nothing is not listed
    EXPECT_FALSE(entries[0].IsLink());
    EXPECT_EQ(entries[0].size, 5u);
    EXPECT_TRUE(entries[1].IsLink());
    EXPECT_FALSE(entries[1].IsFolder());
    // These are the 7 bytes of the target, not the length of the link itself.
    EXPECT_EQ(entries[1].size, 7u);
    EXPECT_TRUE(entries[2].IsLink());
    // A link to a folder reports both properties, so code that walks folders has to ask IsLink as
    // well if it must not follow links.
    EXPECT_TRUE(entries[2].IsFolder());
}

TEST(FileSystemOps, WriteAtomicallyReplacesWholeFiles)
{
    TempDevice device;
    TestSession session {device};
    const QString path = QStringLiteral("\\My Documents\\f.txt");
    ASSERT_TRUE(FileSystem::WriteAtomically(path, "first"));
    ASSERT_TRUE(FileSystem::WriteAtomically(path, "second"));
    EXPECT_EQ(FileSystem::ReadAll(path).value(), QByteArray("second"));
    // A missing parent folder is not created on the way; the write fails.
    EXPECT_FALSE(FileSystem::WriteAtomically(QStringLiteral("\\No Such Folder\\f.txt"), "x"));
    // The folder held nothing else before, so a single entry means that only "f.txt" is left after
    // both writes.
    EXPECT_EQ(FileSystem::ListFolder(QStringLiteral("\\My Documents")).size(), 1u); // no temporary left
}

TEST(DevicePaths, TheUserHomeIsTheTopLevelFolderHomeAndListedInTheRoot)
{
    QTemporaryDir home;
    QTemporaryDir card;
    // HOME is replaced before the device and the session are built, so everything they set up
    // already sees the temporary home. Being declared earlier, it also outlives both of them.
    ScopedEnv env("HOME", home.path().toUtf8());
    TempDevice device;
    TestSession session {device};
    QDir(home.path()).mkpath(QStringLiteral("Downloads"));
    const QString homeRoot = QDir(home.path()).absolutePath();
    // Only "Downloads" exists in the temporary home. The file itself need not exist, since mapping
    // a path does not require its target.
    EXPECT_EQ(Device::ToHostPath(QStringLiteral("\\Home\\Downloads\\subscriptions.opml")),
        homeRoot + QStringLiteral("/Downloads/subscriptions.opml"));
    EXPECT_TRUE(FileSystem::IsFolder(QStringLiteral("\\Home\\Downloads")));
    // ".." never leads from the home back into the rest of the host.
    EXPECT_EQ(
        Device::ToHostPath(QStringLiteral("\\Home\\..\\..\\etc")), device.Root() + QStringLiteral("/etc"));

    // The root lists the mapped folders like its own, a folder of the same
    // name in the device root giving way to the mapping.
    device.MakeFolder(QStringLiteral("\\Storage Card"));
    Device::MapFolder(QStringLiteral("Storage Card"), card.path());
    QStringList names;
    for (const auto& e : FileSystem::ListFolder(QStringLiteral("\\")))
        names << e.name;
    // Counting instead of a mere contains() also catches a name that is listed twice, once from
    // the mapping and once from the device root.
    EXPECT_EQ(names.count(QStringLiteral("Home")), 1) << names.join(u',').toStdString();
    EXPECT_EQ(names.count(QStringLiteral("Storage Card")), 1);
    EXPECT_TRUE(names.contains(QStringLiteral("My Documents")));
    Device::UnmapFolder(QStringLiteral("Storage Card"));

    // Case and the kind of slash do not matter, and ".." is resolved before the test: "\My
    // Documents\..\Home" becomes "\Home".
    for (const char* inside : {"\\Home", "\\home\\x", "/HOME/Downloads/a.opml", "\\My Documents\\..\\Home"})
        EXPECT_TRUE(Device::IsInHomeFolder(QString::fromUtf8(inside))) << inside;
    // "\Homework" shares only its first letters with the home folder, and a folder called Home
    // below another one is not the top-level one.
    for (const char* outside : {"\\", "\\Homework", "\\My Documents\\Home", "\\Storage Card"})
        EXPECT_FALSE(Device::IsInHomeFolder(QString::fromUtf8(outside))) << outside;
}
