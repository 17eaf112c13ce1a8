// SPDX-License-Identifier: MIT
#include "settings/StorageOptions.h"

#include "helpers/TempDevice.h"
#include "helpers/TestSession.h"
#include "platform/Registry.h"
#include "settings/CSettings.h"

#include <QFileInfo>

#include <gtest/gtest.h>

using platform::Hive;
using platform::Registry;

namespace {

// Drives StorageOptions against a temporary device tree, where making or removing a folder decides
// which storages exist. A case arranges folders and stored choice first, since the rows are fixed
// when the object is built, then selects, accepts or sends card events. Results are read back
// through the settings and, for some, straight from the registry. Location numbers (0 My Device, 1
// My Storage, 2 the card) are not row indexes: with My Storage absent the card is row 1 but still
// location 2.
const QString kSdKey = QStringLiteral("\\System\\State\\Quorvex\\SDCARD");
const QString kSettingsKey = QStringLiteral("Software\\norvale\\TobrinPlayer\\Settings");

// Folds label and location into one string, such as "Storage Card=2", so that a single comparison
// pins the texts, the numbers and their order.
QStringList RowTexts(const StorageOptions& options)
{
    QStringList texts;
    for (const auto& row : options.Rows())
        texts << QStringLiteral("%1=%2").arg(row.text).arg(row.location);
    return texts;
}

// Reads the registry past the settings object, to show that a value was really written. A missing
// value comes back as 99, which is no location used here and so cannot pass for My Device's 0.
std::uint32_t Stored(const platform::Registry& registry, const char* name)
{
    return registry.GetDword(Hive::CurrentUser, kSettingsKey, QLatin1String(name)).value_or(99);
}

class StorageOptionsTest : public testing::Test {
protected:
    // Load has to come before the removal, or the folder it makes would still be there. If the
    // load fails, the assertion ends SetUp and googletest skips the test body.
    void SetUp() override
    {
        ASSERT_TRUE(session.Settings().Load());
        // The first start makes the internal storage; these cases choose
        // which storages are there themselves.
        device.RemoveFolder(QStringLiteral("\\My Storage"));
    }
    // Sets the choice and its backup alike, whether or not such a storage exists. The first case
    // relies on that to start from 2 without a card.
    void Choose(std::uint32_t location)
    {
        session.Settings().SetDefaultStorage(location);
        session.Settings().SetDefaultStorageBackup(location);
    }

