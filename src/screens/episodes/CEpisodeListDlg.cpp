// SPDX-License-Identifier: MIT
#include "CEpisodeListDlg.h"

#include "episodes/DownloadStorageCheck.h"
#include "episodes/EpisodeDetails.h"
#include "episodes/EpisodeFiles.h"
#include "episodes/EpisodeStateStore.h"
#include "feeds/Duration.h"
#include "feeds/Feed.h"
#include "platform/Clock.h"
#include "platform/Device.h"
#include "platform/FileSystem.h"
#include "platform/MediaType.h"
#include "platform/StringIds.h"
#include "platform/Strings.h"
#include "platform/Trace.h"
#include "screens/episodes/CDownloadFileDlg.h"
#include "screens/shared/ChannelSelection.h"
#include "screens/shared/PropertiesScreen.h"
#include "screens/shared/ScreenFactory.h"
#include "screens/update/CUpdateFeedDlg.h"
#include "session/Session.h"
#include "settings/CSettings.h"
#include "settings/WaitCursor.h"
#include "ui/DeviceTheme.h"
#include "ui/DeviceWindow.h"
#include "ui/HeaderLabel.h"
#include "ui/ImageList.h"
#include "ui/ListViewControl.h"
#include "ui/ScreenTemplates.h"
#include "ui/SoftKeyBar.h"
#include "util/TextUtil.h"

#include <QEvent>
#include <QMouseEvent>
#include <QTimer>

using namespace ui;
using platform::Strings;

namespace {

// Shows one channel's episodes as rows under a header that doubles as a drop-down channel chooser,
// and plays, downloads, marks or deletes the selected one. Refreshes pass through UpdateLibrary,
// which rebuilds the chooser and header and lets Fill rebuild the rows from the feed, the episode
// states and a listing of files. Rows hold a channel id, feed generation and index rather than
// pointers, so ItemOf can turn down a row its feed has outlived. A refresh that arrives while
// another screen or box is in front is noted and runs when this screen is in front again.
constexpr int kTitle = platform::StringId::EpisodeList;
constexpr int kContextMenu = platform::MenuId::EpisodeContext;
// Taken off the client width for the single column, with 0 as the floor: a width of 240 gives a
// column of 226.
constexpr int kColumnSlack = 14;
constexpr int kHeaderHeight = 24;
// Both the remembered text and each new row's text are cut to this length before they are
// compared, so a longer title still matches itself.
constexpr int kRememberedText = 260;
// Show notes beyond this are cut: the properties screen lays out all of its text.
constexpr int kShowNotesLength = 20000;
// Before the title of an episode that is new.
const QString kNewMark = QStringLiteral("\u25CF ");
constexpr int kNoChannelPicture = 4;
// Wait between a storage change and the refresh it causes.
constexpr int kDeviceSettleMs = 1000;
// The properties screen is the program's one; it is registered under the
// channel list's command.
constexpr int kPropertiesScreen = ID_CHANNEL_PROPERTIES;
// A text no row has: nothing was selected before the refill.
const QString kNoSelection = QStringLiteral("~@#!#$");

/// The length of the date and running time that follow the title in a row.
int DetailsLength(FeedItem& item, const QDate& today)
{
    // Works as a difference because the details are appended to the same row text: 30 characters
    // with details and 18 without give a tail of 12. The mark for new episodes goes in front and
    // is added by RowText, so it doesn't enter the count.
    return int(EpisodeRowTextWithDetails(item, today).size() - EpisodeRowText(item).size());
}

} // namespace

// The controls are made later, in OnInitDialog; until then m_list is null, which is what several
// methods test before touching them.
CEpisodeListDlg::CEpisodeListDlg(
    Session& session, ChannelSelection& current, ScreenFactory& screens, QWidget* parent)
    : ScreenFrame(ScreenTemplates::kEpisodeList, parent)
    , m_session(session)
    , m_current(current)
    , m_screens(screens)
{
}

CEpisodeListDlg::~CEpisodeListDlg()
{
    // Each waiting device change has raised the wait cursor once. The timers that would lower it
    // are bound to this object and die with it, so the rest is settled here: two changes still
    // waiting need two calls.
    for (; m_deviceWaits > 0; --m_deviceWaits)
        WaitCursor::Lower();
}

// Gives null once the channel has left the subscriptions, even though m_channel still holds the
// old address. Ask again after running another screen instead of keeping the earlier result.
Channel* CEpisodeListDlg::CurrentChannel() const
{
    // The screen borrows the record; only one the model still lists counts.
    return m_channel && m_session.Subscriptions().IsListed(m_channel) ? m_channel : nullptr;
}

FeedItem* CEpisodeListDlg::SelectedItem() const
{
    // A selected row is no promise of an episode: ItemOf may still refuse its data, so callers
    // must handle null as well.
    if (!m_list || m_list->SelectedRow() < 0)
        return nullptr;
    return ItemOf(m_list->RowData(m_list->SelectedRow()));
}

