// SPDX-License-Identifier: MIT
#include "helpers/TempDevice.h"
#include "helpers/TestSession.h"
#include "platform/Device.h"
#include "platform/Registry.h"
#include "platform/Trace.h"
#include "settings/CSettings.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using platform::Hive;
using platform::Registry;

namespace {

const QString kKey = QStringLiteral("Software\\norvale\\TobrinPlayer\\Settings");

std::optional<std::uint32_t> Dword(const Registry& registry, const char* name)
{
    return registry.GetDword(Hive::CurrentUser, kKey, QLatin1String(name));
}
std::optional<QString> Text(const Registry& registry, const char* name)
{
    return registry.GetString(Hive::CurrentUser, kKey, QLatin1String(name));
}

class SettingsTest : public ::testing::Test {
protected:
    void TearDown() override { CSettings::SaveAndDestroy(); }
    TempDevice device;
    TestSession session {device};
};

} // namespace

TEST_F(SettingsTest, FirstStartWritesAllSevenValues)
{
    device.MakeFolder(QStringLiteral("\\My Storage"));
    ASSERT_TRUE(CSettings::CreateAndLoad(session.Registry()));
    EXPECT_EQ(Text(session.Registry(), "XmlPath"), QStringLiteral("\\Program Files\\Podcasts\\xml"));
    EXPECT_EQ(Text(session.Registry(), "Mydevice"), QStringLiteral("\\My Documents\\Podcasts"));
    EXPECT_EQ(Text(session.Registry(), "MyStorage"), QStringLiteral("\\My Storage\\Podcasts"));
    EXPECT_EQ(Text(session.Registry(), "StorageCard"), QString()); // written, but no card
    EXPECT_EQ(Dword(session.Registry(), "DefaultStorageBackup"), 1u);
    EXPECT_EQ(Dword(session.Registry(), "DefaultStorage"), 1u);
    EXPECT_FALSE(Dword(session.Registry(), "LibrarySortMode").has_value()); // only Save writes it
    CSettings::SaveAndDestroy();
    EXPECT_EQ(Dword(session.Registry(), "LibrarySortMode"), 0u);

    EXPECT_EQ(CSettings::GetDefaultStorage(), 0u); // no instance any more
    EXPECT_EQ(CSettings::GetDownloadRoot(), QString());
}

struct RestoreCase {
    std::uint32_t backup;
    std::uint32_t storage;
    std::uint32_t expected;
};

class SettingsRestore : public SettingsTest, public ::testing::WithParamInterface<RestoreCase> { };

