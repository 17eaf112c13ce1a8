// SPDX-License-Identifier: MIT
#include "helpers/ScopedEnv.h"
#include "helpers/TempDevice.h"
#include "helpers/TestSession.h"
#include "platform/Device.h"
#include "platform/Messages.h"
#include "platform/Registry.h"
#include "platform/Trace.h"
#include "settings/CSettings.h"
#include "settings/DeviceChangeRule.h"
#include "settings/StorageLocations.h"
#include "settings/StorageProfileTable.h"
#include "settings/WaitCursor.h"
#include "util/FileUtil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using platform::DBT_DEVICEARRIVAL;
using platform::DBT_DEVICEREMOVECOMPLETE;
using platform::Hive;
using platform::Registry;

namespace {
// Covers how storages are found and what follows when they come and go. Folder names come from the
// registry and are looked up on the device, and from that follow the profiles, free space and
// download root. The start-up check and the device change rule then move the default storage when
// the chosen one is missing, with the backup value telling the rule what to restore. One case
// redirects HOME to show that these paths stay out of it. The last case stands apart and checks
// the shared wait cursor count.
const QString kSdKey = QStringLiteral("\\System\\State\\Quorvex\\SDCARD");

// The settings are not loaded here. Cases that ask about the registry and folders do without them,
// and the others call Load after they have arranged the folders it should find.
class StorageTest : public ::testing::Test {
protected:
    TempDevice device;
    TestSession session {device};
};
} // namespace

// Presence is asked before and after the folders change, so an answer kept from an earlier call
// would show. The captured trace tells why a storage was or was not taken.
TEST_F(StorageTest, ProfilesFollowTheirFoldersAndTheRegistry)
{
    platform::TraceCapture trace;
    EXPECT_FALSE(StorageLocations::StorageCardPresent(session.Registry()));
    EXPECT_TRUE(trace.Contains(QStringLiteral("[TOBRIN] \"\\Storage Card\" is not mounted\r\n")));

    device.MakeFolder(QStringLiteral("\\Storage Card"));
    device.MakeFolder(QStringLiteral("\\My Storage"));
    // Drops the "not mounted" line from above, so that the trace checked below belongs to the
    // table.
    trace.Clear();
    StorageProfileTable table(session.Registry());
    table.Build();
    // Main memory, internal storage and card. This is an assertion because the lines below
    // dereference what Find returns.
    ASSERT_EQ(table.Count(), 3);
    EXPECT_EQ(table.Find(StorageProfileTable::kCard)->displayName, QStringLiteral("Storage Card"));
    EXPECT_EQ(table.Find(StorageProfileTable::kInternal)->root, QStringLiteral("\\My Storage"));
    EXPECT_EQ(table.Find(StorageProfileTable::kMainMemory)->root, QStringLiteral("\\"));
    EXPECT_TRUE(trace.Contains(
        QStringLiteral("[TOBRIN] \"\\Storage Card\" is added in storage manager as 'SDMemory' profile\r\n")));

    device.RemoveFolder(QStringLiteral("\\Storage Card"));
    EXPECT_FALSE(StorageLocations::StorageCardPresent(session.Registry())); // asked afresh, nothing cached
    EXPECT_TRUE(StorageLocations::InternalStoragePresent(session.Registry()));
}

// The folder of the internal storage exists, yet without its name in the registry it is not
// recognised. Presence needs both the value and the folder.
TEST_F(StorageTest, MissingRegistryValuesLeaveOnlyMainMemory)
{
    device.MakeFolder(QStringLiteral("\\My Storage"));
    session.Registry().DeleteValue(Hive::LocalMachine, kSdKey, QStringLiteral("InStorageFolder"));
    session.Registry().DeleteValue(Hive::LocalMachine, kSdKey, QStringLiteral("ExStorageFolder"));
    platform::TraceCapture trace;
    EXPECT_FALSE(StorageLocations::InternalStoragePresent(session.Registry()));
    EXPECT_EQ(
        StorageProfileTable::ProfileRoot(session.Registry(), StorageProfileTable::kInternal), QString());
    // Main memory gives an empty root when it is the sole profile, whereas in the full table above
    // its root is "\".
    EXPECT_EQ(StorageProfileTable::ProfileRoot(session.Registry(), StorageProfileTable::kMainMemory),
        QString()); // only one profile
    EXPECT_TRUE(trace.Contains(QStringLiteral("[TOBRIN] Could not read >>InStorageFolder<< value\r\n")));
    EXPECT_TRUE(trace.Contains(QStringLiteral("[TOBRIN] Could not read >>ExStorageFolder<< value\r\n")));
}