// Resolves a row's data against the feed as it is now. A row filled under generation 3 yields null
// once the channel's generation is 4, even if its index would still fit.
FeedItem* CEpisodeListDlg::ItemOf(const QVariant& data) const
{
    Channel* channel = CurrentChannel();
    // The type test comes before the value is read: a row without data, or one whose data is
    // something other than an EpisodeRow, ends here.
    if (!channel || !channel->feed || data.metaType() != QMetaType::fromType<EpisodeRow>())
        return nullptr;
    const auto row = data.value<EpisodeRow>();
    const auto& items = channel->feed->items;
    // An update may have replaced the feed the row was read from.
    if (row.channel != channel->id || row.feedGeneration != channel->feedGeneration || row.index < 0
        || std::size_t(row.index) >= items.size())
        return nullptr;
    return items[std::size_t(row.index)].get();
}

bool CEpisodeListDlg::OnInitDialog()
{
    // The controls are built once; the steps after this block run on every call, whether or not
    // the controls were already there.
    if (!m_list) {
        m_header = new HeaderLabel();
        m_header->Create(this, QRect(0, 0, ClientRect().width(), kHeaderHeight), QString());
        SetControlId(m_header, kHeaderId);
        m_header->SetFont(9, 400);
        ImageList small;
        if (small.Load(kHeaderBitmap, 16))
            m_header->SetImageList(small);

        m_list = new ListViewControl(this);
        SetControlId(m_list, kListId);
        m_list->ShowHeader(false);
        m_list->InsertColumn(0, QStringLiteral("Name"), qMax(0, ClientRect().width() - kColumnSlack));
        m_list->SetEmptyTextId(platform::StringId::NoItems);
        ImageList episodes;
        if (episodes.Load(kEpisodeBitmap, 22))
            m_list->SetSmallImages(episodes);
        m_list->show();

        // Created last, so that it lies over the episodes when shown.
        m_chooser = new ListViewControl(this);
        SetControlId(m_chooser, kChooserId);
        m_chooser->ShowHeader(false);
        m_chooser->InsertColumn(0, QStringLiteral("Name"), qMax(0, ClientRect().width() - kColumnSlack));
        m_chooser->SetBackgroundColor(ui::DeviceTheme::ChooserFace());
        m_chooser->SetEmptyTextId(platform::StringId::NoRegisteredChannels);
        ImageList status;
        if (status.Load(kChannelBitmap, 22))
            m_chooser->SetSmallImages(status);
        m_chooser->hide();
    }
    // Watching the device window tells the screen when the whole window gains or loses activation.
    // m_watched remembers where the filter sits so that OnDestroy can take it off again.
    if (Device() && m_watched != Device()) {
        m_watched = Device();
        m_watched->installEventFilter(this);
    }
    // An explicitly requested channel wins over the current one. This must come before
    // UpdateLibrary, which looks for the chooser row of m_channel.
    SetShownChannel(m_requested ? m_requested : m_current.Get());
    // The storage paths are brought up to date before the fill, which uses these settings to find
    // the downloaded files.
    m_session.Settings().UpdateStorageCardPath(false);
    m_session.Settings().UpdateMyStoragePath(false);
    UpdateLibrary(true);
    OnSize(ClientRect().width(), height());
    return false;
}

void CEpisodeListDlg::OnDestroy()
{
    if (m_watched)
        m_watched->removeEventFilter(this);
    // Cleared so that a later OnInitDialog sees a difference and installs the filter again.
    m_watched = nullptr;
}

void CEpisodeListDlg::ShowHeader(Channel* channel)
{
    SubscriptionStore& model = m_session.Subscriptions();
    // Null is a valid argument and means there is no channel to show; the text and picture are
    // then replaced together, so nothing of the former channel stays in the header.
    if (!channel) {
        m_header->SetText(Strings::Get(platform::StringId::NoRegisteredChannels));
        m_header->SetImageIndex(kNoChannelPicture);
        return;
    }
    m_header->SetText(model.DisplayTitle(channel));
    m_header->SetImageIndex(model.ChannelStatus(channel));
}

// Rebuilds the chooser in the model's order and the header with it. The episode rows are rebuilt
// when refill is true, and emptied whatever refill says if the shown channel is no longer listed.
void CEpisodeListDlg::UpdateLibrary(bool refill)
{
    // Guards against re-entry. Fill can open a message box through ReportStates, and closing that
    // box may ask for a reload while the rows are still being worked on; the inner call leaves
    // without touching them.
    if (m_reloading > 0) {
        // A message handled during the refill asked for another one.
        platform::Trace::Tob(
            QStringLiteral("CEpisodeListDlg::UpdateLibrary"), QStringLiteral("Reloading Episode List...."));
        return;
    }
    ++m_reloading;
    SubscriptionStore& model = m_session.Subscriptions();
    m_chooser->setUpdatesEnabled(false);
    m_chooser->DeleteAllRows();
    int currentRow = -1;
    int row = 0;
    for (const auto& record : model.Channels()) {
        m_chooser->InsertRow(row, model.DisplayTitle(record.get()), model.ChannelStatus(record.get()),
            QVariant::fromValue(record->id));
        // Compares addresses and reads nothing through m_channel, which may belong to a record
        // that has been removed.
        if (record.get() == m_channel)
            currentRow = row;
        ++row;
    }
    m_chooser->setUpdatesEnabled(true);
    Channel* current = currentRow >= 0 ? CurrentChannel() : nullptr;
    if (!current) {
        ShowHeader(nullptr);
        // The rows would point into a channel that is gone.
        m_list->DeleteAllRows();
    } else {
        ShowHeader(current);
        m_chooser->SelectRow(currentRow);
        m_chooser->EnsureVisible(currentRow);
        // Set here on the first showing. PickFromChooser compares against it, and FindChannelAgain
        // replaces it when the channel cannot be found by its address.
        if (m_shownTitle.isEmpty())
            m_shownTitle = model.DisplayTitle(current);
        if (refill)
            Fill();
    }
    // The chooser's height follows the number of channels.
    OnSize(ClientRect().width(), height());
    // A refresh noted earlier is settled by this run, so the next activation doesn't repeat it.
    m_reloadPending = false;
    --m_reloading;
}

