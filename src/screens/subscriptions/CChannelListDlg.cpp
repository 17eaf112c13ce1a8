// SPDX-License-Identifier: MIT
#include "CChannelListDlg.h"

#include "episodes/ChannelEpisodes.h"
#include "episodes/EpisodeStateStore.h"
#include "feeds/DateTime.h"
#include "platform/Clock.h"
#include "platform/Device.h"
#include "platform/FileSystem.h"
#include "platform/StringIds.h"
#include "platform/Strings.h"
#include "platform/Trace.h"
#include "screens/search/COnlineSearchDlg.h"
#include "screens/search/COpmlImportDlg.h"
#include "screens/shared/CKFileDialog.h"
#include "screens/shared/ChannelSelection.h"
#include "screens/shared/PropertiesScreen.h"
#include "screens/shared/ScreenFactory.h"
#include "screens/subscriptions/CEditChannelDlg.h"
#include "screens/subscriptions/CEnterUrlDlg.h"
#include "screens/subscriptions/CImportSourceDlg.h"
#include "screens/update/CUpdateFeedDlg.h"
#include "session/Session.h"
#include "settings/CSettings.h"
#include "settings/WaitCursor.h"
#include "subscriptions/OpmlExport.h"
#include "subscriptions/OpmlImport.h"
#include "ui/DeviceWindow.h"
#include "ui/ImageList.h"
#include "ui/ListViewControl.h"
#include "ui/ScreenTemplates.h"
#include "ui/SoftKeyBar.h"
#include "util/TextUtil.h"

#include <utility>

using namespace ui;
using platform::Strings;

namespace {

// Runs the list of subscribed channels and the commands on them. A row carries its record's id,
// and SelectedChannel looks that id up at each use, so a record that is gone gives null. Deleting
// and the two toggles first pick up a file changed from outside and stop if there was one;
// otherwise they change the record and save through SaveChange. After a reload the selection is
// found again by the address in m_selectedUrl. Further screens come from the factory, and their
// results decide whether the list is filled again or this screen ends too.
constexpr int kTitle = platform::StringId::Podcast;
constexpr int kContextMenu = platform::MenuId::ChannelContext;
constexpr int kRowHeight = 27;
constexpr int kColumnSlack = 15;
constexpr int kDescriptionLength = 300;

/// The last write of the channel's cached feed file in the user's format.
QString LastUpdateText(const Channel& channel)
{
    // A missing file and one without a valid time are treated alike: both read as not yet updated.
    const std::optional<platform::FileEntry> file = platform::FileSystem::Stat(channel.CachePath());
    if (!file || !file->modified.isValid())
        return Strings::Get(platform::StringId::NotYet); // "Not yet"
    // The time is moved to the clock's zone before it is split, because the day as well as the
    // hour can differ between zones: 23:30 UTC is already the next day at UTC+1.
    const QDateTime local = file->modified.toTimeZone(platform::Clock::Zone());
    const QDate d = local.date();
    const QTime t = local.time();
    const DateTime value = DateTimeFromParts(d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second());
    return value.IsValid() ? FormatLocaleDateTime(value) : Strings::Get(platform::StringId::NotYet);
}

} // namespace

CChannelListDlg::CChannelListDlg(
    Session& session, ChannelSelection& current, ScreenFactory& screens, QWidget* parent)
    : ScreenFrame(ScreenTemplates::kChannelList, parent)
    , m_session(session)
    , m_current(current)
    , m_screens(screens)
{
}