// The separator is put in front of the name without looking at it, so "\SD" becomes "\\SD". The
// device still finds the folder under that path, which is why the card counts as present.
TEST_F(StorageTest, FolderNameWithLeadingBackslashIsUsedUnchanged)
{
    session.Registry().SetString(
        Hive::LocalMachine, kSdKey, QStringLiteral("ExStorageFolder"), QStringLiteral("\\SD"));
    device.MakeFolder(QStringLiteral("\\SD"));
    EXPECT_EQ(StorageProfileTable::ProfileRoot(session.Registry(), StorageProfileTable::kCard),
        QStringLiteral("\\\\SD"));
    EXPECT_TRUE(StorageLocations::StorageCardPresent(session.Registry()));
}

TEST_F(StorageTest, FreeSpaceIsZeroForAbsentLocations)
{
    // My Device needs no folder to be made first; the card gives 0 until its folder exists.
    EXPECT_GT(StorageLocations::FreeSpace(session.Registry(), StorageMyDevice), 0u);
    EXPECT_EQ(StorageLocations::FreeSpace(session.Registry(), StorageCard), 0u);
    device.MakeFolder(QStringLiteral("\\Storage Card"));
    EXPECT_GT(StorageLocations::FreeSpace(session.Registry(), StorageCard), 0u);
    // A number that names no storage is answered like an absent one, with 0.
    EXPECT_EQ(StorageLocations::FreeSpace(session.Registry(), 7), 0u);
}

// Two kinds of file are removed at any depth below the download root: those ending in .qdl,
// whatever the case of the letters, and empty ones. A file with content and the folders themselves
// stay.
TEST_F(StorageTest, StartupCheckRemovesLeftoversBelowTheRootOnly)
{
    device.MakeFolder(QStringLiteral("\\My Storage"));
    const QString root = QStringLiteral("\\My Storage\\Podcasts");
    device.WriteFile(root + QStringLiteral("\\Show\\episode.QDL"), "partial");
    device.WriteFile(root + QStringLiteral("\\Show\\empty.mp3"), "");
    device.WriteFile(root + QStringLiteral("\\Show\\whole.mp3"), "audio");
    device.WriteFile(root + QStringLiteral("\\Show\\Deeper\\x.qdl"), "p");
    // Empty as well, but outside the download root, so it would disappear if the walk started too
    // high.
    device.WriteFile(QStringLiteral("\\My Documents\\empty.txt"), "");

    // No storage is chosen in this case. It relies on a load with "\My Storage" present making
    // that the default, which puts the root at "\My Storage\Podcasts".
    ASSERT_TRUE(session.Settings().Load());
    StorageLocations::StartupStorageCheck(session.Settings());
    EXPECT_FALSE(QFileInfo::exists(device.Host(root + QStringLiteral("\\Show\\episode.QDL"))));
    EXPECT_FALSE(QFileInfo::exists(device.Host(root + QStringLiteral("\\Show\\empty.mp3"))));
    EXPECT_FALSE(QFileInfo::exists(device.Host(root + QStringLiteral("\\Show\\Deeper\\x.qdl"))));
    EXPECT_TRUE(QFileInfo::exists(device.Host(root + QStringLiteral("\\Show\\whole.mp3"))));
    EXPECT_TRUE(QFileInfo(device.Host(root + QStringLiteral("\\Show\\Deeper"))).isDir()); // folders stay
    EXPECT_TRUE(QFileInfo::exists(device.Host(QStringLiteral("\\My Documents\\empty.txt"))));
}