// Rebuilds the episode rows and tries to keep the selection. The states are read and the new marks
// collected before any row is made, and the episodes are marked seen at the very end; the other
// way round, no row would still count as new.
void CEpisodeListDlg::Fill()
{
    const WaitCursor wait;
    Channel* channel = CurrentChannel();
    // The whole feed is read from the cache here, and kept only while the
    // channel is among the last shown.
    m_session.Feeds().Hold(channel);
    // Tested after Hold, which is what reads the feed in. Without a folder name there is nowhere
    // to look for the channel's downloads, so such a channel shows no rows.
    if (!channel || !channel->feed || channel->fileName.isEmpty()) {
        m_list->setUpdatesEnabled(false);
        m_list->DeleteAllRows();
        m_list->setUpdatesEnabled(true);
        return;
    }
    m_list->setUpdatesEnabled(false);
    // Both the row number and its text are taken before the rows are deleted. The text finds an
    // episode that has moved; the number serves when the text is gone.
    const int before = m_list->SelectedRow();
    const QString remembered = before >= 0 ? m_list->RowText(before).left(kRememberedText) : kNoSelection;
    m_list->DeleteAllRows();
    const bool searchAll = SearchAllStorages(m_session.Registry());
    EpisodeStateStore& states = m_session.EpisodeStates();
    states.ReloadIfChanged();
    const QString channelKey = EpisodeStateStore::ChannelKey(*channel);
    // The marks are dropped when another channel is shown, not on a refill of the same one. By
    // then the stored states no longer say New, so m_newMarks is all that keeps the marks on the
    // rows.
    if (channelKey != m_statesChannel) {
        m_statesChannel = channelKey;
        m_newMarks.clear();
    }
    // One listing of the channel's folders for all the rows.
    const QSet<QString> files = DownloadedFileNames(m_session.Settings(), channel->fileName, searchAll);
    // One date serves the whole fill and later row refreshes, so that RowText and DetailsLength
    // work out the same details. With two different dates the protected tail could be longer or
    // shorter than the text it covers.
    m_today = platform::Clock::LocalNow().date();
    int pick = -1;
    int row = 0;
    {
        // The range is set when the batch ends, before the selection is scrolled to.
        ui::ListViewControl::RowBatch batch(*m_list);
        for (const auto& item : channel->feed->items) {
            // Adopting the feed classified every item; what it found has no media.
            if (item->mediaKind == MediaKindOther)
                ClassifyEpisode(*item);
            // Set before the row is inserted, because the row's picture tells downloaded episodes
            // from the others.
            item->downloaded = item->mediaKind != MediaKindOther && files.contains(item->localFileName);
            // The key has to be in m_newMarks before RowText is called below, since that is where
            // the mark is looked up.
            if (states.StateOf(channelKey, *item) == EpisodeState::New)
                m_newMarks.insert(EpisodeStateStore::EpisodeKey(*item));
            const QString text = RowText(*item);
            // The row number doubles as the index into the feed's items, which ItemOf relies on.
            // It holds because each item makes exactly one row; leaving an item out would need a
            // separate index.
            m_list->InsertRow(row, text, EpisodePicture(*item),
                QVariant::fromValue(EpisodeRow {channel->id, channel->feedGeneration, row}));
            StyleRow(row, *item);
            // The last row with the remembered text wins.
            if (text.left(kRememberedText) == remembered)
                pick = row;
            ++row;
        }
    }
    // The text may be gone because the episode was dropped or its new mark went. The old row
    // number is then used, held to the last row: row 5 selected before and 3 rows now gives row 2.
    if (pick < 0 && before >= 0 && row > 0)
        pick = qMin(before, row - 1);
    // With no earlier selection the first row is taken, so that the commands have an episode to
    // work on.
    if (before < 0 && row > 0)
        pick = 0;
    m_list->setUpdatesEnabled(true);
    m_list->SetColumnWidth(0, qMax(0, ClientRect().width() - kColumnSlack));
    if (pick >= 0) {
        m_list->SelectRow(pick);
        m_list->EnsureVisible(pick);
    }
    // An open chooser keeps the focus, because losing it would close it through NM_KILLFOCUS.
    if (row > 0 && !m_chooser->isVisible())
        m_list->setFocus(Qt::OtherFocusReason);
    // Shown now: the marks stay while the screen is open, the count goes.
    CSettings& settings = m_session.Settings();
    // A copy of the name for the callback, which looks in the storage itself and doesn't use the
    // listing made above. Reporting a failed save can open a box and let other messages run, so
    // nothing after this step uses the channel or its items.
    const QString folder = channel->fileName;
    ReportStates(states.MarkSeen(channelKey, *channel->feed, [&settings, folder](const QString& fileName) {
        return !FindEpisodeFile(settings, folder, fileName, true).isEmpty();
    }));
}