bool CChannelListDlg::OnInitDialog()
{
    // The list control is made on the first call only; a later call sizes and fills the same one.
    if (!m_list) {
        m_list = new ListViewControl(this);
        SetControlId(m_list, kListId);
        m_list->setGeometry(ClientRect());
        m_list->ShowHeader(false);
        m_list->InsertColumn(0, QStringLiteral("Name"), qMax(0, ClientRect().width() - kColumnSlack));
        m_list->SetRowHeight(kRowHeight);
        m_list->SetEmptyTextId(platform::StringId::NoItems);
        ImageList status;
        if (status.Load(kStatusBitmap, kStatusImageWidth))
            m_list->SetSmallImages(status);
        m_list->show();
    }
    OnSize(ClientRect().width(), height());
    // Reading a changed file comes before filling, so the rows are made from the records that
    // stay. Get is called after it for the same reason: a pointer taken earlier might no longer be
    // listed.
    m_current.ReloadIfChanged();
    Fill(m_current.Get());
    // Posted and not called directly, so the next screen opens from the message loop once this
    // initialisation has returned, not in the middle of it.
    if (m_enterUrl)
        platform::Messages::Post(Handle(), platform::WM_COMMAND, platform::WPARAM(ID_ENTER_URL), 0);
    if (m_opmlFile)
        platform::Messages::Post(Handle(), platform::WM_COMMAND, platform::WPARAM(ID_IMPORT_HANDED_FILE), 0);
    return false;
}

void CChannelListDlg::ImportOpmlFile(const QString& hostPath)
{
    m_opmlFile = hostPath;
    // Before the run the path is only kept, and OnInitDialog posts the command. One path is held
    // at a time: a second one that comes before the first is imported replaces it.
    if (IsRunning())
        platform::Messages::Post(Handle(), platform::WM_COMMAND, platform::WPARAM(ID_IMPORT_HANDED_FILE), 0);
}

void CChannelListDlg::OpenEnterUrl(const QString& url)
{
    m_enterUrl = url;
    // As with a handed file, the address waits in its member until the command is handled, and
    // OnInitDialog posts the command if the screen is not running yet.
    if (IsRunning())
        platform::Messages::Post(Handle(), platform::WM_COMMAND, platform::WPARAM(ID_ENTER_URL), 0);
}

Channel* CChannelListDlg::SelectedChannel() const
{
    if (!m_list || m_list->SelectedRow() < 0)
        return nullptr;
    // A row names its record by id: one the model no longer lists is not found.
    const std::uint64_t id = m_list->RowData(m_list->SelectedRow()).toULongLong();
    return Channel::Find(m_session.Subscriptions().Channels(), id);
}

void CChannelListDlg::Fill(Channel* select)
{
    if (!m_list)
        return;
    // Painting is held back while the rows are replaced, so the emptied list does not flash up.
    m_list->setUpdatesEnabled(false);
    // The id has to be read before DeleteAllRows takes the row data away. It lets a call with a
    // null record keep the same channel selected.
    const std::uint64_t before
        = m_list->SelectedRow() >= 0 ? m_list->RowData(m_list->SelectedRow()).toULongLong() : 0;
    const std::uint64_t wanted = select ? select->id : before;
    m_list->DeleteAllRows();
    SubscriptionStore& model = m_session.Subscriptions();
    int pick = -1;
    int row = 0;
    // RowTitle counts new episodes from these states, so they are brought up to date before the
    // first row is made.
    m_session.EpisodeStates().ReloadIfChanged();
    for (const auto& record : model.Channels()) {
        m_list->InsertRow(
            row, RowTitle(record.get()), model.ChannelStatus(record.get()), QVariant::fromValue(record->id));
        if (record->id == wanted && pick < 0)
            pick = row;
        ++row;
    }
    // A wanted channel that is not listed gives way to the first row. An empty list leaves pick at
    // -1, which also empties the kept address below.
    if (pick < 0 && row > 0)
        pick = 0;
    m_list->SelectRow(pick);
    m_list->EnsureVisible(pick);
    m_list->setUpdatesEnabled(true);
    m_list->setFocus(Qt::OtherFocusReason);
    // The loop above adds one row per record in order, so a row number is also the record's
    // position in Channels().
    const Channel* picked = pick >= 0 ? model.Channels()[size_t(pick)].get() : nullptr;
    m_selectedUrl = picked && picked->entry ? picked->entry->xmlUrl : QString();
}