TEST_P(SettingsRestore, LoadTakesTheUserChoiceBackUnlessTheFallBackWentToMyDevice)
{
    session.Registry().SetDword(
        Hive::CurrentUser, kKey, QStringLiteral("DefaultStorageBackup"), GetParam().backup);
    session.Registry().SetDword(
        Hive::CurrentUser, kKey, QStringLiteral("DefaultStorage"), GetParam().storage);
    ASSERT_TRUE(CSettings::CreateAndLoad(session.Registry()));
    EXPECT_EQ(CSettings::GetDefaultStorage(), GetParam().expected);
    EXPECT_EQ(Dword(session.Registry(), "DefaultStorage"), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, SettingsRestore,
    ::testing::Values(
        RestoreCase {2, 1, 2}, RestoreCase {2, 0, 0}, RestoreCase {0, 2, 2}, RestoreCase {1, 2, 1}));

TEST_F(SettingsTest, PathsFollowTheStorageProfiles)
{
    ASSERT_TRUE(CSettings::CreateAndLoad(session.Registry()));
    CSettings::SetDefaultStorage(2);
    EXPECT_EQ(CSettings::GetStorageCardPath(), QString());
    EXPECT_EQ(CSettings::GetDownloadRoot(QStringLiteral("Show")), QString()); // no card: not available

    device.MakeFolder(QStringLiteral("\\Storage Card"));
    EXPECT_EQ(
        CSettings::GetDownloadRoot(QStringLiteral("Show")), QStringLiteral("\\Storage Card\\Podcasts\\Show"));
    EXPECT_EQ(Text(session.Registry(), "StorageCard"), QStringLiteral("\\Storage Card\\Podcasts"));

    CSettings::SetDefaultStorage(0);
    EXPECT_EQ(CSettings::GetDownloadRoot(), QStringLiteral("\\My Documents\\Podcasts"));
    EXPECT_EQ(CSettings::GetSubscriptionFilePath(),
        QStringLiteral("\\Program Files\\Podcasts\\xml\\Podcasts.opml"));
    EXPECT_EQ(CSettings::GetFeedCachePath(QStringLiteral("_temp_")),
        QStringLiteral("\\Program Files\\Podcasts\\xml\\_temp_.xml"));
}

TEST_F(SettingsTest, EmptyStoredMyDeviceIsRecomputedAtFirstUse)
{
    session.Registry().SetString(Hive::CurrentUser, kKey, QStringLiteral("Mydevice"), QString());
    ASSERT_TRUE(CSettings::CreateAndLoad(session.Registry()));
    EXPECT_EQ(Text(session.Registry(), "Mydevice"), QString());
    EXPECT_EQ(CSettings::GetMyDevicePath(QStringLiteral("a")), QStringLiteral("\\My Documents\\Podcasts\\a"));
    EXPECT_EQ(Text(session.Registry(), "Mydevice"), QStringLiteral("\\My Documents\\Podcasts"));
}

TEST_F(SettingsTest, SettersWriteOnlyChangedValues)
{
    ASSERT_TRUE(CSettings::CreateAndLoad(session.Registry()));
    session.Registry().SetDword(Hive::CurrentUser, kKey, QStringLiteral("LibrarySortMode"), 7);
    CSettings::SetLibrarySortMode(0); // equal to the loaded value: nothing written
    EXPECT_EQ(Dword(session.Registry(), "LibrarySortMode"), 7u);
    CSettings::SetLibrarySortMode(3);
    EXPECT_EQ(Dword(session.Registry(), "LibrarySortMode"), 3u);
    EXPECT_TRUE(CSettings::SetDefaultStorageBackup(2));
    EXPECT_EQ(Dword(session.Registry(), "DefaultStorageBackup"), 2u);
}

TEST_F(SettingsTest, MakePodcastsFolderCreatesTheChain)
{
    EXPECT_EQ(CSettings::MakePodcastsFolder(), QStringLiteral("\\My Documents\\Podcasts"));
    EXPECT_TRUE(QFileInfo(device.Host(QStringLiteral("\\My Documents\\Podcasts"))).isDir());
    EXPECT_EQ(CSettings::MakePodcastsFolder(QStringLiteral("\\Export\\Here")),
        QStringLiteral("\\Export\\Here\\Podcasts"));
    EXPECT_TRUE(QFileInfo(device.Host(QStringLiteral("\\Export\\Here\\Podcasts"))).isDir());
}

TEST_F(SettingsTest, UpdateStorageCardPathRestoresAndTraces)
{
    ASSERT_TRUE(CSettings::CreateAndLoad(session.Registry()));
    CSettings::SetDefaultStorageBackup(2);
    CSettings::SetDefaultStorage(1);
    device.MakeFolder(QStringLiteral("\\Storage Card"));
    platform::TraceCapture trace;
    CSettings::UpdateStorageCardPath(true);
    EXPECT_EQ(CSettings::GetDefaultStorage(), 2u);
    EXPECT_EQ(Dword(session.Registry(), "DefaultStorage"), 1u); // memory only until Save
    const QStringList expected = {
        QStringLiteral("<TobPly> : [CSettings::UpdateStorageCardPath] Change [1] --> [2]\r\n"),
        QStringLiteral("<TobPly> : [CSettings::UpdateStorageCardPath] Change [2] --> [2]\r\n"),
        QStringLiteral("<TobPly> : [CSettings::UpdateStorageCardPath] DS = [\\Storage Card\\Podcasts]\r\n"),
    };
    QStringList tob;
    for (const QString& l : trace.Lines())
        if (l.startsWith(QLatin1String("<TobPly>")))
            tob.append(l);
    EXPECT_EQ(tob, expected);

    device.RemoveFolder(QStringLiteral("\\My Storage"));
    CSettings::UpdateMyStoragePath(false);
    EXPECT_EQ(Text(session.Registry(), "MyStorage"), QString());
}

TEST_F(SettingsTest, FirstStartMakesTheInternalStorageSoTheFirstDownloadHasARoot)
{
    ASSERT_FALSE(QFileInfo::exists(device.Host(QStringLiteral("\\My Storage"))));
    ASSERT_TRUE(CSettings::CreateAndLoad(session.Registry()));
    EXPECT_TRUE(QFileInfo(device.Host(QStringLiteral("\\My Storage"))).isDir());
    EXPECT_EQ(CSettings::GetDefaultStorage(), 1u);
    EXPECT_EQ(CSettings::GetDownloadRoot(), QStringLiteral("\\My Storage\\Podcasts"));

    // Only the first start does so: a folder the user took away stays away.
    CSettings::SaveAndDestroy();
    device.RemoveFolder(QStringLiteral("\\My Storage"));
    ASSERT_TRUE(CSettings::CreateAndLoad(session.Registry()));
    EXPECT_FALSE(QFileInfo::exists(device.Host(QStringLiteral("\\My Storage"))));
    EXPECT_EQ(CSettings::GetDownloadRoot(), QString());
}

TEST_F(SettingsTest, FirstStartNeverCreatesAMountPointAndTakesMyDeviceInstead)
{
    QTemporaryDir media;
    const QString mountPoint = media.filePath(QStringLiteral("STICK"));
    session.Registry().SetString(
        Hive::LocalMachine, QStringLiteral("Platform\\Mounts"), QStringLiteral("My Storage"), mountPoint);
    session.Open(device.Root()); // reads the mapping
    ASSERT_TRUE(CSettings::CreateAndLoad(session.Registry()));
    EXPECT_FALSE(QFileInfo::exists(mountPoint));
    EXPECT_FALSE(QFileInfo::exists(device.Root() + QStringLiteral("/My Storage")));
    EXPECT_EQ(CSettings::GetDefaultStorage(), 0u);
    EXPECT_EQ(Dword(session.Registry(), "DefaultStorageBackup"), 0u);
    EXPECT_EQ(CSettings::GetDownloadRoot(), QStringLiteral("\\My Documents\\Podcasts"));
}

TEST_F(SettingsTest, TheExitSaveWritesWhatThisProgramChangedAndKeepsWhatAnotherSetMeanwhile)
{
    device.MakeFolder(QStringLiteral("\\My Storage"));
    ASSERT_TRUE(CSettings::CreateAndLoad(session.Registry()));
    // The command-line tool, say, changes the store while the window runs.
    session.Registry().SetDword(Hive::CurrentUser, kKey, QStringLiteral("DefaultStorage"), 0);
    session.Registry().SetString(
        Hive::CurrentUser, kKey, QStringLiteral("XmlPath"), QStringLiteral("\\Feeds"));
    CSettings::SetLibrarySortMode(3);
    CSettings::SaveAndDestroy();
    EXPECT_EQ(Dword(session.Registry(), "DefaultStorage"), 0u);
    EXPECT_EQ(Text(session.Registry(), "XmlPath"), QStringLiteral("\\Feeds"));
    EXPECT_EQ(Dword(session.Registry(), "LibrarySortMode"), 3u);

    // A choice this program made in memory only is still written at exit.
    ASSERT_TRUE(CSettings::CreateAndLoad(session.Registry()));
    CSettings::SetDefaultStorageBackup(1);
    CSettings::RestoreDefaultStorageInMemory();
    EXPECT_EQ(Dword(session.Registry(), "DefaultStorage"), 0u);
    CSettings::SaveAndDestroy();
    EXPECT_EQ(Dword(session.Registry(), "DefaultStorage"), 1u);
}

TEST_F(SettingsTest, ReloadTakesWhatAnotherProgramChangedAndKeepsThisProgramsFallBack)
{
    device.MakeFolder(QStringLiteral("\\My Storage"));
    ASSERT_TRUE(CSettings::CreateAndLoad(session.Registry()));
    EXPECT_FALSE(CSettings::Reload()); // nothing changed: this program's own values

    // A storage fall-back held in memory, as while a card is away.
    CSettings::SetDefaultStorageBackup(0);
    CSettings::RestoreDefaultStorageInMemory();
    ASSERT_EQ(CSettings::GetDefaultStorage(), 0u);
    ASSERT_EQ(Dword(session.Registry(), "DefaultStorage"), 1u);

    // Another program changes the sort mode and the feed folder only.
    session.Registry().SetDword(Hive::CurrentUser, kKey, QStringLiteral("LibrarySortMode"), 2);
    session.Registry().SetString(
        Hive::CurrentUser, kKey, QStringLiteral("XmlPath"), QStringLiteral("\\Feeds"));
    EXPECT_TRUE(CSettings::Reload());
    EXPECT_EQ(CSettings::GetLibrarySortMode(), 2u);
    EXPECT_EQ(CSettings::GetSubscriptionFilePath(), QStringLiteral("\\Feeds\\Podcasts.opml"));
    EXPECT_EQ(CSettings::GetDefaultStorage(), 0u);

    // Then the storage: its choice wins over the fall-back.
    session.Registry().SetDword(Hive::CurrentUser, kKey, QStringLiteral("DefaultStorage"), 2);
    session.Registry().SetDword(Hive::CurrentUser, kKey, QStringLiteral("DefaultStorageBackup"), 2);
    EXPECT_TRUE(CSettings::Reload());
    EXPECT_EQ(CSettings::GetDefaultStorage(), 2u);
    EXPECT_EQ(CSettings::GetDefaultStorageBackup(), 2u);

    // A feed folder in the user's home folder is refused as at a start, and
    // the exit save puts this program's back.
    session.Registry().SetString(
        Hive::CurrentUser, kKey, QStringLiteral("XmlPath"), QStringLiteral("\\Home\\feeds"));
    CSettings::Reload();
    EXPECT_EQ(CSettings::GetXmlPath(), QStringLiteral("\\Feeds"));
    CSettings::SaveAndDestroy();
    EXPECT_EQ(Text(session.Registry(), "XmlPath"), QStringLiteral("\\Feeds"));
    EXPECT_EQ(Dword(session.Registry(), "DefaultStorage"), 2u);
}