// When the chosen card is missing, the check changes the default and stops there. The leftover in
// the fall-back's root is therefore still present afterwards.
TEST_F(StorageTest, StartupWithoutCardFallsBackWithoutWalking)
{
    device.MakeFolder(QStringLiteral("\\My Storage"));
    device.WriteFile(QStringLiteral("\\My Storage\\Podcasts\\a.qdl"), "x");
    ASSERT_TRUE(session.Settings().Load());
    session.Settings().SetDefaultStorage(2);
    platform::TraceCapture trace;
    StorageLocations::StartupStorageCheck(session.Settings());
    EXPECT_EQ(session.Settings().GetDefaultStorage(), 1u);
    // A line that starts with "[\" would come from a walk through the folders. The loop also
    // passes when nothing was traced.
    for (const QString& line : trace.Lines())
        EXPECT_FALSE(line.startsWith(QLatin1String("[\\"))) << line.toStdString(); // no walk output
    EXPECT_TRUE(QFileInfo::exists(device.Host(QStringLiteral("\\My Storage\\Podcasts\\a.qdl"))));

    // With neither storage there, the fall-back goes one step further: 2 becomes 0 here, where it
    // became 1 above.
    device.RemoveFolder(QStringLiteral("\\My Storage"));
    session.Settings().SetDefaultStorage(2);
    StorageLocations::StartupStorageCheck(session.Settings());
    EXPECT_EQ(session.Settings().GetDefaultStorage(), 0u);
}

