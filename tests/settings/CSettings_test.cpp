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

// Runs the settings object against a temporary device and its registry, checking both what the
// getters return from memory and what ends up in the stored values. Tests usually arrange folders
// or registry values first and then call Load, since loading is where defaults, the storage choice
// and the folder paths are settled. After that they use setters, Save or Reload and read the
// registry directly through Dword and Text, so that a difference between memory and store shows
// up. The fixture is built anew for each test, so nothing carries over from one to the next.
const QString kKey = QStringLiteral("Software\\norvale\\TobrinPlayer\\Settings");

// An absent value comes back as an empty optional and not as 0, so a test can tell "never written"
// from "written as zero".
std::optional<std::uint32_t> Dword(const Registry& registry, const char* name)
{
    return registry.GetDword(Hive::CurrentUser, kKey, QLatin1String(name));
}
// Comparing the result with QString() demands that the value exists and is empty; a missing value
// does not compare equal.
std::optional<QString> Text(const Registry& registry, const char* name)
{
    return registry.GetString(Hive::CurrentUser, kKey, QLatin1String(name));
}

class SettingsTest : public ::testing::Test {
protected:
    // Must stay declared before session, which is constructed from it and has to be destroyed
    // first.
    TempDevice device;
    TestSession session {device};
};

} // namespace

TEST_F(SettingsTest, FirstStartWritesAllSevenValues)
{
    device.MakeFolder(QStringLiteral("\\My Storage"));
    ASSERT_TRUE(session.Settings().Load());
    EXPECT_EQ(Text(session.Registry(), "XmlPath"), QStringLiteral("\\Program Files\\Podcasts\\xml"));
    EXPECT_EQ(Text(session.Registry(), "Mydevice"), QStringLiteral("\\My Documents\\Podcasts"));
    EXPECT_EQ(Text(session.Registry(), "MyStorage"), QStringLiteral("\\My Storage\\Podcasts"));
    EXPECT_EQ(Text(session.Registry(), "StorageCard"), QString()); // written, but no card
    EXPECT_EQ(Dword(session.Registry(), "DefaultStorageBackup"), 1u);
    EXPECT_EQ(Dword(session.Registry(), "DefaultStorage"), 1u);
    EXPECT_FALSE(Dword(session.Registry(), "LibrarySortMode").has_value()); // only Save writes it
    session.Settings().Save();
    EXPECT_EQ(Dword(session.Registry(), "LibrarySortMode"), 0u);

    // The store holds DefaultStorage 1 by now, so the 0 below shows that constructing the object
    // does not read the store and that getters answer from memory.
    CSettings unloaded(session.Registry());
    EXPECT_EQ(unloaded.GetDefaultStorage(), 0u); // nothing loaded into it
    EXPECT_EQ(unloaded.GetDownloadRoot(), QString());
}

// The two storage values as stored before Load, and the one that must stand afterwards. In these
// tests 0 is the folder in My Documents, 1 is My Storage and 2 is the storage card.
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
    ASSERT_TRUE(session.Settings().Load());
    EXPECT_EQ(session.Settings().GetDefaultStorage(), GetParam().expected);
    // Load also writes the outcome back, so memory and store agree afterwards.
    EXPECT_EQ(Dword(session.Registry(), "DefaultStorage"), GetParam().expected);
}

// In these cases the backup wins when neither value is 0: {2, 1} gives 2 and {1, 2} gives 1. A
// stored 0 stays although the backup is 2, and a backup of 0 does not displace a stored 2.
INSTANTIATE_TEST_SUITE_P(Cases, SettingsRestore,
    ::testing::Values(
        RestoreCase {2, 1, 2}, RestoreCase {2, 0, 0}, RestoreCase {0, 2, 2}, RestoreCase {1, 2, 1}));

