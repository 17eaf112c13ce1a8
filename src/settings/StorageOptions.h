// SPDX-License-Identifier: MIT
// The choice of where episodes are downloaded: the storage rows the Options
// screen offers, the row it selects, its reactions to the card coming and
// going, and Accept with its one refusal. The Options screen and
// `podcasts-cli options` present it.
#pragma once

#include <QString>

#include <cstdint>
#include <vector>

/// One of the three storage locations, as it is now.
struct StorageLocationState {
    int location = 0; ///< StorageLocation: 0 My Device, 1 internal storage, 2 storage card
    QString name; ///< "My Device", or the folder name the device registry gives
    bool present = false;
    std::uint64_t freeBytes = 0; ///< 0 when absent
    QString root; ///< the download root there; empty when absent
};

class CSettings;

namespace platform {
class Registry;
}

class StorageOptions {
public:
    struct Row {
        QString text;
        int location = 0; ///< the row's item data
    };

    /// All three locations, present or not, in location order.
    static std::vector<StorageLocationState> Locations(CSettings& settings);

    /// Fills the rows once, as the screen does when it opens: My Device, then
    /// the internal storage and the card when their profiles exist now, and
    /// selects the row of DefaultStorage (My Device when that storage is absent).
    explicit StorageOptions(CSettings& settings);

    const std::vector<Row>& Rows() const { return m_rows; }
    int SelectedRow() const { return m_selected; }
    /// The location of the selected row.
    int SelectedLocation() const;
    void Select(int row);
    bool ListEnabled() const { return m_enabled; }

    /// A storage arrived: the row of DefaultStorage is selected again (by its
    /// location, so a missing internal-storage row does not shift it; My
    /// Device when that row is missing) and the list is enabled. The rows stay
    /// as they were filled: a card that arrives is offered only when the
    /// screen opens again.
    void OnDeviceArrival();
    /// A storage went away: My Device is selected and the list locked until
    /// the next arrival.
    void OnDeviceRemoval();

    enum class AcceptResult {
        Accepted, ///< DefaultStorage and DefaultStorageBackup hold the location
        CardAbsent, ///< the card is not inserted now: nothing changed, RefusalText() says so
    };
    /// Takes the selected row's location.
    AcceptResult Accept() const;
    /// Sets a location directly (the command line): refused as Accept does
    /// for the absent card; Unavailable for an absent internal storage, which
    /// the screen would not offer.
    enum class SetResult { Accepted, CardAbsent, Unavailable };
    static SetResult SetLocation(CSettings& settings, int location);
    /// "Storage card is not inserted. \r\nPlease check the storage card."
    static QString RefusalText();

    /// What follows the screen's end, whatever its result: the clean-up of
    /// unfinished downloads below the then current download root.
    static void AfterClose(CSettings& settings);

private:
    int RowOf(int location) const;

    CSettings& m_settings;
    const platform::Registry& m_registry;

    std::vector<Row> m_rows;
    int m_selected = 0;
    bool m_enabled = true;
};