QString CChannelListDlg::RowTitle(Channel* record) const
{
    return ChannelRowTitle(
        m_session.Subscriptions().DisplayTitle(record), NewEpisodeCount(m_session.EpisodeStates(), record));
}

void CChannelListDlg::Refill()
{
    SubscriptionStore& model = m_session.Subscriptions();
    // Without a kept address Fill gets null and goes by the id of the row selected now.
    Fill(m_selectedUrl.isEmpty() ? nullptr : model.Index().FindChannelByUrl(m_selectedUrl));
}

platform::LRESULT CChannelListDlg::OnMessage(
    std::uint32_t message, platform::WPARAM, platform::LPARAM, bool& handled)
{
    handled = false;
    if (message == platform::WM_REFRESH_LIST && m_list) {
        // The main frame read what another program saved, or a reload was
        // asked for: the rows' records may be gone.
        handled = true;
        // Either branch fills the list once: PickUpOutsideChange does so itself when it finds a
        // changed file. When it finds none, the store may already have been reloaded elsewhere, so
        // the rows are still made anew.
        if (!PickUpOutsideChange())
            Refill();
    }
    return 0;
}

void CChannelListDlg::End(int code)
{
    // Leaving the list any other way than into a channel's episodes makes
    // the first channel current again.
    m_current.Set(nullptr);
    EndScreen(code);
}

bool CChannelListDlg::OnNavigate(int command)
{
    // The episode list opens over this screen; the others take its place.
    if (command == ID_EPISODE_LIST)
        OpenEpisodeList();
    else
        End(command);
    return true;
}

bool CChannelListDlg::OnCommand(int id, int, platform::LPARAM)
{
    switch (id) {
    case IDOK:
    case IDCANCEL:
    case ID_CANCEL_KEY:
        End(IDCANCEL);
        return true;
    case ID_DELETE:
        Delete();
        return true;
    case ID_SYNC_CHECK:
        SyncCheck();
        return true;
    case ID_AUTO_DOWNLOAD_CHANNEL:
        ToggleAutoDownload();
        return true;
    case ID_CHANNEL_PROPERTIES:
        Properties();
        return true;
    case ID_EDIT_CHANNEL:
        EditChannel();
        return true;
    case ID_ENTER_URL:
        EnterUrl();
        return true;
    case ID_ONLINE_SEARCH:
        SearchOnline();
        return true;
    case ID_UPDATE:
        Update(false);
        return true;
    case ID_UPDATE_ALL:
        Update(true);
        return true;
    case ID_OPML_IMPORT:
        Import();
        return true;
    case ID_OPML_EXPORT:
        Export();
        return true;
    case ID_IMPORT_HANDED_FILE:
        if (m_opmlFile) {
            // The path is taken out before the import starts, so if the command was posted twice,
            // the second one finds nothing and does no harm to the list.
            const QString path = *std::exchange(m_opmlFile, std::nullopt);
            OpmlImportResult result;
            {
                // Lives only in this block, so the wait cursor has ended before the result message
                // waits for the user.
                const WaitCursor wait;
                result = OpmlImport::FromHostFile(m_session.Subscriptions(), path);
            }
            ShowImportResult(result);
        }
        return true;
    default:
        return false;
    }
}

