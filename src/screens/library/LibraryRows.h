// SPDX-License-Identifier: MIT
// What the library screen and the recent-downloads screen share: the file
// list's set-up, a row's entry, Play of the ticked rows, the Properties of
// one entry and the Select All / Deselect All item of their "Menu" pop-up.
#pragma once

#include <cstdint>

class MediaLibrary;
class ScreenFactory;
struct LibraryEntry;

namespace ui {
class ListViewControl;
class ScreenFrame;
struct MenuItem;
} // namespace ui

namespace platform {
class Registry;
}

class LibraryRows {
public:
    static constexpr int kListId = 1024;

    /// The file list: icons from bitmap 211, check boxes from bitmap 210,
    /// one column, the empty-list text, rows `rowHeight` high.
    static ui::ListViewControl* CreateFileList(ui::ScreenFrame* screen, int rowHeight);
    /// Puts an entry's row at the end of the list.
    static void AddRow(ui::ListViewControl& list, LibraryEntry* entry);

    /// The row's entry; none when the row has no entry or its entry is gone.
    /// A row names its file by path and outlives the entry when a scan
    /// prunes it without the list being filled again.
    static LibraryEntry* EntryOf(const ui::ListViewControl& list, int row, const MediaLibrary& library);

    static bool AnyTicked(const ui::ListViewControl& list);
    static bool AllTicked(const ui::ListViewControl& list);

    /// Writes the playlist of the ticked rows in row order and starts the
    /// player; the ticked rows are unticked. Without a ticked row nothing is
    /// written or started (with deleteFirst the old playlist is deleted all
    /// the same). A playlist that cannot be written is reported over
    /// `screen` and the ticks stay. Only files still below a storage root
    /// (not reached through a link) are handed to the player.
    static void Play(ui::ScreenFrame* screen, const platform::Registry& registry, ui::ListViewControl& list,
        MediaLibrary& library, bool deleteFirst);

    /// The Properties screen of an entry (title, path, format, size, date),
    /// from `screens`; the title `titleId` is set again afterwards.
    static void ShowProperties(
        ui::ScreenFrame* screen, ScreenFactory& screens, const LibraryEntry& entry, int titleId);

    /// The "Menu" pop-up's state: "Select All" or "Deselect All" inserted at
    /// `position`, "Play" (and "Delete File" where it is) greyed without a
    /// tick, "Properties" without a selection.
    static void PrepareMenu(ui::MenuItem& popup, const ui::ListViewControl& list, int position);
};