QString CEpisodeListDlg::RowText(FeedItem& item) const
{
    const QString text = EpisodeRowTextWithDetails(item, m_today);
    // Playing an episode sets its state but leaves its key in m_newMarks, so the state has to be
    // asked too; otherwise a played episode would keep its mark until the channel changes.
    const bool played = m_session.EpisodeStates().StateOf(m_statesChannel, item) == EpisodeState::Played;
    return !played && m_newMarks.contains(EpisodeStateStore::EpisodeKey(item)) ? kNewMark + text : text;
}

void CEpisodeListDlg::StyleRow(int row, FeedItem& item)
{
    // A narrow list cuts the title, never the date and running time.
    m_list->SetRowKeptTail(row, DetailsLength(item, m_today));
    m_list->SetRowDimmed(
        row, m_session.EpisodeStates().StateOf(m_statesChannel, item) == EpisodeState::Played);
}

// Answers from the text on the row, so it tells what the user sees and not what the state store
// holds, which is already past New after a fill.
bool CEpisodeListDlg::RowMarkedNew(int row) const
{
    return ItemOf(m_list->RowData(row)) && m_list->RowText(row).startsWith(kNewMark);
}

// Takes the result of a save and stays silent when it succeeded. The change is not undone on
// failure; the user is told the store's own reason.
void CEpisodeListDlg::ReportStates(bool saved)
{
    if (!saved)
        Box(FormatText(Strings::Get(platform::StringId::EpisodeStatesNotSaved),
                {m_session.EpisodeStates().SaveProblem()}),
            MB_ICONERROR);
}

// Redraws one row in place. Row numbers reach this method from before a message box or another
// screen, so a row that no longer exists or is no longer the selected one is left alone.
void CEpisodeListDlg::RefreshRow(int row)
{
    if (row < 0 || row >= m_list->RowCount())
        return;
    FeedItem* item = ItemOf(m_list->RowData(row));
    if (!item || item != SelectedItem())
        return;
    m_list->SetRowText(row, 0, RowText(*item));
    m_list->SetRowImage(row, EpisodePicture(*item));
    StyleRow(row, *item);
}

// True means the command was dealt with here, even if it ended in an error box; false leaves it to
// the caller.
bool CEpisodeListDlg::OnCommand(int id, int, platform::LPARAM)
{
    switch (id) {
    case IDOK:
    case IDCANCEL:
    case ID_CANCEL_KEY:
        Close();
        return true;
    case ID_PLAY:
        Play();
        return true;
    case ID_DOWNLOAD:
        Download();
        return true;
    case ID_DOWNLOAD_LATER:
        DownloadLater();
        return true;
    case ID_DOWNLOADS:
        if (std::unique_ptr<ScreenFrame> downloads = m_screens.Create(ID_DOWNLOADS))
            downloads->Run(this);
        // The screen that just ran set its own title, so this one's is put back.
        RestoreTitle();
        return true;
    case ID_PROPERTIES:
        Properties();
        return true;
    case ID_UPDATE:
        Update();
        return true;
    case ID_MARK_PLAYED:
    case ID_MARK_UNPLAYED:
        MarkSelected(id == ID_MARK_PLAYED);
        return true;
    case ID_MARK_ALL_PLAYED:
        MarkAllPlayed();
        return true;
    case ID_DELETE_FILE:
        DeleteFile();
        return true;
    default:
        return false;
    }
}

// Opened from the main view, the screen ends as cancelled and leaves no current channel. Otherwise
// it hands its channel back and leads to the channel list; a channel that has been removed is
// handed back as null.
void CEpisodeListDlg::Close()
{
    if (m_fromMainView) {
        m_current.Set(nullptr);
        EndScreen(IDCANCEL);
        return;
    }
    m_current.Set(CurrentChannel());
    EndScreen(ID_PODCAST);
}

bool CEpisodeListDlg::OnNavigate(int command)
{
    // Back in the channel list, the channel shown here is the current one.
    m_current.Set(command == ID_PODCAST ? CurrentChannel() : nullptr);
    EndScreen(command);
    return true;
}

platform::LRESULT CEpisodeListDlg::OnMessage(
    std::uint32_t message, platform::WPARAM wParam, platform::LPARAM, bool& handled)
{
    handled = false;
    switch (message) {
    case platform::WM_DEVICECHANGE: {
        handled = true;
        // The storage needs a moment to settle before it is looked at; the
        // screen keeps taking messages meanwhile.
        WaitCursor::Raise();
        ++m_deviceWaits;
        // Bound to this object, so it doesn't fire after the screen is destroyed. Each change
        // starts its own timer: two changes within a second raise the cursor twice, lower it twice
        // and post two refreshes.
        QTimer::singleShot(kDeviceSettleMs, this, [this] {
            if (m_deviceWaits > 0) {
                --m_deviceWaits;
                WaitCursor::Lower();
            }
            platform::Messages::Post(Handle(), platform::WM_REFRESH_LIST, 0, 0);
        });
        return 0;
    }
    case platform::WM_REFRESH_LIST:
        handled = true;
        // Must come first: the subscriptions may have been rebuilt, and UpdateLibrary would not
        // find the old address among the new records and would empty the list.
        FindChannelAgain();
        OnRefreshList();
        return 0;
    case platform::WM_ACTIVATE:
        // The low word of wParam is the activation state, where 0 means the window is being
        // deactivated; the high word carries something else and is masked off.
        if ((wParam & 0xFFFF) == 0)
            HideChooser();
        return 0;
    // A press outside the chooser closes it. handled stays false, so the press still has its usual
    // effect.
    case platform::WM_LBUTTONDOWN:
        HideChooser();
        return 0;
    default:
        return 0;
    }
}