platform::LRESULT CChannelListDlg::OnNotify(const NMHDR& header, bool& handled)
{
    handled = false;
    if (header.idFrom != std::uintptr_t(kListId))
        return 0;
    // The list's id was checked above, so notifications of other controls are not read as this
    // larger structure. NM_RETURN uses none of its fields and asks the list for the selected row.
    const auto& nm = reinterpret_cast<const NMLISTVIEW&>(header);
    switch (header.code) {
    case NM_DBLCLK:
        if (nm.iItem >= 0) {
            handled = true;
            // The channel tapped is the one opened, whatever was selected.
            m_list->SelectRow(nm.iItem);
            OpenEpisodeList();
        }
        break;
    case NM_RETURN:
        // Without a selected row, or with the focus elsewhere, handled stays false and the key is
        // left to the frame.
        if (m_list->SelectedRow() >= 0 && m_list->hasFocus()) {
            handled = true;
            OpenEpisodeList();
        }
        break;
    case LVN_ITEMCHANGED:
        // A row losing its selection is passed over, so m_selectedUrl goes on naming the last
        // channel selected.
        if (nm.uNewState & LVIS_SELECTED) {
            m_list->EnsureVisible(nm.iItem);
            const Channel* selected = SelectedChannel();
            m_selectedUrl = selected && selected->entry ? selected->entry->xmlUrl : QString();
        }
        break;
    default:
        break;
    }
    return 0;
}

void CChannelListDlg::OpenEpisodeList()
{
    // Has to come before the screen is created and run, because the episode list opens on the
    // current channel.
    m_current.Set(SelectedChannel());
    std::unique_ptr<ScreenFrame> episodes = m_screens.Create(ID_EPISODE_LIST);
    if (!episodes) {
        ReportMissingScreen();
        return;
    }
    hide();
    const int result = episodes->Run(this);
    // These two results mean back to the channel list. Any other result is passed on as this
    // screen's own, so the caller can go where the user chose.
    if (result == ID_PODCAST || result == ID_EPISODE_LIST) {
        show();
        // The episode list may have updated the channel.
        Fill(m_current.Get());
        SetScreenTitle(this, kTitle);
        return;
    }
    // EndScreen and not End, which would make the first channel current: here the channel whose
    // episodes were open stays current.
    EndScreen(result);
}

void CChannelListDlg::OnInitMenuPopup(MenuItem& popup)
{
    // The "Change" pop-up has nothing that depends on the selection.
    if (popup.FirstCommand() == ID_MAIN || popup.FirstCommand() == ID_EPISODE_LIST)
        return;
    Channel* selected = SelectedChannel();
    const bool any = selected != nullptr;
    // Updating all is tied to a selection as well, since Update returns at once without one.
    for (int id : {ID_DELETE, ID_CHANNEL_PROPERTIES, ID_UPDATE, ID_UPDATE_ALL, ID_SYNC_CHECK})
        popup.Enable(id, any);
    popup.Enable(ID_EDIT_CHANNEL, any);
    popup.Enable(ID_AUTO_DOWNLOAD_CHANNEL, any);
    // The tests run from left to right, so selected is not followed when it is null, nor a record
    // without an entry.
    popup.Check(ID_AUTO_DOWNLOAD_CHANNEL, any && selected->entry && selected->entry->IsAutoDownload());
    popup.Check(ID_SYNC_CHECK, any && m_session.Subscriptions().ChannelStatus(selected) == ChannelStatusSync);
    popup.Enable(ID_ONLINE_SEARCH, true);
    // An empty list has nothing to export.
    popup.Enable(ID_OPML_EXPORT, m_list && m_list->RowCount() > 0);
}

bool CChannelListDlg::OnContextMenu(const QPoint& globalPos)
{
    return TrackContextMenu(kContextMenu, globalPos);
}

bool CChannelListDlg::PickUpOutsideChange()
{
    // True tells the caller that the records were reloaded and the rows filled again. The command
    // then stops, so that it does not act on a channel the user did not see selected when asking
    // for it.
    if (!m_current.ReloadIfChanged())
        return false;
    Refill();
    return true;
}

