// SPDX-License-Identifier: MIT
#include "CLibraryDlg.h"

#include "library/LibraryEntry.h"
#include "library/LibraryFolder.h"
#include "library/LibrarySort.h"
#include "library/MediaLibrary.h"
#include "platform/HostPath.h"
#include "platform/StringIds.h"
#include "platform/Strings.h"
#include "platform/Trace.h"
#include "screens/library/LibraryRows.h"
#include "screens/shared/ChannelSelection.h"
#include "screens/shared/ScreenFactory.h"
#include "session/Session.h"
#include "settings/CSettings.h"
#include "settings/WaitCursor.h"
#include "ui/DeviceTheme.h"
#include "ui/HeaderLabel.h"
#include "ui/ImageList.h"
#include "ui/ListViewControl.h"
#include "ui/ScreenTemplates.h"
#include "ui/SoftKeyBar.h"
#include "util/TextUtil.h"

#include <QMouseEvent>

#include <vector>

using namespace ui;
namespace StringId = platform::StringId;
using platform::Strings;

namespace {

// Shows the library's files for one folder, with a chooser that drops down from the header.
// Refresh scans the library, rebuilds the chooser and settles which folder is current; FillFiles
// then sorts and lists that folder's files. The folder's name in m_current links the header, the
// chooser and the list, so changes to it go through ShowFolder unless it is being cleared to fall
// back to the first folder. Sorting, choosing a folder and deleting refill the list without a new
// scan.
constexpr int kTitle = StringId::Library;
constexpr int kContextMenu = platform::MenuId::LibraryContext;
constexpr int kRowHeight = 27;
constexpr int kHeaderHeight = 22;
constexpr int kColumnSlack = 14;
// The most chooser rows shown at once; ToggleDropDown and OnSize both limit the height by it.
constexpr int kDropDownRows = 4;
constexpr int kFolderBitmap = 237;
constexpr int kFolderImageWidth = 22;
constexpr int kHeaderBitmap = 238;
constexpr int kHeaderImageWidth = 16;

} // namespace

CLibraryDlg::CLibraryDlg(Session& session, ChannelSelection& current, ScreenFactory& screens, QWidget* parent)
    : LibraryListScreen(ScreenTemplates::kLibrary,
        {QStringLiteral("CLibraryDlg"), kTitle, kContextMenu, kCardPauseMs, 4, true}, session, screens,
        parent)
    , m_currentChannel(current)
{
}

bool CLibraryDlg::OnInitDialog()
{
    // The three controls are made together and once only; a later call reuses them and just resets
    // the folder and the contents.
    if (!m_list) {
        m_header = new HeaderLabel(this);
        SetControlId(m_header, kHeaderId);
        ImageList kinds;
        // When the pictures cannot be loaded the header still works, with text alone.
        if (kinds.Load(kHeaderBitmap, kHeaderImageWidth))
            m_header->SetImageList(kinds);
        m_header->show();

        m_list = LibraryRows::CreateFileList(this, kRowHeight);

        m_dropDown = new ListViewControl(this);
        SetControlId(m_dropDown, kDropDownId);
        m_dropDown->ShowHeader(false);
        m_dropDown->SetBackgroundColor(ui::DeviceTheme::ChooserFace());
        m_dropDown->InsertColumn(0, QStringLiteral("Name"), qMax(0, ClientRect().width() - kColumnSlack));
        ImageList folders;
        if (folders.Load(kFolderBitmap, kFolderImageWidth))
            m_dropDown->SetSmallImages(folders);
        m_dropDown->hide();
    }
    // Gives the header a text and picture to show while the scan runs.
    ShowFolder(Strings::Get(StringId::FolderAll), LibraryFolderAll);
    // Emptied again after ShowFolder has set it, so that Refresh finds no matching name and
    // settles on the first row.
    m_current.clear();
    OnSize(ClientRect().width(), height());
    // The fixed rows come first whoever scans first.
    Library().AddFixedLibraryFolders();
    m_session.Settings().UpdateStorageCardPath(false);
    m_session.Settings().UpdateMyStoragePath(false);
    Refresh(true);
    m_list->setFocus(Qt::OtherFocusReason);
    return false;
}