TEST_F(SettingsTest, PathsFollowTheStorageProfiles)
{
    ASSERT_TRUE(session.Settings().Load());
    session.Settings().SetDefaultStorage(2);
    EXPECT_EQ(session.Settings().GetStorageCardPath(), QString());
    EXPECT_EQ(
        session.Settings().GetDownloadRoot(QStringLiteral("Show")), QString()); // no card: not available

    // The folder appears after Load and no update is called, so GetDownloadRoot has to look for
    // the card itself.
    device.MakeFolder(QStringLiteral("\\Storage Card"));
    EXPECT_EQ(session.Settings().GetDownloadRoot(QStringLiteral("Show")),
        QStringLiteral("\\Storage Card\\Podcasts\\Show"));
    // Asking for the root also stored the card path it found, without the show's own folder.
    EXPECT_EQ(Text(session.Registry(), "StorageCard"), QStringLiteral("\\Storage Card\\Podcasts"));

    session.Settings().SetDefaultStorage(0);
    EXPECT_EQ(session.Settings().GetDownloadRoot(), QStringLiteral("\\My Documents\\Podcasts"));
    // Subscription and cache files come from the feed folder, not from the download root chosen
    // above. A cache name only gets ".xml" appended.
    EXPECT_EQ(session.Settings().GetSubscriptionFilePath(),
        QStringLiteral("\\Program Files\\Podcasts\\xml\\Podcasts.opml"));
    EXPECT_EQ(session.Settings().GetFeedCachePath(QStringLiteral("_temp_")),
        QStringLiteral("\\Program Files\\Podcasts\\xml\\_temp_.xml"));
}

TEST_F(SettingsTest, EmptyStoredMyDeviceIsRecomputedAtFirstUse)
{
    // An empty value counts as present, so Load leaves it alone, whereas a missing one is filled
    // in at the first start.
    session.Registry().SetString(Hive::CurrentUser, kKey, QStringLiteral("Mydevice"), QString());
    ASSERT_TRUE(session.Settings().Load());
    EXPECT_EQ(Text(session.Registry(), "Mydevice"), QString());
    // The first use computes the base path and stores it; the "a" is appended to the result only.
    EXPECT_EQ(session.Settings().GetMyDevicePath(QStringLiteral("a")),
        QStringLiteral("\\My Documents\\Podcasts\\a"));
    EXPECT_EQ(Text(session.Registry(), "Mydevice"), QStringLiteral("\\My Documents\\Podcasts"));
}

TEST_F(SettingsTest, SettersWriteOnlyChangedValues)
{
    ASSERT_TRUE(session.Settings().Load());
    // The 7 goes into the store behind the object's back, where the loaded value is still 0. A
    // setter that wrote regardless would replace it and so give itself away.
    session.Registry().SetDword(Hive::CurrentUser, kKey, QStringLiteral("LibrarySortMode"), 7);
    session.Settings().SetLibrarySortMode(0); // equal to the loaded value: nothing written
    EXPECT_EQ(Dword(session.Registry(), "LibrarySortMode"), 7u);
    session.Settings().SetLibrarySortMode(3);
    EXPECT_EQ(Dword(session.Registry(), "LibrarySortMode"), 3u);
    EXPECT_TRUE(session.Settings().SetDefaultStorageBackup(2));
    EXPECT_EQ(Dword(session.Registry(), "DefaultStorageBackup"), 2u);
}

TEST_F(SettingsTest, MakePodcastsFolderCreatesTheChain)
{
    EXPECT_EQ(CSettings::MakePodcastsFolder(), QStringLiteral("\\My Documents\\Podcasts"));
    EXPECT_TRUE(QFileInfo(device.Host(QStringLiteral("\\My Documents\\Podcasts"))).isDir());
    // This test makes neither Export nor Here, so the call has to create each level and then add
    // Podcasts below them.
    EXPECT_EQ(CSettings::MakePodcastsFolder(QStringLiteral("\\Export\\Here")),
        QStringLiteral("\\Export\\Here\\Podcasts"));
    EXPECT_TRUE(QFileInfo(device.Host(QStringLiteral("\\Export\\Here\\Podcasts"))).isDir());
}