// Writes the store to its file. On success the rows are left alone, and showing the change is up
// to the caller. On failure the tree is loaded again and the list refilled, so a caller must
// return without using a Channel pointer it took before the call.
bool CChannelListDlg::SaveChange()
{
    SubscriptionStore& model = m_session.Subscriptions();
    if (model.SaveTree())
        return true;
    const QString path = platform::Device::ToHostPath(m_session.Settings().GetSubscriptionFilePath());
    QString text = FormatText(Strings::Get(platform::StringId::FileCreateFailed), {path});
    if (!model.SaveProblem().isEmpty())
        text += QStringLiteral("\r\n") + model.SaveProblem();
    ShowMessageBox(this, text, platform::StringId::AppTitle, MB_ICONERROR);
    // The list shows what the file holds, not a change that was not kept.
    model.LoadTree(QString());
    Fill(nullptr);
    return false;
}

bool CChannelListDlg::OnActivate()
{
    // Coming back to this screen is a moment when another program may have written the file, so it
    // is checked before the user goes on.
    PickUpOutsideChange();
    if (m_list && isVisible())
        m_list->setFocus(Qt::ActiveWindowFocusReason);
    return false; // the frame still shows the title
}

void CChannelListDlg::Delete()
{
    // A change is made to what the file holds now.
    if (PickUpOutsideChange())
        return;
    Channel* selected = SelectedChannel();
    if (!selected)
        return;
    if (ShowMessageBox(this, platform::StringId::ConfirmDeleteChannel, platform::StringId::AppTitle,
            MB_YESNO | MB_ICONQUESTION)
        != IDYES)
        return;
    // No keeps the files, as deleting a channel always did.
    const bool withFiles = ShowMessageBox(this, platform::StringId::DeleteChannelFilesQuestion,
                               platform::StringId::AppTitle, MB_YESNO | MB_ICONQUESTION)
        == IDYES;
    // The row and the states key are taken while the record still exists; after DeleteChannel the
    // pointer must not be used.
    const int row = m_list->SelectedRow();
    SubscriptionStore& model = m_session.Subscriptions();
    EpisodeStateStore& states = m_session.EpisodeStates();
    const QString statesKey = EpisodeStateStore::ChannelKey(*selected);
    bool deleted = false;
    {
        const WaitCursor wait;
        // The downloads go first because finding them takes the record, which the next step
        // removes.
        if (withFiles)
            DeleteChannelDownloads(m_session.Settings(), states, selected);
        deleted = model.DeleteChannel(selected);
    }
    if (!deleted || !SaveChange())
        return;
    // Dropped only after a save that worked. When the save fails, SaveChange brings the channel
    // back from the file, and its episode states have to be there still.
    states.DropChannel(statesKey);
    // The row that moved into the deleted one's place, else the new last row.
    const int count = int(model.Channels().size());
    // Deleting row 1 of 5 selects the record now at row 1; deleting row 4 leaves 4 records, and
    // the smaller of 4 and 3 selects row 3. When the last channel is gone, next is null.
    Channel* next = count > 0 ? model.Channels()[size_t(qMin(row, count - 1))].get() : nullptr;
    Fill(next);
}

void CChannelListDlg::SyncCheck()
{
    if (PickUpOutsideChange())
        return;
    Channel* selected = SelectedChannel();
    if (!selected)
        return;
    SubscriptionStore& model = m_session.Subscriptions();
    // A channel with any other status gets the mark; only one that shows as Sync loses it.
    const bool on = model.ChannelStatus(selected) != ChannelStatusSync;
    if (!model.SetSyncMark(selected, on) || !SaveChange())
        return;
    const int row = m_list->SelectedRow();
    // Only this row is rewritten, so the selection and the scroll position stay. The status is
    // asked for again because the store decides what the channel shows without the mark.
    m_list->SetRowText(row, 0, RowTitle(selected));
    m_list->SetRowImage(row, model.ChannelStatus(selected));
}