void CLibraryDlg::OnLeave()
{
    // Leaving the library makes the first channel current again.
    m_currentChannel.Set(nullptr);
}

bool CLibraryDlg::OnCommand(int id, int notifyCode, platform::LPARAM lParam)
{
    switch (id) {
    case ui::ID_DELETE_FILE:
        HideDropDown();
        Delete();
        return true;
    case kSortByTitleCommand:
    case kSortByDateCommand:
    case kSortAscendingCommand:
    case kSortDescendingCommand:
        HideDropDown();
        // The new mode is worked out from the saved one and the command, and ChangeSortMode drops
        // it if nothing would change.
        ChangeSortMode(SortModeAfterCommand(m_session.Settings().GetLibrarySortMode(), id));
        return true;
    default:
        return LibraryListScreen::OnCommand(id, notifyCode, lParam);
    }
}

void CLibraryDlg::OnCardRemoved()
{
    // A folder only the card had falls back to "[All]" at the refresh.
    m_current.clear();
}

void CLibraryDlg::Refresh(bool fillFiles)
{
    MediaLibrary& library = Library();
    {
        const WaitCursor wait;
        library.RefreshLibrary();
    }
    m_dropDown->setUpdatesEnabled(false);
    m_dropDown->DeleteAllRows();
    int pick = -1;
    int row = 0;
    for (const auto& folder : library.Folders()) {
        m_dropDown->InsertRow(row, folder->name, folder->kind);
        // The first folder of that name wins. With the current folder third in the list pick
        // becomes 2; if it is gone or was cleared, pick stays -1 and turns into 0 below.
        if (pick < 0 && folder->name == m_current)
            pick = row;
        ++row;
    }
    if (pick < 0)
        pick = 0;
    m_dropDown->setUpdatesEnabled(true);
    if (row > 0) {
        m_dropDown->SelectRow(pick);
        m_dropDown->EnsureVisible(pick);
        // Rows were inserted in the order of Folders(), so a row number is also an index into it.
        // The test for row > 0 keeps an empty library from being indexed.
        const LibraryFolder& folder = *library.Folders()[size_t(pick)];
        ShowFolder(folder.name, folder.kind);
    }
    if (fillFiles)
        FillFiles();
}

void CLibraryDlg::ShowFolder(const QString& name, int kind)
{
    m_current = name;
    m_header->SetText(name);
    // The folder's kind doubles as the picture's index, so the pictures in the header's image list
    // must follow the order of the kinds.
    m_header->SetImageIndex(kind);
}

void CLibraryDlg::FillFiles()
{
    // Still empty when Refresh found no folders at all after the name had been cleared.
    if (m_current.isEmpty())
        m_current = Strings::Get(StringId::FolderAll);
    MediaLibrary& library = Library();
    m_list->setUpdatesEnabled(false);
    m_list->DeleteAllRows();
    // Sorting comes before FolderEntries is read, since rows are added in the order the entries
    // arrive.
    library.Sort(m_session.Settings().GetLibrarySortMode());
    {
        // The block closes the batch before the rows are counted and one is selected.
        ui::ListViewControl::RowBatch batch(*m_list);
        for (LibraryEntry* entry : library.FolderEntries(m_current))
            LibraryRows::AddRow(*m_list, entry);
    }
    if (m_list->RowCount() > 0) {
        m_list->SelectRow(0);
        m_list->EnsureVisible(0);
    }
    m_list->setFocus(Qt::OtherFocusReason);
    m_list->setUpdatesEnabled(true);
}