    // Declared before the session that is built on it, so it is made first and destroyed last.
    TempDevice device;
    TestSession session {device};
};

// The stored 2 matches no row, so the selection falls to row 0. Accept then writes that row's
// location over the old choice: 2 becomes 0 in both values.
TEST_F(StorageOptionsTest, WithoutStoragesOnlyMyDeviceIsOfferedAndDoneWritesZero)
{
    Choose(2); // the card was chosen once, and is gone
    StorageOptions options(session.Settings());
    EXPECT_EQ(RowTexts(options), QStringList {QStringLiteral("My Device=0")});
    EXPECT_EQ(options.SelectedRow(), 0);
    EXPECT_TRUE(options.ListEnabled());
    EXPECT_EQ(options.Accept(), StorageOptions::AcceptResult::Accepted);
    EXPECT_EQ(session.Settings().GetDefaultStorage(), 0u);
    // No Save is called in this case, so Accept itself has to bring the values to the registry.
    EXPECT_EQ(Stored(session.Registry(), "DefaultStorage"), 0u);
    EXPECT_EQ(Stored(session.Registry(), "DefaultStorageBackup"), 0u);
}

TEST_F(StorageOptionsTest, RowsFollowTheProfilesAndTheChoiceIsSelectedByLocation)
{
    device.MakeFolder(QStringLiteral("\\My Storage"));
    device.MakeFolder(QStringLiteral("\\Storage Card"));
    Choose(2);
    StorageOptions all(session.Settings());
    EXPECT_EQ(RowTexts(all),
        (QStringList {QStringLiteral("My Device=0"), QStringLiteral("My Storage=1"),
            QStringLiteral("Storage Card=2")}));
    EXPECT_EQ(all.SelectedRow(), 2);

    // Without the internal storage the card is the second row, and a card
    // chosen is still found by its location, not by the index 2.
    device.RemoveFolder(QStringLiteral("\\My Storage"));
    StorageOptions noInternal(session.Settings());
    EXPECT_EQ(RowTexts(noInternal),
        (QStringList {QStringLiteral("My Device=0"), QStringLiteral("Storage Card=2")}));
    EXPECT_EQ(noInternal.SelectedRow(), 1);
    // Removal moves the selection away from the card and arrival brings the earlier one back, here
    // location 2 in row 1.
    noInternal.OnDeviceRemoval();
    noInternal.OnDeviceArrival();
    EXPECT_EQ(noInternal.SelectedLocation(), 2);

    // Location 1 has no row now that the internal storage's folder is gone, so the selection falls
    // back to the first row.
    Choose(1);
    EXPECT_EQ(StorageOptions(session.Settings()).SelectedRow(), 0) << "the internal storage is not there";
    // The label and folder of the card follow this value. "\Storage Card" still exists, but it is
    // no longer offered once the name is "SD"; the location number stays 2.
    session.Registry().SetString(
        Hive::LocalMachine, kSdKey, QStringLiteral("ExStorageFolder"), QStringLiteral("SD"));
    device.MakeFolder(QStringLiteral("\\SD"));
    EXPECT_EQ(RowTexts(StorageOptions(session.Settings())),
        (QStringList {QStringLiteral("My Device=0"), QStringLiteral("SD=2")}));
}

// The card taken out while the screen is open locks the list on My Device;
// one that comes back unlocks it but is not offered until the screen opens
// again.
TEST_F(StorageOptionsTest, CardEventsWhileOpenLockAndUnlockTheList)
{
    device.MakeFolder(QStringLiteral("\\My Storage"));
    Choose(1);
    StorageOptions options(session.Settings());
    ASSERT_EQ(
        RowTexts(options), (QStringList {QStringLiteral("My Device=0"), QStringLiteral("My Storage=1")}));
    ASSERT_EQ(options.SelectedRow(), 1);
    // Nothing on the device changes here; the event alone moves the selection to row 0, even
    // though the choice was the internal storage and not the card.
    options.OnDeviceRemoval();
    EXPECT_EQ(options.SelectedRow(), 0);
    EXPECT_FALSE(options.ListEnabled());

    device.MakeFolder(QStringLiteral("\\Storage Card"));
    options.OnDeviceArrival();
    EXPECT_TRUE(options.ListEnabled());
    // The row selected before the removal is selected again.
    EXPECT_EQ(options.SelectedRow(), 1);
    // The open object keeps its two rows although the card's folder now exists. A new one built on
    // the same settings finds all three.
    EXPECT_EQ(options.Rows().size(), 2u);
    EXPECT_EQ(StorageOptions(session.Settings()).Rows().size(), 3u);
}

TEST_F(StorageOptionsTest, ChoosingTheCardWhileItIsOutIsRefusedAndChangesNothing)
{
    device.MakeFolder(QStringLiteral("\\Storage Card"));
    Choose(0);
    StorageOptions options(session.Settings());
    // The rows are My Device and the card, so index 1 stands for location 2.
    options.Select(1);
    ASSERT_EQ(options.SelectedLocation(), 2);
    device.RemoveFolder(QStringLiteral("\\Storage Card"));
    // Accept looks for the card again at the moment of the call instead of relying on the rows,
    // and on refusal leaves both values at 0.
    EXPECT_EQ(options.Accept(), StorageOptions::AcceptResult::CardAbsent);
    EXPECT_EQ(StorageOptions::RefusalText(),
        QStringLiteral("Storage card is not inserted. \r\nPlease check the storage card."));
    EXPECT_EQ(session.Settings().GetDefaultStorage(), 0u);
    EXPECT_EQ(session.Settings().GetDefaultStorageBackup(), 0u);

    device.MakeFolder(QStringLiteral("\\Storage Card"));
    // A refusal keeps the selection, so the same object can be accepted once the card is back,
    // without another Select.
    EXPECT_EQ(options.Accept(), StorageOptions::AcceptResult::Accepted);
    EXPECT_EQ(Stored(session.Registry(), "DefaultStorage"), 2u);
    EXPECT_EQ(Stored(session.Registry(), "DefaultStorageBackup"), 2u);
}

// The path that needs no screen object. A missing card has its own result, while a missing
// internal storage and a number that names no storage, 7, share Unavailable.
TEST_F(StorageOptionsTest, SettingDirectlyRefusesWhatIsNotThere)
{
    Choose(0);
    EXPECT_EQ(StorageOptions::SetLocation(session.Settings(), 2), StorageOptions::SetResult::CardAbsent);
    EXPECT_EQ(StorageOptions::SetLocation(session.Settings(), 1), StorageOptions::SetResult::Unavailable);
    EXPECT_EQ(StorageOptions::SetLocation(session.Settings(), 7), StorageOptions::SetResult::Unavailable);
    EXPECT_EQ(session.Settings().GetDefaultStorage(), 0u);
    device.MakeFolder(QStringLiteral("\\My Storage"));
    EXPECT_EQ(StorageOptions::SetLocation(session.Settings(), 1), StorageOptions::SetResult::Accepted);
    EXPECT_EQ(session.Settings().GetDefaultStorage(), 1u);
    EXPECT_EQ(session.Settings().GetDefaultStorageBackup(), 1u);
}

// Unlike the rows, this list keeps absent storages, so the index equals the location number. An
// absent one has 0 free bytes and an empty root; for a present one the root is the download
// folder, not the top of the storage.
TEST_F(StorageOptionsTest, LocationsTellPresenceFreeSpaceAndDownloadFolder)
{
    device.MakeFolder(QStringLiteral("\\Storage Card"));
    const auto locations = StorageOptions::Locations(session.Settings());
    ASSERT_EQ(locations.size(), 3u);
    EXPECT_EQ(locations[0].name, QStringLiteral("My Device"));
    EXPECT_TRUE(locations[0].present);
    EXPECT_GT(locations[0].freeBytes, 0u);
    EXPECT_EQ(locations[0].root, QStringLiteral("\\My Documents\\Podcasts"));
    EXPECT_EQ(locations[1].name, QStringLiteral("My Storage"));
    EXPECT_FALSE(locations[1].present);
    EXPECT_EQ(locations[1].freeBytes, 0u);
    EXPECT_TRUE(locations[1].root.isEmpty());
    EXPECT_EQ(locations[2].name, QStringLiteral("Storage Card"));
    EXPECT_TRUE(locations[2].present);
    EXPECT_GT(locations[2].freeBytes, 0u);
    EXPECT_EQ(locations[2].root, QStringLiteral("\\Storage Card\\Podcasts"));
}

// Whatever the screen's result, the root downloads go to then is cleaned.
TEST_F(StorageOptionsTest, AfterCloseCleansTheThenCurrentDownloadRoot)
{
    device.MakeFolder(QStringLiteral("\\Storage Card"));
    Choose(0);
    // One leftover under each root, so that the case can tell which of the two was cleaned.
    device.WriteFile(QStringLiteral("\\My Documents\\Podcasts\\Show\\a.qdl"), "partial");
    device.WriteFile(QStringLiteral("\\Storage Card\\Podcasts\\Show\\b.qdl"), "partial");
    StorageOptions options(session.Settings());
    options.Select(1);
    ASSERT_EQ(options.Accept(), StorageOptions::AcceptResult::Accepted);
    // The root is taken from the settings at the time of this call. Accept has just moved the
    // choice from 0 to 2, so the card's file goes and My Device's stays.
    StorageOptions::AfterClose(session.Settings());
    EXPECT_FALSE(QFileInfo::exists(device.Host(QStringLiteral("\\Storage Card\\Podcasts\\Show\\b.qdl"))));
    EXPECT_TRUE(QFileInfo::exists(device.Host(QStringLiteral("\\My Documents\\Podcasts\\Show\\a.qdl"))));

    // Closed with Cancel on a device whose choice is My Device: nothing is
    // set, and My Device's root is cleaned all the same.
    Choose(0);
    // Neither Select nor Accept is called on this object, which is what Cancel amounts to.
    StorageOptions unchanged(session.Settings());
    StorageOptions::AfterClose(session.Settings());
    EXPECT_EQ(session.Settings().GetDefaultStorage(), 0u);
    EXPECT_FALSE(QFileInfo::exists(device.Host(QStringLiteral("\\My Documents\\Podcasts\\Show\\a.qdl"))));
}

} // namespace