void CChannelListDlg::ToggleAutoDownload()
{
    if (PickUpOutsideChange())
        return;
    Channel* selected = SelectedChannel();
    if (!selected || !selected->entry)
        return;
    // The flag is turned over in memory first. If SaveChange cannot write it, loading the file
    // again takes the change back.
    selected->entry->SetAutoDownload(!selected->entry->IsAutoDownload());
    SaveChange();
}

void CChannelListDlg::Properties()
{
    const QString where = QStringLiteral("CChannelListDlg::OnEditProperties");
    platform::Trace::Tob(where, QStringLiteral("Start"));
    // This command only reads, so it does without the check for an outside change that the
    // changing commands begin with.
    Channel* selected = SelectedChannel();
    if (selected && selected->entry) {
        // The texts are handed over before the screen runs, so the entry is not needed while it is
        // open.
        const ChannelEntry& entry = *selected->entry;
        std::unique_ptr<PropertiesScreen> properties
            = m_screens.CreateAs<PropertiesScreen>(ID_CHANNEL_PROPERTIES);
        if (properties) {
            properties->SetTitleId(platform::StringId::Properties);
            properties->AddRow(platform::StringId::ChannelTitle, entry.title);
            properties->AddRow(platform::StringId::ChannelUrl, entry.xmlUrl);
            properties->AddRow(platform::StringId::HomepageUrl, entry.htmlUrl);
            properties->AddRow(platform::StringId::LastUpdate, LastUpdateText(*selected));
            properties->AddRow(
                platform::StringId::Description, Summarize(entry.description, kDescriptionLength));
            properties->Run(this);
            SetScreenTitle(this, kTitle);
        } else {
            ReportMissingScreen();
        }
    }
    platform::Trace::Tob(where, QStringLiteral("End"));
}

void CChannelListDlg::EditChannel()
{
    if (PickUpOutsideChange())
        return;
    Channel* selected = SelectedChannel();
    if (!selected)
        return;
    std::unique_ptr<CEditChannelDlg> edit = m_screens.CreateAs<CEditChannelDlg>(ID_EDIT_CHANNEL);
    if (!edit) {
        ReportMissingScreen();
        return;
    }
    edit->SetChannel(selected);
    // Any other result leaves the rows as they were.
    if (edit->Run(this) == ID_DONE)
        Fill(selected); // the new title may have a new place in the list
    SetScreenTitle(this, kTitle);
}

void CChannelListDlg::EnterUrl()
{
    // Declared outside the block so the new records outlive the dialog that made them. The dialog
    // is gone before AddResults shows its message. If the run does not end with ID_DONE, this
    // stays empty and AddResults merely fills the list again.
    std::vector<std::unique_ptr<Channel>> records;
    {
        std::unique_ptr<CEnterUrlDlg> enterUrl = m_screens.CreateAs<CEnterUrlDlg>(ID_ENTER_URL);
        if (!enterUrl) {
            ReportMissingScreen();
            return;
        }
        // A handed address serves one visit: it is cleared here, so the next time the dialog opens
        // without it.
        if (m_enterUrl) {
            enterUrl->SetUrl(*m_enterUrl);
            m_enterUrl.reset();
        }
        if (enterUrl->Run(this) == ID_DONE) {
            records = std::move(enterUrl->NewChannels());
            // Move assignment does not promise to leave the source vector empty, so it is emptied
            // explicitly.
            enterUrl->NewChannels().clear();
        }
    }
    AddResults(records, true);
}

void CChannelListDlg::SearchOnline()
{
    std::vector<std::unique_ptr<Channel>> records;
    {
        std::unique_ptr<COnlineSearchDlg> search = m_screens.CreateAs<COnlineSearchDlg>(ID_ONLINE_SEARCH);
        if (!search) {
            ReportMissingScreen();
            return;
        }
        search->Run(this);
        // Whatever it ended with: its Cancel has already dropped what the
        // user did not want.
        records = std::move(search->NewChannels());
        // Cleared for the same reason as in EnterUrl, before the search screen is destroyed at the
        // end of the block.
        search->NewChannels().clear();
    }
    AddResults(records, false);
}