void CLibraryDlg::ChangeSortMode(std::uint32_t mode)
{
    // The key or direction already in effect changes nothing.
    if (mode == m_session.Settings().GetLibrarySortMode())
        return;
    // Has to be saved before FillFiles, which reads the mode back from the settings.
    m_session.Settings().SetLibrarySortMode(mode);
    // Rows name their files by path; only those of entries still listed
    // carry their tick and selection over.
    QSet<QString> ticked;
    // Ticks and selection are gathered before FillFiles deletes the rows that hold them. Row
    // numbers would be no use afterwards, because the new order moves the files.
    for (int row = 0; row < m_list->RowCount(); ++row) {
        if (m_list->IsChecked(row) && LibraryRows::EntryOf(*m_list, row, Library()))
            ticked.insert(m_list->RowData(row).toString());
    }
    const int before = m_list->SelectedRow();
    // An empty path means there is no selection to restore, and the first row is selected instead.
    const QString selected
        = LibraryRows::EntryOf(*m_list, before, Library()) ? m_list->RowData(before).toString() : QString();
    FillFiles();
    int select = 0;
    for (int row = 0; row < m_list->RowCount(); ++row) {
        const QString path = m_list->RowData(row).toString();
        if (ticked.contains(path))
            m_list->SetCheck(row, true);
        // If the selected file moved from row 0 to row 5, select becomes 5 and replaces the first
        // row that FillFiles had selected.
        if (!selected.isEmpty() && path == selected)
            select = row;
    }
    if (m_list->RowCount() > 0) {
        m_list->SelectRow(select);
        m_list->EnsureVisible(select);
        m_list->setFocus(Qt::OtherFocusReason);
    }
}

void CLibraryDlg::ToggleDropDown()
{
    if (m_dropDown->isVisible()) {
        HideDropDown();
        return;
    }
    // Brings the chooser up to date but leaves the file list alone, so opening the chooser does
    // not lose any ticks.
    Refresh(false);
    // Ten folders with a row height of 20 give 4 * 20 + 2 = 82 pixels; two folders give 42.
    const int rows = qMin(m_dropDown->RowCount(), kDropDownRows);
    m_dropDown->setGeometry(
        m_list->x(), m_header->height(), m_list->width(), rows * m_dropDown->RowHeight() + 2);
    m_dropDown->show();
    // The chooser covers part of the file list, so it has to lie above it.
    m_dropDown->raise();
    // With the focus here, moving it elsewhere sends NM_KILLFOCUS, which closes the chooser.
    m_dropDown->setFocus(Qt::OtherFocusReason);
}

void CLibraryDlg::HideDropDown()
{
    // Can be called before the controls exist, and often when the chooser is already closed;
    // returning then keeps the focus from being pulled to the list for nothing.
    if (!m_dropDown || !m_dropDown->isVisible())
        return;
    m_dropDown->hide();
    m_list->setFocus(Qt::OtherFocusReason);
}

void CLibraryDlg::ChooseFolder(int row)
{
    HideDropDown();
    const std::vector<std::unique_ptr<LibraryFolder>>& folders = Library().Folders();
    // Hiding the chooser keeps its rows, so the row can still be read. It is checked against both
    // the chooser and the library, which may hold different numbers of folders by now.
    if (row < 0 || row >= m_dropDown->RowCount() || size_t(row) >= folders.size())
        return;
    const QString name = m_dropDown->RowText(row);
    // Choosing the current folder again does not refill the list, so its ticks and selection stay.
    if (name.isEmpty() || name == m_current)
        return;
    const LibraryFolder* folder = Library().FindFolder(name);
    // A name the library does not find is shown with the picture of a channel folder.
    ShowFolder(name, folder ? folder->kind : LibraryFolderChannel);
    FillFiles();
}

platform::LRESULT CLibraryDlg::OnNotify(const NMHDR& header, bool& handled)
{
    handled = false;
    if (header.idFrom == std::uintptr_t(kHeaderId) && header.code == NM_HEADER_TAP) {
        handled = true;
        ToggleDropDown();
        return 0;
    }
    const auto& nm = reinterpret_cast<const NMLISTVIEW&>(header);
    if (header.idFrom == std::uintptr_t(kDropDownId)) {
        switch (header.code) {
        case NM_CLICK:
        case NM_DBLCLK:
        case NM_RETURN:
            handled = true;
            // Return comes from the keyboard and acts on the selected row, while a tap acts on the
            // row it hit.
            ChooseFolder(header.code == NM_RETURN ? m_dropDown->SelectedRow() : nm.iItem);
            break;
        case NM_KILLFOCUS:
            // Handled stays false here: the chooser closes, but the focus change itself is not
            // claimed.
            HideDropDown();
            break;
        default:
            break;
        }
        // Nothing from the chooser reaches the base class, which would otherwise get notifications
        // about rows that are not files.
        return 0;
    }
    return LibraryListScreen::OnNotify(header, handled);
}

