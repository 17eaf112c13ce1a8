// SPDX-License-Identifier: MIT
#include "settings/StorageOptions.h"

#include "platform/Registry.h"
#include "platform/StringIds.h"
#include "platform/Strings.h"
#include "settings/CSettings.h"
#include "settings/StorageLocations.h"
#include "settings/StorageProfileTable.h"

namespace StringId = platform::StringId;

namespace {

// The folder name the device registry gives for a storage, mounted or not.
QString RegistryFolderName(const platform::Registry& registry, const char* valueName)
{
    // Locations needs this only for a storage without a profile, since a profile brings its own
    // display name. A missing value gives an empty name.
    const auto folder = registry.GetString(platform::Hive::LocalMachine,
        QStringLiteral("\\System\\State\\Quorvex\\SDCARD"), QLatin1String(valueName));
    return folder.value_or(QString());
}

} // namespace

std::vector<StorageLocationState> StorageOptions::Locations(CSettings& settings)
{
    const platform::Registry& registry = settings.Store();
    StorageProfileTable table(registry);
    // One build serves both lookups below, so the two presence flags come from the same moment.
    // FreeSpace builds a table of its own.
    table.Build();
    std::vector<StorageLocationState> locations;

    StorageLocationState device;
    device.location = StorageMyDevice;
    device.name = platform::Strings::Get(StringId::MyDevice);
    // My Device needs no profile and is reported present without a test.
    device.present = true;
    device.freeBytes = StorageLocations::FreeSpace(registry, StorageMyDevice);
    device.root = settings.GetMyDevicePath();
    locations.push_back(device);

    const struct {
        int location;
        const QString& profile;
        const char* valueName;
    } storages[] = {{StorageInternal, StorageProfileTable::kInternal, "InStorageFolder"},
        {StorageCard, StorageProfileTable::kCard, "ExStorageFolder"}};
    for (const auto& storage : storages) {
        StorageLocationState state;
        state.location = storage.location;
        // The pointer leads into the table, so it must not be used after another Build, which
        // clears the profiles.
        const StorageProfile* profile = table.Find(storage.profile);
        state.present = profile != nullptr;
        state.name = profile ? profile->displayName : RegistryFolderName(registry, storage.valueName);
        // An absent storage keeps its place in the result with 0 bytes and an empty root, so the
        // result always has three entries.
        state.freeBytes = profile ? StorageLocations::FreeSpace(registry, storage.location) : 0;
        if (profile)
            state.root = storage.location == StorageCard ? settings.GetStorageCardPath()
                                                         : settings.GetInternalStoragePath();
        locations.push_back(state);
    }
    return locations;
}

StorageOptions::StorageOptions(CSettings& settings)
    : m_settings(settings)
    , m_registry(settings.Store())
{
    StorageProfileTable table(m_registry);
    table.Build();
    // My Device goes in first and unconditionally, so row 0 exists whatever is mounted. RowOf and
    // OnDeviceRemoval rely on that.
    m_rows.push_back({platform::Strings::Get(StringId::MyDevice), StorageMyDevice});
    if (const StorageProfile* internal = table.Find(StorageProfileTable::kInternal))
        m_rows.push_back({internal->displayName, StorageInternal});
    // Row and location can differ: without the internal storage the card is row 1 but location 2.
    if (const StorageProfile* card = table.Find(StorageProfileTable::kCard))
        m_rows.push_back({card->displayName, StorageCard});
    // By item data rather than by display name: two storages named alike
    // still select the right row.
    m_selected = RowOf(int(m_settings.GetDefaultStorage()));
}

// Falls back to row 0 for a location without a row. With only My Device and the card listed,
// location 2 gives row 1 and location 1 gives row 0. The stored DefaultStorage is not changed by
// this.
int StorageOptions::RowOf(int location) const
{
    for (size_t i = 0; i < m_rows.size(); ++i) {
        if (m_rows[i].location == location)
            return int(i);
    }
    return 0;
}

int StorageOptions::SelectedLocation() const
{
    return m_selected >= 0 && m_selected < int(m_rows.size()) ? m_rows[size_t(m_selected)].location
                                                              : StorageMyDevice;
}

void StorageOptions::Select(int row)
{
    // A row out of range, such as -1, is ignored and the earlier selection stands.
    if (row >= 0 && row < int(m_rows.size()))
        m_selected = row;
}

void StorageOptions::OnDeviceArrival()
{
    // DefaultStorage is read afresh, so a change that DeviceChangeRule makes for the same event
    // shows only if it ran before this.
    m_selected = RowOf(int(m_settings.GetDefaultStorage()));
    m_enabled = true;
}

void StorageOptions::OnDeviceRemoval()
{
    // Only the selection moves here; DefaultStorage keeps its value until Accept.
    m_selected = 0;
    m_enabled = false;
}

StorageOptions::AcceptResult StorageOptions::Accept() const
{
    const int location = SelectedLocation();
    // The rows date from the opening of the screen, so the card may have gone since and is looked
    // up again.
    if (location == StorageCard && !StorageLocations::StorageCardPresent(m_registry))
        return AcceptResult::CardAbsent;
    m_settings.SetDefaultStorage(std::uint32_t(location));
    // The backup must follow the choice, because RestoreDefaultStorageInMemory copies it back over
    // DefaultStorage; left behind, it would bring back the older choice.
    m_settings.SetDefaultStorageBackup(std::uint32_t(location));
    return AcceptResult::Accepted;
}

StorageOptions::SetResult StorageOptions::SetLocation(CSettings& settings, int location)
{
    const platform::Registry& registry = settings.Store();
    if (location == StorageCard && !StorageLocations::StorageCardPresent(registry))
        return SetResult::CardAbsent;
    if (location == StorageInternal && !StorageLocations::InternalStoragePresent(registry))
        return SetResult::Unavailable;
    // Catches numbers that name no location, such as 3, which pass both presence tests. Nothing is
    // written until all three checks are through.
    if (location != StorageMyDevice && location != StorageInternal && location != StorageCard)
        return SetResult::Unavailable;
    settings.SetDefaultStorage(std::uint32_t(location));
    settings.SetDefaultStorageBackup(std::uint32_t(location));
    return SetResult::Accepted;
}

QString StorageOptions::RefusalText() { return platform::Strings::Get(StringId::CardNotInsertedCheck); }

// The root cleaned follows DefaultStorage, so this must run after Accept for a new choice to be
// the one cleaned.
void StorageOptions::AfterClose(CSettings& settings) { StorageLocations::CleanDownloadRoot(settings); }