TEST_F(SettingsTest, UpdateStorageCardPathRestoresAndTraces)
{
    ASSERT_TRUE(session.Settings().Load());
    // Sets up a fall-back: the user's choice is the card, 2, while 1 is in use because no card is
    // there yet.
    session.Settings().SetDefaultStorageBackup(2);
    session.Settings().SetDefaultStorage(1);
    device.MakeFolder(QStringLiteral("\\Storage Card"));
    // Capturing starts after the setup, so that lines traced by Load and the setters stay out of
    // the comparison.
    platform::TraceCapture trace;
    session.Settings().UpdateStorageCardPath(true);
    EXPECT_EQ(session.Settings().GetDefaultStorage(), 2u);
    EXPECT_EQ(Dword(session.Registry(), "DefaultStorage"), 1u); // memory only until Save
    // The order counts: first the change from 1 to the backup's 2, then a line where both sides
    // are already 2, then the resulting path.
    const QStringList expected = {
        QStringLiteral("<TobPly> : [CSettings::UpdateStorageCardPath] Change [1] --> [2]\r\n"),
        QStringLiteral("<TobPly> : [CSettings::UpdateStorageCardPath] Change [2] --> [2]\r\n"),
        QStringLiteral("<TobPly> : [CSettings::UpdateStorageCardPath] DS = [\\Storage Card\\Podcasts]\r\n"),
    };
    QStringList tob;
    // Lines with another prefix may be captured too and are not part of this check.
    for (const QString& l : trace.Lines())
        if (l.startsWith(QLatin1String("<TobPly>")))
            tob.append(l);
    EXPECT_EQ(tob, expected);

    // Load had created this folder. Once it is gone, the update stores an empty path, the same
    // form an absent card takes.
    device.RemoveFolder(QStringLiteral("\\My Storage"));
    session.Settings().UpdateMyStoragePath(false);
    EXPECT_EQ(Text(session.Registry(), "MyStorage"), QString());
}

TEST_F(SettingsTest, FirstStartMakesTheInternalStorageSoTheFirstDownloadHasARoot)
{
    // Guards the premise: if the device came with this folder, the checks below would prove
    // nothing.
    ASSERT_FALSE(QFileInfo::exists(device.Host(QStringLiteral("\\My Storage"))));
    ASSERT_TRUE(session.Settings().Load());
    EXPECT_TRUE(QFileInfo(device.Host(QStringLiteral("\\My Storage"))).isDir());
    EXPECT_EQ(session.Settings().GetDefaultStorage(), 1u);
    EXPECT_EQ(session.Settings().GetDownloadRoot(), QStringLiteral("\\My Storage\\Podcasts"));

    // Only the first start does so: a folder the user took away stays away.
    session.Settings().Save();
    device.RemoveFolder(QStringLiteral("\\My Storage"));
    ASSERT_TRUE(session.Settings().Load());
    EXPECT_FALSE(QFileInfo::exists(device.Host(QStringLiteral("\\My Storage"))));
    // The choice is still the internal storage, so the root is empty and no other location steps
    // in.
    EXPECT_EQ(session.Settings().GetDownloadRoot(), QString());
}

TEST_F(SettingsTest, FirstStartNeverCreatesAMountPointAndTakesMyDeviceInstead)
{
    // Only the parent folder exists; STICK itself does not, as when the medium is not mounted.
    QTemporaryDir media;
    const QString mountPoint = media.filePath(QStringLiteral("STICK"));
    session.Registry().SetString(
        Hive::LocalMachine, QStringLiteral("Platform\\Mounts"), QStringLiteral("My Storage"), mountPoint);
    // Has to come after the mapping is stored and before Load, or Load would work without it.
    session.Open(device.Root()); // reads the mapping
    ASSERT_TRUE(session.Settings().Load());
    EXPECT_FALSE(QFileInfo::exists(mountPoint));
    // A folder of the same name inside the device root would hide the missing medium just as well,
    // so it must not appear either.
    EXPECT_FALSE(QFileInfo::exists(device.Root() + QStringLiteral("/My Storage")));
    EXPECT_EQ(session.Settings().GetDefaultStorage(), 0u);
    // The backup becomes 0 too, so My Device stands as the choice itself and not as a fall-back
    // from the internal storage.
    EXPECT_EQ(Dword(session.Registry(), "DefaultStorageBackup"), 0u);
    EXPECT_EQ(session.Settings().GetDownloadRoot(), QStringLiteral("\\My Documents\\Podcasts"));
}