// Being in front is not enough: the modal depth must equal the number of screens, so that a
// refresh also waits while a message box runs on top of this screen.
bool CEpisodeListDlg::IsForegroundScreen() const
{
    const DeviceWindow* device = Device();
    return device && device->IsForeground(this) && device->ModalDepth() == device->ScreenCount();
}

void CEpisodeListDlg::OnRefreshList()
{
    platform::Trace::Tob(QStringLiteral("CEpisodeListDlg::OnRefreshList"),
        QStringLiteral("Reload Episode List ========[Step 4]"));
    if (IsForegroundScreen()) {
        m_reloadPending = false;
        UpdateLibrary(true);
    } else {
        // Picked up by ReloadIfPending, which runs on activation of the screen or its device
        // window and after each box. Several refreshes meanwhile end in one reload.
        m_reloadPending = true;
    }
}

// Keeps the feed address beside the pointer, because the address outlives a rebuilt record and
// lets FindChannelAgain locate the channel. A channel without an entry leaves it empty and cannot
// be found that way.
void CEpisodeListDlg::SetShownChannel(Channel* channel)
{
    m_channel = channel;
    m_channelUrl = channel && channel->entry ? channel->entry->xmlUrl : QString();
}

void CEpisodeListDlg::FindChannelAgain()
{
    SubscriptionStore& model = m_session.Subscriptions();
    Channel* found = m_channelUrl.isEmpty() ? nullptr : model.Index().FindChannelByUrl(m_channelUrl);
    if (found == m_channel && found)
        return;
    // If the address leads nowhere, the current channel takes over, which may be null. The shown
    // title is renewed in that case alone; a channel found again keeps the title it was shown
    // under.
    SetShownChannel(found ? found : m_current.Get());
    if (!found)
        m_shownTitle = m_channel ? model.DisplayTitle(m_channel) : QString();
}

void CEpisodeListDlg::ReloadIfPending()
{
    if (m_reloadPending && IsRunning() && IsForegroundScreen())
        UpdateLibrary(true);
}

bool CEpisodeListDlg::OnActivate()
{
    ReloadIfPending();
    // Skipped while the chooser is open, since moving the focus would close it.
    if (m_list && m_list->RowCount() > 0 && !m_chooser->isVisible())
        m_list->setFocus(Qt::ActiveWindowFocusReason);
    return false; // the frame still shows the title
}

bool CEpisodeListDlg::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_watched) {
        // The reload is put off to the next turn of the event loop, so it runs after the
        // activation has been handled and not in the middle of it. The event itself is passed on
        // in either case.
        if (event->type() == QEvent::WindowActivate)
            QTimer::singleShot(0, this, [this] { ReloadIfPending(); });
        else if (event->type() == QEvent::WindowDeactivate)
            HideChooser();
    }
    return ScreenFrame::eventFilter(watched, event);
}

void CEpisodeListDlg::mousePressEvent(QMouseEvent* event)
{
    HideChooser();
    ScreenFrame::mousePressEvent(event);
}

int CEpisodeListDlg::Box(const QString& text, unsigned style)
{
    // Other messages are handled while the box is open, and the reload below may refill the rows.
    // A caller must not count on a row number taken before the call; RefreshRow checks for this.
    const int answer = ShowMessageBox(this, text, platform::StringId::AppTitle, style);
    // The screen is in front again: a reload that came meanwhile runs now.
    ReloadIfPending();
    return answer;
}

int CEpisodeListDlg::Box(int textId, unsigned style) { return Box(Strings::Get(textId), style); }

void CEpisodeListDlg::RestoreTitle() { SetScreenTitle(this, kTitle); }

platform::LRESULT CEpisodeListDlg::OnNotify(const NMHDR& header, bool& handled)
{
    handled = false;
    // The header is the leading part of the larger list notification, so the same address serves
    // both. The extra fields may be read just for the list codes that carry them, as the cases
    // below do.
    const auto& nm = reinterpret_cast<const NMLISTVIEW&>(header);
    if (header.idFrom == std::uintptr_t(kHeaderId) && header.code == NM_HEADER_TAP) {
        handled = true;
        ToggleChooser();
        return 0;
    }
    if (header.idFrom == std::uintptr_t(kChooserId)) {
        switch (header.code) {
        case NM_CLICK:
        case NM_DBLCLK:
            handled = true;
            PickFromChooser();
            break;
        case LVN_KEYDOWN:
            if (nm.wVKey == Qt::Key_Return || nm.wVKey == Qt::Key_Enter) {
                handled = true;
                PickFromChooser();
            }
            break;
        case NM_KILLFOCUS:
            HideChooser();
            break;
        // While the chooser has the focus, the episode commands must not act on the list behind
        // it; HideChooser reverses both settings.
        case NM_SETFOCUS:
            m_listFocused = false;
            SetGestureFlag(false);
            break;
        default:
            break;
        }
        return 0;
    }
    if (header.idFrom == std::uintptr_t(kListId)) {
        switch (header.code) {
        case NM_SETFOCUS:
            m_listFocused = true;
            break;
        case NM_DBLCLK:
            // A double tap below the last row has no item and is ignored.
            if (nm.iItem >= 0) {
                handled = true;
                // Activate works on the selection, so the tapped row has to be selected first.
                m_list->SelectRow(nm.iItem);
                Activate();
            }
            break;
        case LVN_KEYDOWN:
            if (nm.wVKey == Qt::Key_Return || nm.wVKey == Qt::Key_Enter) {
                handled = true;
                Activate();
            }
            break;
        default:
            break;
        }
    }
    return 0;
}

