// SPDX-License-Identifier: MIT
#include "LibraryRows.h"

#include "library/LibraryEntry.h"
#include "library/MediaLibrary.h"
#include "library/Playlist.h"
#include "platform/Device.h"
#include "platform/HostPath.h"
#include "platform/StringIds.h"
#include "platform/Strings.h"
#include "screens/shared/PropertiesScreen.h"
#include "screens/shared/ScreenFactory.h"
#include "ui/ImageList.h"
#include "ui/ListViewControl.h"
#include "ui/MenuResource.h"
#include "ui/ScreenFrame.h"
#include "util/FileUtil.h"
#include "util/TextUtil.h"

#include <vector>

using namespace ui;
namespace StringId = platform::StringId;
using platform::Strings;

namespace {

// Fills, reads and acts on the file list with check boxes. A row carries its file's path as row
// data, and EntryOf looks that path up in the library at each use, so a row holds no entry pointer
// that a scan could leave dangling. Play turns the ticked rows into playlist items, ShowProperties
// shows one entry, and PrepareMenu derives the pop-up's items from ticks and selection. Nothing is
// kept here between calls: the state is in the list and the library passed in.
constexpr int kFileBitmap = 211;
constexpr int kFileImageWidth = 22;
constexpr int kCheckBitmap = 210;
constexpr int kCheckImageWidth = 18;
constexpr int kColumnSlack = 14;

} // namespace

ListViewControl* LibraryRows::CreateFileList(ScreenFrame* screen, int rowHeight)
{
    auto* list = new ListViewControl(screen);
    ControlHelpers::SetControlId(list, kListId);
    list->ShowHeader(false);
    // A client 240 wide gives a column of 240 - 14 = 226; one narrower than 14 gives 0 instead of
    // a negative width.
    list->InsertColumn(0, QStringLiteral("Name"), qMax(0, screen->ClientRect().width() - kColumnSlack));
    list->SetRowHeight(rowHeight);
    list->SetEmptyTextId(int(StringId::NoItems));
    ImageList files;
    if (files.Load(kFileBitmap, kFileImageWidth))
        list->SetSmallImages(files);
    list->LoadCheckImages(kCheckBitmap, kCheckImageWidth);
    list->SetCheckBoxes(true);
    list->show();
    return list;
}

void LibraryRows::AddRow(ListViewControl& list, LibraryEntry* entry)
{
    // The path passed last is the row data that EntryOf reads back.
    list.InsertRow(list.RowCount(), LibraryRowText(*entry), entry->mediaKind, entry->Path());
}

LibraryEntry* LibraryRows::EntryOf(const ListViewControl& list, int row, const MediaLibrary& library)
{
    // Callers may pass SelectedRow() straight in: a negative row, meaning no selection, gives no
    // entry.
    if (row < 0 || row >= list.RowCount())
        return nullptr;
    const QString path = list.RowData(row).toString();
    return path.isEmpty() ? nullptr : library.FindEntry(path);
}

bool LibraryRows::AnyTicked(const ListViewControl& list)
{
    for (int row = 0; row < list.RowCount(); ++row) {
        if (list.IsChecked(row))
            return true;
    }
    return false;
}

bool LibraryRows::AllTicked(const ListViewControl& list)
{
    for (int row = 0; row < list.RowCount(); ++row) {
        if (!list.IsChecked(row))
            return false;
    }
    // An empty list has no unticked row, yet it does not count as all ticked, so the menu offers
    // Select All for it.
    return list.RowCount() > 0;
}