TEST_F(SettingsTest, TheExitSaveWritesWhatThisProgramChangedAndKeepsWhatAnotherSetMeanwhile)
{
    device.MakeFolder(QStringLiteral("\\My Storage"));
    ASSERT_TRUE(session.Settings().Load());
    // The command-line tool, say, changes the store while the window runs.
    session.Registry().SetDword(Hive::CurrentUser, kKey, QStringLiteral("DefaultStorage"), 0);
    session.Registry().SetString(
        Hive::CurrentUser, kKey, QStringLiteral("XmlPath"), QStringLiteral("\\Feeds"));
    session.Settings().SetLibrarySortMode(3);
    // Only the sort mode was changed through this object. A Save that wrote everything from memory
    // would put back storage 1 and the old feed folder.
    session.Settings().Save();
    EXPECT_EQ(Dword(session.Registry(), "DefaultStorage"), 0u);
    EXPECT_EQ(Text(session.Registry(), "XmlPath"), QStringLiteral("\\Feeds"));
    EXPECT_EQ(Dword(session.Registry(), "LibrarySortMode"), 3u);

    // A choice this program made in memory only is still written at exit.
    ASSERT_TRUE(session.Settings().Load());
    session.Settings().SetDefaultStorageBackup(1);
    // Takes the backup, 1, as the storage in use; the store keeps its 0 until Save.
    session.Settings().RestoreDefaultStorageInMemory();
    EXPECT_EQ(Dword(session.Registry(), "DefaultStorage"), 0u);
    session.Settings().Save();
    EXPECT_EQ(Dword(session.Registry(), "DefaultStorage"), 1u);
}

TEST_F(SettingsTest, ReloadTakesWhatAnotherProgramChangedAndKeepsThisProgramsFallBack)
{
    device.MakeFolder(QStringLiteral("\\My Storage"));
    ASSERT_TRUE(session.Settings().Load());
    EXPECT_FALSE(session.Settings().Reload()); // nothing changed: this program's own values

    // A storage fall-back held in memory, as while a card is away.
    session.Settings().SetDefaultStorageBackup(0);
    // Memory now says 0 and the store 1. Reload must not mistake this difference for a change made
    // by another program.
    session.Settings().RestoreDefaultStorageInMemory();
    ASSERT_EQ(session.Settings().GetDefaultStorage(), 0u);
    ASSERT_EQ(Dword(session.Registry(), "DefaultStorage"), 1u);

    // Another program changes the sort mode and the feed folder only.
    session.Registry().SetDword(Hive::CurrentUser, kKey, QStringLiteral("LibrarySortMode"), 2);
    session.Registry().SetString(
        Hive::CurrentUser, kKey, QStringLiteral("XmlPath"), QStringLiteral("\\Feeds"));
    EXPECT_TRUE(session.Settings().Reload());
    EXPECT_EQ(session.Settings().GetLibrarySortMode(), 2u);
    EXPECT_EQ(session.Settings().GetSubscriptionFilePath(), QStringLiteral("\\Feeds\\Podcasts.opml"));
    // The stored value is still the 1 seen at Load, so nobody else changed it and the 0 in memory
    // stays.
    EXPECT_EQ(session.Settings().GetDefaultStorage(), 0u);

    // Then the storage: its choice wins over the fall-back.
    session.Registry().SetDword(Hive::CurrentUser, kKey, QStringLiteral("DefaultStorage"), 2);
    session.Registry().SetDword(Hive::CurrentUser, kKey, QStringLiteral("DefaultStorageBackup"), 2);
    EXPECT_TRUE(session.Settings().Reload());
    EXPECT_EQ(session.Settings().GetDefaultStorage(), 2u);
    EXPECT_EQ(session.Settings().GetDefaultStorageBackup(), 2u);

    // A feed folder in the user's home folder is refused as at a start, and
    // the exit save puts this program's back.
    session.Registry().SetString(
        Hive::CurrentUser, kKey, QStringLiteral("XmlPath"), QStringLiteral("\\Home\\feeds"));
    // The feed folder taken over by the previous Reload, \Feeds, must survive this one.
    session.Settings().Reload();
    EXPECT_EQ(session.Settings().GetXmlPath(), QStringLiteral("\\Feeds"));
    session.Settings().Save();
    // The refused folder is overwritten even though another program put it there, while the
    // storage choice taken from that program stays 2.
    EXPECT_EQ(Text(session.Registry(), "XmlPath"), QStringLiteral("\\Feeds"));
    EXPECT_EQ(Dword(session.Registry(), "DefaultStorage"), 2u);
}