void CEpisodeListDlg::HideChooser()
{
    // Called from many places as a precaution, so a chooser that is hidden or not yet created must
    // leave the gesture flag and the focus note untouched.
    if (!m_chooser || !m_chooser->isVisible())
        return;
    m_chooser->hide();
    SetGestureFlag(true);
    m_listFocused = true;
}

void CEpisodeListDlg::ToggleChooser()
{
    if (m_chooser->isVisible()) {
        HideChooser();
        m_list->setFocus(Qt::OtherFocusReason);
        return;
    }
    // Brings titles, status pictures and the chooser's height up to date before it opens, without
    // reading the episodes again.
    UpdateLibrary(false);
    m_chooser->show();
    m_chooser->raise();
    m_chooser->setFocus(Qt::OtherFocusReason);
}

void CEpisodeListDlg::PickFromChooser()
{
    const int row = m_chooser->SelectedRow();
    HideChooser();
    if (row < 0)
        return;
    SubscriptionStore& model = m_session.Subscriptions();
    // The row holds the channel's id, so a channel removed since the chooser was filled is simply
    // not found and the pick has no effect.
    Channel* picked = Channel::Find(model.Channels(), m_chooser->RowData(row).toULongLong());
    if (!picked)
        return;
    const QString title = model.DisplayTitle(picked);
    if (!title.isEmpty() && picked != m_channel) {
        SetShownChannel(picked);
        if (title != m_shownTitle) {
            ShowHeader(picked);
            m_shownTitle = title;
            Fill();
            // Fill tries to keep the former selection, here a row of another channel: with row 7
            // selected before, it could land on row 7 of the new one. A newly picked channel
            // starts at its top instead.
            if (m_list->RowCount() > 0) {
                m_list->SelectRow(0);
                m_list->EnsureVisible(0);
            }
        }
    }
    m_list->setFocus(Qt::OtherFocusReason);
}

// Uses the noted focus and not the real one: m_listFocused is cleared when the chooser takes the
// focus, and stays set when a menu does, so the menu's commands still apply to the list.
bool CEpisodeListDlg::ListHasFocus() const { return m_list && m_listFocused && !m_chooser->isVisible(); }

// Sets the menu entries just before they show. Closing the chooser comes first, since that makes
// ListHasFocus true again and the selected episode counts.
void CEpisodeListDlg::OnInitMenuPopup(MenuItem& popup)
{
    HideChooser();
    Channel* channel = CurrentChannel();
    if (!channel) {
        for (int id : {ID_PLAY, ID_DOWNLOAD, ID_PROPERTIES, ID_UPDATE, ID_MARK_PLAYED, ID_MARK_UNPLAYED,
                 ID_MARK_ALL_PLAYED, ID_DELETE_FILE})
            popup.Enable(id, false);
        return;
    }
    popup.Enable(ID_MARK_ALL_PLAYED, channel->feed && !channel->feed->items.empty());
    FeedItem* item = SelectedItem();
    if (!ListHasFocus() || !item) {
        for (int id : {ID_PLAY, ID_DOWNLOAD, ID_PROPERTIES, ID_MARK_PLAYED, ID_MARK_UNPLAYED, ID_DELETE_FILE})
            popup.Enable(id, false);
        return;
    }
    const bool played = m_session.EpisodeStates().StateOf(m_statesChannel, *item) == EpisodeState::Played;
    popup.Enable(ID_MARK_PLAYED, !played);
    popup.Enable(ID_MARK_UNPLAYED, played);
    popup.Enable(ID_UPDATE, true);
    popup.Enable(ID_PROPERTIES, true);
    // The file may have come or gone since the fill, so the storage is asked again before the
    // picture is read; the row is redrawn to agree with the menu.
    RefreshDownloaded(m_session.Settings(), channel->fileName, *item, true);
    RefreshRow(m_list->SelectedRow());
    const int picture = EpisodePicture(*item);
    const bool downloaded
        = picture == EpisodePictureAudioDownloaded || picture == EpisodePictureVideoDownloaded;
    // For a downloaded audio episode Play and Delete are on and Download is off; for one not
    // downloaded it is the reverse. Without a picture for the episode all three are off.
    popup.Enable(ID_PLAY, picture != EpisodePictureNone && downloaded);
    popup.Enable(ID_DOWNLOAD, picture != EpisodePictureNone && !downloaded);
    popup.Enable(ID_DELETE_FILE, picture != EpisodePictureNone && downloaded);
}

bool CEpisodeListDlg::OnContextMenu(const QPoint& globalPos)
{
    if (!ListHasFocus())
        return false;
    return TrackContextMenu(kContextMenu, globalPos);
}