void LibraryRows::Play(ScreenFrame* screen, const platform::Registry& registry, ListViewControl& list,
    MediaLibrary& library, bool deleteFirst)
{
    // Rows and items are gathered separately because items can be fewer: with three ticked rows,
    // one of them pruned, two items are played and three ticks are cleared.
    std::vector<int> ticked;
    std::vector<PlaylistItem> items;
    for (int row = 0; row < list.RowCount(); ++row) {
        if (!list.IsChecked(row))
            continue;
        ticked.push_back(row);
        // A row without a (live) entry loses its tick but names nothing.
        const LibraryEntry* entry = EntryOf(list, row, library);
        if (entry && library.IsInsideStorage(entry->Path()))
            items.push_back(Playlist::ItemOf(*entry));
    }
    if (ticked.empty()) {
        if (deleteFirst)
            Playlist::Play(registry, {}, true);
        return;
    }
    switch (Playlist::Play(registry, items, deleteFirst)) {
    case Playlist::Result::CannotWrite:
        ScreenFrame::ShowMessageBox(screen,
            Playlist::CannotWriteText(Playlist::PathOf(Playlist::Format(registry))), int(StringId::AppTitle),
            MB_ICONERROR);
        // Leaving here skips the loop at the end, so the ticks remain for another attempt.
        return;
    case Playlist::Result::NoPlayer:
        // Written and taken part: the ticks go, but the user learns why nothing plays.
        ScreenFrame::ShowMessageBox(screen,
            FormatText(platform::Strings::Get(StringId::NoPlayerForFile),
                {platform::Device::ToHostPath(Playlist::PathOf(Playlist::Format(registry)))}),
            int(StringId::AppTitle), MB_ICONERROR);
        break;
    default:
        break;
    }
    // Reached once the playlist is written, whether or not a player took it.
    for (int row : ticked)
        list.SetCheck(row, false);
}

void LibraryRows::ShowProperties(
    ScreenFrame* screen, ScreenFactory& screens, const LibraryEntry& entry, int titleId)
{
    std::unique_ptr<PropertiesScreen> properties = screens.CreateAs<PropertiesScreen>(ID_PROPERTIES);
    if (!properties) {
        ScreenFactory::ReportMissing(screen);
        // Both ways out set the title again, here after the report and at the end after the
        // Properties screen.
        ScreenFrame::SetScreenTitle(screen, titleId);
        return;
    }
    const PathParts parts = SplitPath(entry.Path());
    QString size = QStringLiteral("0B");
    QString date;
    // A file deleted since the scan shows no size and no date.
    if (IsFile(entry.Path())) {
        // Date and size are the values stored in the entry, not read from the file now; IsFile
        // only decides whether they are shown.
        date = FormatLocaleDateTime(LocalDateTimeFromFileTime(entry.created));
        size = FormatSize(entry.size);
    }
    properties->SetTitleId(int(StringId::Properties));
    properties->AddRow(int(StringId::Title), parts.name);
    properties->AddRow(int(StringId::Path), platform::HostPath::AfterDevicePath(parts.folder));
    properties->AddRow(int(StringId::Format), parts.extension);
    properties->AddRow(int(StringId::Size), size);
    properties->AddRow(int(StringId::Date), date);
    properties->Run(screen);
    ScreenFrame::SetScreenTitle(screen, titleId);
}

void LibraryRows::PrepareMenu(MenuItem& popup, const ListViewControl& list, int position)
{
    // Both items are removed before one is inserted, since the pop-up may still hold the one from
    // an earlier opening and would otherwise collect duplicates.
    popup.Remove(ID_SELECT_ALL);
    popup.Remove(ID_DESELECT_ALL);
    MenuItem item;
    // With 3 of 3 rows ticked the item is Deselect All; with 2 of 3 it is Select All; with no rows
    // it is Select All, greyed.
    const bool all = AllTicked(list);
    item.command = all ? ID_DESELECT_ALL : ID_SELECT_ALL;
    item.text = Strings::Get(int(all ? StringId::DeselectAll : StringId::SelectAll));
    item.enabled = list.RowCount() > 0;
    popup.Insert(position, item);
    const bool ticked = AnyTicked(list);
    popup.Enable(ID_PLAY, ticked);
    popup.Enable(ID_DELETE_FILE, ticked);
    popup.Enable(ID_PROPERTIES, list.SelectedRow() >= 0);
}