void CChannelListDlg::AddResults(std::vector<std::unique_ptr<Channel>>& records, bool fromEnterUrl)
{
    SubscriptionStore& model = m_session.Subscriptions();
    const std::vector<Channel*> added = model.AddNewChannels(records);
    // Without a tree nothing could be added, and nothing is reported.
    if (!records.empty() && model.Tree()) {
        // SaveChange has already told the user and filled the list from the file, so only the
        // title is left to set. The pointers in added must not be used after that.
        if (!SaveChange()) {
            SetScreenTitle(this, kTitle);
            return;
        }
        // One record entered and one added passes that channel for the text. Two entered and one
        // added passes null and the count 1, as does a search that brought a single channel.
        const bool single = fromEnterUrl && records.size() == 1 && added.size() == 1;
        const QString text
            = SubscriptionStore::AddedChannelsText(single ? added.front() : nullptr, int(added.size()));
        ShowMessageBox(this, text, platform::StringId::AppTitle, MB_ICONINFORMATION);
    }
    Fill(nullptr);
    SetScreenTitle(this, kTitle);
}

void CChannelListDlg::Update(bool all)
{
    Channel* selected = SelectedChannel();
    if (!selected)
        return;
    std::unique_ptr<CUpdateFeedDlg> update
        = m_screens.CreateAs<CUpdateFeedDlg>(all ? ID_UPDATE_ALL : ID_UPDATE);
    if (!update) {
        ReportMissingScreen();
        return;
    }
    // Only the single update names its channel; for all channels the command given to the factory
    // makes the difference.
    if (!all)
        update->SetChannels({selected});
    update->Run(this);
    update.reset();
    // The result of Run is not looked at, so the store is saved after an update that was broken
    // off as well.
    if (!SaveChange()) {
        SetScreenTitle(this, kTitle);
        return;
    }
    // The records are collected only now, after the run and the save. The single channel is looked
    // up anew by its row's id, so one that left the list meanwhile is not passed on.
    std::vector<Channel*> updated;
    if (all) {
        for (const auto& record : m_session.Subscriptions().Channels())
            updated.push_back(record.get());
    } else if (Channel* again = SelectedChannel()) {
        updated.push_back(again);
    }
    // Reached only after a save that worked, and before Fill, so the rows show the episode states
    // as this call leaves them.
    m_session.AutoDownloads().AfterUpdate(m_session.Settings(), m_session.EpisodeStates(), updated);
    Fill(nullptr);
    SetScreenTitle(this, kTitle);
}

void CChannelListDlg::Import()
{
    std::unique_ptr<ScreenFrame> source = m_screens.Create(ID_OPML_IMPORT);
    if (!source) {
        ReportMissingScreen();
        return;
    }
    // The result names the next step and also serves as the factory command for it: a file chooser
    // or the web import. Anything else, such as a cancel, opens nothing.
    const int choice = source->Run(this);
    source.reset();
    if (choice == CImportSourceDlg::kSelectFile)
        ImportFromFile();
    else if (choice == CImportSourceDlg::kEnterUrl)
        ImportFromWeb();
    SetScreenTitle(this, kTitle);
    if (m_list)
        m_list->setFocus(Qt::OtherFocusReason);
}

void CChannelListDlg::ImportFromFile()
{
    std::unique_ptr<CKFileDialog> chooser = m_screens.CreateAs<CKFileDialog>(CImportSourceDlg::kSelectFile);
    if (!chooser) {
        ReportMissingScreen();
        return;
    }
    chooser->Setup(
        CKFileDialog::ModeSelectFile, OpmlExport::ChooserFolder(), QString(), OpmlExport::kExtension);
    chooser->SetMenuNumber(platform::MenuId::SelectCancel);
    chooser->SetTitleText(Strings::Get(platform::StringId::ImportOpml));
    if (chooser->Run(this) != ID_DONE)
        return;
    // The path is copied before the chooser is destroyed, and the chooser goes before the import
    // begins.
    const QString path = chooser->GetSelectedPath();
    chooser.reset();
    OpmlImportResult result;
    {
        const WaitCursor wait;
        result = OpmlImport::FromFile(m_session.Subscriptions(), path);
    }
    ShowImportResult(result);
}