void CEpisodeListDlg::Activate()
{
    if (m_list->SelectedRow() < 0)
        return;
    FeedItem* item = SelectedItem();
    if (!item) {
        Box(platform::StringId::InvalidItem, MB_ICONERROR);
        return;
    }
    const int picture = EpisodePicture(*item);
    if (picture == EpisodePictureNone)
        return;
    // A downloaded episode plays at once. Any other is sent to Download as a posted command, so
    // its modal screen starts from the message loop and not from inside the list's notification.
    if (picture == EpisodePictureAudioDownloaded || picture == EpisodePictureVideoDownloaded)
        Play();
    else
        platform::Messages::Post(Handle(), platform::WM_COMMAND, platform::WPARAM(ID_DOWNLOAD), 0);
}

void CEpisodeListDlg::Play()
{
    Channel* channel = CurrentChannel();
    const int row = m_list->SelectedRow();
    if (!channel || row < 0)
        return;
    FeedItem* item = SelectedItem();
    if (!item) {
        Box(platform::StringId::InvalidItem, MB_ICONERROR);
        return;
    }
    QString path;
    const PlayOutcome outcome = PlayEpisode(m_session.Settings(), channel->fileName, *item, &path);
    // Counts as played once the player has started, not when it has finished. The state is set
    // before the row is refreshed, so the row is dimmed straight away.
    if (outcome == PlayOutcome::Started)
        ReportStates(m_session.EpisodeStates().SetState(m_statesChannel, *item, EpisodeState::Played));
    RefreshRow(row);
    switch (outcome) {
    case PlayOutcome::Started:
    case PlayOutcome::NoMedia:
        break;
    case PlayOutcome::NotFound:
        Box(platform::StringId::FileDoesNotExist, MB_ICONERROR);
        break;
    case PlayOutcome::Refused:
        // A feed may call any file audio; only real media reach the player.
        Box(FormatText(Strings::Get(platform::StringId::EpisodeNotMedia), {item->localFileName}),
            MB_ICONERROR);
        break;
    case PlayOutcome::NoPlayer:
        Box(FormatText(Strings::Get(platform::StringId::NoPlayerForFile), {item->localFileName}),
            MB_ICONERROR);
        break;
    case PlayOutcome::PlayerFailed:
        Box(platform::StringId::PlayerNotStarted, MB_ICONERROR);
        break;
    }
}

void CEpisodeListDlg::Download()
{
    Channel* channel = CurrentChannel();
    const int row = m_list->SelectedRow();
    if (!channel || row < 0)
        return;
    FeedItem* item = SelectedItem();
    if (!item || EpisodePicture(*item) == EpisodePictureNone) {
        Box(platform::StringId::InvalidItem, MB_ICONERROR);
        return;
    }
    // While the queue downloads, one more waits its turn there.
    if (m_session.Downloads().IsRunning()) {
        DownloadLater();
        return;
    }
    // A kept partial needs room for the rest only.
    const std::int64_t missing = item->enclosure.length
        - EpisodeDownload::ResumableBytes(m_session.Settings(), channel->fileName, *item);
    // Check returns the id of the message to show, or 0 if the download may go ahead. With a
    // length of 50,000,000 and 20,000,000 bytes kept, it is asked for 30,000,000.
    if (const int message = DownloadStorageCheck::Check(m_session.Settings(), missing)) {
        Box(message, MB_ICONERROR);
        return;
    }
    std::unique_ptr<CDownloadFileDlg> download = m_screens.CreateAs<CDownloadFileDlg>(ID_DOWNLOAD);
    if (!download) {
        ScreenFactory::ReportMissing(this);
        RestoreTitle();
        return;
    }
    HideChooser();
    // The request has to be set before Run, which works from it.
    download->SetRequest(channel->fileName, *item);
    const int result = download->Run(this);
    download.reset();
    // The download screen is modal: the feed and its items are as they were.
    if (result != ID_CANCEL_KEY) {
        // Whether the download succeeded is decided by looking for the file, not by the screen's
        // result. An episode that is found plays at once; after a cancel this step is skipped.
        RefreshDownloaded(m_session.Settings(), channel->fileName, *item, true);
        RefreshRow(row);
        if (item->downloaded)
            Play();
    }
    RestoreTitle();
    UpdateLibrary(true);
}

// Serves the menu command and also Download while the queue is running. A result of 0 from Enqueue
// brings no message.
void CEpisodeListDlg::DownloadLater()
{
    Channel* channel = CurrentChannel();
    FeedItem* item = SelectedItem();
    if (!channel || !item || EpisodePicture(*item) == EpisodePictureNone) {
        Box(platform::StringId::InvalidItem, MB_ICONERROR);
        return;
    }
    if (m_session.Downloads().Enqueue(channel->fileName, *item) != 0)
        Box(Strings::Get(platform::StringId::DownloadQueued).arg(item->title), MB_ICONINFORMATION);
}