// Whatever the registry says, no storage, download root, feed cache or
// clean-up ever lies in the user's home folder.
TEST(HomeFolder, IsNeverAStorageADownloadRootOrCleanedUp)
{
    QTemporaryDir home;
    // Set before the device and the session are made, and undone after they are destroyed, so both
    // see the temporary home for their whole life.
    ScopedEnv env("HOME", home.path().toUtf8());
    TempDevice device;
    TestSession session {device};
    // Writes straight to the host below the temporary home, not through a device path. ASSERT_TRUE
    // leaves just the lambda, so after a failed open the case goes on and fails further down.
    const auto hostFile = [&](const char* name, const QByteArray& bytes) {
        QFile f(home.filePath(QString::fromUtf8(name)));
        QDir().mkpath(QFileInfo(f).absolutePath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    // Files a clean-up would take if it got in here: a partial download, an empty episode, and an
    // empty file outside the Podcasts folder.
    hostFile("Podcasts/Show/half.qdl", "someone's partial file");
    hostFile("Podcasts/Show/empty.mp3", "");
    hostFile("notes.txt", "");

    Registry& reg = session.Registry();
    // The home folder is named in different spellings, "Home", "\home", "\Home" and "\HOME", so
    // neither the case of the letters nor a leading backslash may let one through.
    reg.SetString(Hive::LocalMachine, kSdKey, QStringLiteral("ExStorageFolder"), QStringLiteral("Home"));
    reg.SetString(Hive::LocalMachine, kSdKey, QStringLiteral("InStorageFolder"), QStringLiteral("\\home"));
    const QString settingsKey = QStringLiteral("Software\\norvale\\TobrinPlayer\\Settings");
    reg.SetString(
        Hive::CurrentUser, settingsKey, QStringLiteral("Mydevice"), QStringLiteral("\\Home\\Podcasts"));
    reg.SetString(Hive::CurrentUser, settingsKey, QStringLiteral("XmlPath"), QStringLiteral("\\HOME\\xml"));
    ASSERT_TRUE(session.Settings().Load());
    EXPECT_FALSE(StorageLocations::StorageCardPresent(session.Registry()));
    EXPECT_FALSE(StorageLocations::InternalStoragePresent(session.Registry()));
    // Both configured paths point into the home folder, and the load answers with the default
    // paths in their place.
    EXPECT_EQ(session.Settings().GetMyDevicePath(), QStringLiteral("\\My Documents\\Podcasts"));
    EXPECT_EQ(session.Settings().GetXmlPath(), QStringLiteral("\\Program Files\\Podcasts\\xml"));
    // The default is set anew on each turn because the check may change it: with both storages
    // refused, 1 and 2 have nothing to stand on.
    for (std::uint32_t storage : {0u, 1u, 2u}) {
        session.Settings().SetDefaultStorage(storage);
        EXPECT_FALSE(platform::Device::IsInHomeFolder(session.Settings().GetDownloadRoot())) << storage;
        StorageLocations::StartupStorageCheck(session.Settings());
    }
    // Asked directly, the clean-up and the walks stay out as well.
    RemoveDownloadLeftovers(QStringLiteral("\\Home\\Podcasts"));
    QStringList seen;
    // Starts at the top of the device, where an exposed home folder would be met, and collects the
    // paths that are handed to the callback.
    WalkTree(
        QStringLiteral("\\"), QStringLiteral("*.*"),
        [&](const QString& path, std::uint32_t, void*) {
            seen.append(path);
            return true;
        },
        nullptr);
    EXPECT_FALSE(seen.filter(QStringLiteral("Home"), Qt::CaseInsensitive).size())
        << seen.join(u' ').toStdString();
    // Shows that the walk did visit folders; without it, the check above would also pass for a
    // walk that found nothing.
    EXPECT_TRUE(seen.contains(QStringLiteral("\\My Documents")));
    EXPECT_TRUE(QFileInfo::exists(home.filePath(QStringLiteral("Podcasts/Show/half.qdl"))));
    EXPECT_TRUE(QFileInfo::exists(home.filePath(QStringLiteral("Podcasts/Show/empty.mp3"))));
    EXPECT_TRUE(QFileInfo::exists(home.filePath(QStringLiteral("notes.txt"))));
    session.Settings().Save();
}

// Removal of a chosen card falls back to the internal storage, or to My Device without one. An
// arrival restores the choice when a wake-up is still pending, and either event uses that wake-up
// up.
TEST_F(StorageTest, DeviceChangeRuleFallsBackAndRestoresAfterWakeUp)
{
    device.MakeFolder(QStringLiteral("\\My Storage"));
    device.MakeFolder(QStringLiteral("\\Storage Card"));
    ASSERT_TRUE(session.Settings().Load());
    session.Settings().SetDefaultStorage(2);
    // Set once and not again in this case. The fall-back changes the default alone, so each later
    // return to 2 takes its value from here.
    session.Settings().SetDefaultStorageBackup(2);
    DeviceChangeRule rule(session.Settings());

    platform::TraceCapture trace;
    // Removal and arrival without a wake-up: the fall-back stays.
    device.RemoveFolder(QStringLiteral("\\Storage Card"));
    EXPECT_EQ(rule.OnDeviceChanged(DBT_DEVICEREMOVECOMPLETE), 0);
    EXPECT_EQ(session.Settings().GetDefaultStorage(), 1u);
    device.MakeFolder(QStringLiteral("\\Storage Card"));
    rule.OnDeviceChanged(DBT_DEVICEARRIVAL);
    EXPECT_EQ(session.Settings().GetDefaultStorage(), 1u);
    EXPECT_EQ(
        trace.Lines().first(), QStringLiteral("<TobPly> : [CMainFrame::OnDeviceChanged] Start >>> \r\n"));
    EXPECT_TRUE(trace.Contains(QStringLiteral("<TobPly> : [CMainFrame::OnDeviceChanged] End >>> \r\n")));

    // Sleep and wake: the platform reports removal then arrival.
    session.Settings().SetDefaultStorage(2);
    rule.OnWakeUp();
    // The card's folder exists again by now; the event by itself is enough to cause the fall-back.
    rule.OnDeviceChanged(DBT_DEVICEREMOVECOMPLETE);
    EXPECT_EQ(session.Settings().GetDefaultStorage(), 1u);
    EXPECT_FALSE(rule.WakeUpPending()); // cleared by the removal already
    // Needed because the removal has used up the first wake-up. Without a new one this arrival
    // would be handled like the one further up, and the default would stay 1.
    rule.OnWakeUp();
    rule.OnDeviceChanged(DBT_DEVICEARRIVAL);
    EXPECT_EQ(session.Settings().GetDefaultStorage(), 2u);
    EXPECT_FALSE(rule.WakeUpPending());

    // A wake-up with no card change at all, and a card inserted much later:
    // that arrival is the user's, and the fall-back stays.
    session.Settings().SetDefaultStorage(2);
    // The clock of the second rule. The lambda holds it by reference, so advancing the variable
    // moves the rule's time without waiting, and it has to outlive the rule.
    std::chrono::steady_clock::time_point now {};
    DeviceChangeRule timed(session.Settings(), [&now] { return now; });
    device.RemoveFolder(QStringLiteral("\\Storage Card"));
    timed.OnDeviceChanged(DBT_DEVICEREMOVECOMPLETE);
    timed.OnWakeUp();
    EXPECT_TRUE(timed.WakeUpPending());
    // One second past the window the wake-up lapses by itself, with no event to clear it.
    now += DeviceChangeRule::kWakeUpWindow + std::chrono::seconds(1);
    EXPECT_FALSE(timed.WakeUpPending());
    device.MakeFolder(QStringLiteral("\\Storage Card"));
    timed.OnDeviceChanged(DBT_DEVICEARRIVAL);
    EXPECT_EQ(session.Settings().GetDefaultStorage(), 1u);
    // Within the window it is the wake-up's.
    timed.OnWakeUp();
    // Five seconds lie inside the window, so the arrival counts as part of the wake-up and the
    // default goes from 1 back to 2.
    now += std::chrono::seconds(5);
    timed.OnDeviceChanged(DBT_DEVICEARRIVAL);
    EXPECT_EQ(session.Settings().GetDefaultStorage(), 2u);

    // Removal without internal storage falls back to My Device; with
    // DefaultStorage 0 only the card path is refreshed.
    device.RemoveFolder(QStringLiteral("\\My Storage"));
    device.RemoveFolder(QStringLiteral("\\Storage Card"));
    rule.OnDeviceChanged(DBT_DEVICEREMOVECOMPLETE);
    EXPECT_EQ(session.Settings().GetDefaultStorage(), 0u);
    // The default is already 0, so there is nothing to fall back from; the card path is still read
    // again and comes out empty.
    rule.OnDeviceChanged(DBT_DEVICEREMOVECOMPLETE);
    EXPECT_EQ(session.Settings().GetDefaultStorage(), 0u);
    EXPECT_EQ(session.Settings().GetStorageCardPath(), QString());
    rule.OnDeviceChanged(0x0007); // other events change nothing
    EXPECT_EQ(session.Settings().GetDefaultStorage(), 0u);
}

TEST(WaitCursorCount, RaiseLowerSetAndClamp)
{
    std::vector<bool> shown;
    // Records what the handler is told. It is called for each operation below, eight in all, and
    // not just when the cursor changes.
    WaitCursor::SetCursorHandler([&](bool wait) { shown.push_back(wait); });
    // The count is shared by the whole process, so the case starts it from a known 0. This call
    // gives the first false in the list.
    WaitCursor::Set(0);
    WaitCursor::Raise();
    WaitCursor::Raise();
    WaitCursor::Lower();
    EXPECT_EQ(WaitCursor::Count(), 1);
    WaitCursor::Lower();
    // The count stays at 0, but the handler still hears of it, which accounts for the second false
    // in a row.
    WaitCursor::Lower(); // never below 0
    EXPECT_EQ(WaitCursor::Count(), 0);
    // A start from 0 shows that Set(3) leaves the count at 4, not 3, while Set(0) leaves it at 0.
    WaitCursor::Set(3);
    EXPECT_EQ(WaitCursor::Count(), 4);
    WaitCursor::Set(0);
    EXPECT_EQ(WaitCursor::Count(), 0);
    EXPECT_EQ(shown, (std::vector<bool> {false, true, true, true, false, false, true, false}));
    // The handler refers to a local vector. Left in place, it would be called by later cases after
    // that vector is gone.
    WaitCursor::SetCursorHandler(nullptr);
}