void CChannelListDlg::ShowImportResult(const OpmlImportResult& result)
{
    ShowMessageBox(this, result.Message(), platform::StringId::AppTitle,
        (result.IsError() ? MB_ICONERROR : MB_ICONINFORMATION) | MB_SETFOREGROUND);
    // Other outcomes added no channel, so the rows and the selection are left as they are.
    if (result.outcome == OpmlImportResult::Outcome::Added)
        Fill(nullptr);
    SetScreenTitle(this, kTitle);
}

void CChannelListDlg::ImportFromWeb()
{
    std::unique_ptr<COpmlImportDlg> web = m_screens.CreateAs<COpmlImportDlg>(CImportSourceDlg::kEnterUrl);
    if (!web) {
        ReportMissingScreen();
        return;
    }
    web->Run(this);
    // Whatever the screen ended with, the channels added during the visit
    // are subscribed now, in the order they were added.
    const OpmlWebImport::Outcome outcome = web->Import().SubscribePending();
    // The outcome is held here by value, so the screen can go before the message is shown.
    web.reset();
    if (!outcome.text.isEmpty())
        ShowMessageBox(this, outcome.text, platform::StringId::AppTitle,
            outcome.error ? MB_ICONERROR : MB_ICONINFORMATION);
    // Tested apart from the text and the error flag: channels that were added appear even when the
    // outcome also reports an error.
    if (outcome.added > 0)
        Fill(nullptr);
}

void CChannelListDlg::Export()
{
    std::unique_ptr<CKFileDialog> chooser = m_screens.CreateAs<CKFileDialog>(ID_OPML_EXPORT);
    if (!chooser) {
        ReportMissingScreen();
        return;
    }
    chooser->Setup(CKFileDialog::ModeSaveAs, OpmlExport::ChooserFolder(), OpmlExport::kDefaultFileName,
        OpmlExport::kExtension);
    chooser->SetTitleText(Strings::Get(platform::StringId::ExportOpml));
    if (chooser->Run(this) == ID_DONE) {
        const QString path = chooser->GetSelectedPath();
        const QString folder = chooser->ResultFolder();
        chooser.reset();
        OpmlExportResult result;
        // The folder can vanish after it was chosen, for instance when its card is taken out. Then
        // nothing is written, and the message names the path.
        if (platform::FileSystem::IsFolder(folder)) {
            result = OpmlExport::ToFile(m_session.Subscriptions(), path);
        } else {
            result.text
                = Strings::Get(platform::StringId::FileCreateFailed).replace(QStringLiteral("%1"), path);
        }
        ShowMessageBox(this, result.text, platform::StringId::AppTitle,
            result.written ? MB_ICONINFORMATION : MB_ICONERROR);
    }
    SetScreenTitle(this, kTitle);
    if (m_list)
        m_list->setFocus(Qt::OtherFocusReason);
}

void CChannelListDlg::ReportMissingScreen()
{
    ScreenFactory::ReportMissing(this);
    // The title is set again after the box, as the other commands do after a screen they ran.
    SetScreenTitle(this, kTitle);
}

void CChannelListDlg::OnSize(int width, int height)
{
    if (!m_list)
        return;
    m_list->setGeometry(0, 0, width, height);
    // The column follows the list's width less the slack and does not go below zero: 240 gives
    // 225, and 10 gives 0.
    m_list->SetColumnWidth(0, qMax(0, width - kColumnSlack));
    m_list->update();
}