void CLibraryDlg::Delete()
{
    // Without a tick there is no question to ask; the selected row alone does not count.
    if (!LibraryRows::AnyTicked(*m_list))
        return;
    if (ShowMessageBox(this, StringId::ConfirmDeleteFiles, StringId::AppTitle, MB_YESNO | MB_ICONQUESTION)
        != IDYES)
        return;
    MediaLibrary& library = Library();
    std::vector<LibraryEntry*> ticked;
    // The entries are collected before the first deletion, so rows are not matched against a
    // library that is changing.
    for (int row = 0; row < m_list->RowCount(); ++row) {
        if (!m_list->IsChecked(row))
            continue;
        if (LibraryEntry* entry = LibraryRows::EntryOf(*m_list, row, library))
            ticked.push_back(entry);
    }
    bool deleted = false;
    for (LibraryEntry* entry : ticked) {
        // Copied before the deletion, so that the message below does not have to go back to the
        // entry.
        const QString path = entry->Path();
        if (library.DeleteFile(entry)) {
            deleted = true;
            continue;
        }
        // A file that cannot be deleted gets its own message, and the loop goes on with the rest.
        ShowMessageBox(this,
            FormatText(
                Strings::Get(StringId::CannotDeleteSharing), {platform::HostPath::AfterDevicePath(path)}),
            StringId::AppTitle, MB_ICONERROR);
    }
    // If every deletion failed the list is left as it is, ticks included.
    if (deleted)
        FillFiles();
    SetScreenTitle(this, kTitle);
}

void CLibraryDlg::OnInitMenuPopup(MenuItem& popup)
{
    HideDropDown();
    LibraryListScreen::OnInitMenuPopup(popup);
    if (popup.FirstCommand() != ui::ID_PLAY && popup.FirstCommand() != kSortByTitleCommand)
        return; // "Change" stays as it is
    // The "Sort by" items are ticked wherever they are, also inside "Menu".
    const std::uint32_t mode = m_session.Settings().GetLibrarySortMode();
    // Two bits are read separately: 2 picks date over title and 1 picks descending over ascending.
    // Mode 3 ticks date and descending, mode 0 title and ascending.
    popup.Check(kSortByTitleCommand, (mode & 2) == 0);
    popup.Check(kSortByDateCommand, (mode & 2) != 0);
    popup.Check(kSortAscendingCommand, (mode & 1) == 0);
    popup.Check(kSortDescendingCommand, (mode & 1) != 0);
}

bool CLibraryDlg::OnActivate()
{
    if (m_list && isVisible()) {
        // The focus goes to the chooser only when it is open over an empty file list; otherwise
        // the files get it.
        if (m_list->RowCount() > 0 || !m_dropDown->isVisible())
            m_list->setFocus(Qt::ActiveWindowFocusReason);
        else
            m_dropDown->setFocus(Qt::ActiveWindowFocusReason);
    }
    return false; // the frame still shows the title
}

void CLibraryDlg::OnSize(int width, int height)
{
    // The header and the chooser are made in the same block of OnInitDialog as the list, so this
    // one test covers all three.
    if (!m_list)
        return;
    m_header->setGeometry(0, 0, width, kHeaderHeight);
    // One pixel beyond the left and the bottom edge: the list's own frame
    // line does not double the screen's edge.
    m_list->setGeometry(-1, kHeaderHeight, width + 1, qMax(0, height - kHeaderHeight + 1));
    m_list->SetColumnWidth(0, qMax(0, width - kColumnSlack));
    m_dropDown->SetColumnWidth(0, qMax(0, width - kColumnSlack));
    // An open chooser follows the new width; a closed one gets its place when ToggleDropDown opens
    // it.
    if (m_dropDown->isVisible()) {
        const int rows = qMin(m_dropDown->RowCount(), kDropDownRows);
        m_dropDown->setGeometry(
            m_list->x(), kHeaderHeight, m_list->width(), rows * m_dropDown->RowHeight() + 2);
    }
    m_list->update();
}

void CLibraryDlg::mousePressEvent(QMouseEvent* event)
{
    // A tap on the screen itself, outside the chooser, closes it.
    HideDropDown();
    ScreenFrame::mousePressEvent(event);
}