void CEpisodeListDlg::Properties()
{
    FeedItem* item = SelectedItem();
    if (!item) {
        Box(platform::StringId::InvalidItem, MB_ICONERROR);
        return;
    }
    std::unique_ptr<PropertiesScreen> properties = m_screens.CreateAs<PropertiesScreen>(kPropertiesScreen);
    if (!properties) {
        ScreenFactory::ReportMissing(this);
        RestoreTitle();
        return;
    }
    properties->SetTitleId(platform::StringId::Properties);
    properties->AddRow(platform::StringId::Title, item->title);
    properties->AddRow(platform::StringId::Link, item->link);
    properties->AddRow(platform::StringId::Author, item->author);
    // Only what the feed gave: an empty row would say nothing.
    if (HasEpisodeDate(item->date))
        properties->AddRow(platform::StringId::EpisodeDate, FormatLocaleDateTime(item->date));
    // A negative duration means the feed gave none; 0 is a value and gets its row.
    if (item->durationSeconds >= 0)
        properties->AddRow(platform::StringId::EpisodeDuration, FormatDuration(item->durationSeconds));
    QString notes = ShowNotesText(*item);
    // The dots are added after the cut, so a long text ends up 20,003 characters long.
    if (notes.size() > kShowNotesLength)
        notes = notes.left(kShowNotesLength) + QStringLiteral("...");
    properties->AddRow(platform::StringId::Description, notes);
    properties->Run(this);
    RestoreTitle();
}

void CEpisodeListDlg::Update()
{
    Channel* channel = CurrentChannel();
    if (!channel) {
        Box(platform::StringId::InvalidItem, MB_ICONERROR);
        return;
    }
    std::unique_ptr<CUpdateFeedDlg> update = m_screens.CreateAs<CUpdateFeedDlg>(ID_UPDATE);
    if (!update) {
        ScreenFactory::ReportMissing(this);
        RestoreTitle();
        return;
    }
    HideChooser();
    // This one channel is fetched, whatever others are listed.
    update->SetChannels({channel});
    update->Run(this);
    update.reset();
    // The channel's marks may have changed with the fetch.
    m_session.Subscriptions().SaveTree();
    // Before Fill, which makes the new episodes seen.
    if (Channel* updated = CurrentChannel())
        m_session.AutoDownloads().AfterUpdate(m_session.Settings(), m_session.EpisodeStates(), {updated});
    // Refills directly, since the feed may have been replaced and the old rows would no longer
    // resolve. The header comes last, with the channel asked for anew, to show its status after
    // the fetch.
    Fill();
    RestoreTitle();
    ShowHeader(CurrentChannel());
}

void CEpisodeListDlg::MarkSelected(bool played)
{
    FeedItem* item = SelectedItem();
    if (!CurrentChannel() || !item) {
        Box(platform::StringId::InvalidItem, MB_ICONERROR);
        return;
    }
    // Removed for both commands: an episode set back to unplayed becomes Seen, and with its key
    // still here RowText would mark it as new again.
    m_newMarks.remove(EpisodeStateStore::EpisodeKey(*item));
    ReportStates(m_session.EpisodeStates().SetState(
        m_statesChannel, *item, played ? EpisodeState::Played : EpisodeState::Seen));
    RefreshRow(m_list->SelectedRow());
}

void CEpisodeListDlg::MarkAllPlayed()
{
    Channel* channel = CurrentChannel();
    if (!channel || !channel->feed)
        return;
    m_newMarks.clear();
    ReportStates(m_session.EpisodeStates().MarkAllPlayed(m_statesChannel, *channel->feed));
    // RefreshRow redraws just the selected row, so a change to all of them needs a full refill.
    Fill();
}

void CEpisodeListDlg::DeleteFile()
{
    Channel* channel = CurrentChannel();
    const int row = m_list->SelectedRow();
    FeedItem* item = SelectedItem();
    if (!channel || !item)
        return;
    // The path is looked up now and not taken from the row, which may be out of date. If the file
    // is already gone, the row is corrected before the message appears.
    const QString path = RefreshDownloaded(m_session.Settings(), channel->fileName, *item, true);
    if (path.isEmpty()) {
        RefreshRow(row);
        Box(platform::StringId::FileDoesNotExist, MB_ICONERROR);
        return;
    }
    if (Box(platform::StringId::ConfirmDeleteFiles, MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    if (!platform::FileSystem::DeleteFile(path))
        Box(FormatText(Strings::Get(platform::StringId::CannotDeleteSharing), {path}), MB_ICONERROR);
    // Looked up again whether or not the deletion worked, so the row shows what the storage holds:
    // after a failure the episode still counts as downloaded.
    RefreshDownloaded(m_session.Settings(), channel->fileName, *item, true);
    RefreshRow(row);
}

void CEpisodeListDlg::OnSize(int width, int height)
{
    if (!m_list)
        return;
    m_header->setGeometry(0, 0, width, kHeaderHeight);
    // One pixel over on each side keeps the list's side borders out of view. At 240 by 268 the
    // list starts at -1, is 242 wide and takes the 244 pixels below the header.
    m_list->setGeometry(-1, kHeaderHeight, width + 2, qMax(0, height - kHeaderHeight));
    m_list->SetColumnWidth(0, qMax(0, width - kColumnSlack));
    // The chooser grows with its channels up to kChooserMaxRows and scrolls beyond that; 3 rows of
    // 22 pixels make it 68 high, with 2 added for the borders. UpdateLibrary calls OnSize for this
    // reason.
    const int rows = qMin(m_chooser->RowCount(), kChooserMaxRows);
    m_chooser->setGeometry(-1, kHeaderHeight, width + 2, rows * m_chooser->RowHeight() + 2);
    m_chooser->SetColumnWidth(0, qMax(0, width - kColumnSlack));
}
