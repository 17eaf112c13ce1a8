// SPDX-License-Identifier: MIT
#include "subscribe/OpmlWebImport.h"

#include "feeds/FeedParser.h"
#include "feeds/XmlNode.h"
#include "net/CConnectionManager.h"
#include "net/NormalizeUrl.h"
#include "platform/ErrorCodes.h"
#include "platform/FileSystem.h"
#include "platform/StringIds.h"
#include "platform/Strings.h"
#include "platform/Trace.h"
#include "settings/CSettings.h"
#include "settings/WaitCursor.h"
#include "subscribe/FeedAddFailure.h"
#include "subscriptions/Channel.h"
#include "subscriptions/ChannelFileName.h"
#include "subscriptions/SubscriptionStore.h"
#include "util/FileUtil.h"
#include "util/TextUtil.h"

#include <QUrl>

using platform::FileSystem;
using platform::Strings;
namespace StringId = platform::StringId;

namespace {

// Fetches an OPML document from the web or reads it from a device path, lists its channels as
// rows, and adds single rows as new channels once their feed has arrived. Web searches and adds
// share one transfer and one temporary file, so one request runs at a time. OnTransferDone turns
// the end of the transfer into rows, a pending channel or an error report, and Settle makes the
// object idle again. Added channels stay pending until SubscribePending gives them to the store or
// DiscardPending deletes their files.
QString TempPath(CSettings& settings) { return TempFeedCachePath(settings.GetXmlPath()); }

// Walks the tree depth first, a parent before its children, so the rows keep the document's order.
// An entry of another kind is not listed itself, but its children are visited. The pointers point
// into the tree and are valid only while it lives.
void ListChannels(
    const std::vector<std::unique_ptr<ChannelEntry>>& entries, std::vector<const ChannelEntry*>& out)
{
    for (const auto& entry : entries) {
        if (!entry)
            continue;
        if (entry->kind == EntryKindChannel)
            out.push_back(entry.get());
        ListChannels(entry->children, out);
    }
}

} // namespace

OpmlWebImport::OpmlWebImport(SubscriptionStore& store, CSettings& settings, CConnectionManager& connections)
    : m_store(store)
    , m_settings(settings)
    , m_registry(settings.Store())
    , m_connections(connections)
{
}

OpmlWebImport::~OpmlWebImport()
{
    const bool busy = m_busy;
    m_transfer.Abort();
    m_transfer.Reset();
    DiscardPending();
    // Deleted after Abort and Reset, so that the transfer is not still writing it.
    if (busy)
        FileSystem::DeleteFile(TempPath(m_settings));
    // Gives back only what this object raised; the count is shared with other screens.
    while (m_waitRaised > 0)
        LowerWait();
}

bool OpmlWebImport::SearchEnabled(const QString& url) { return url.trimmed().size() > 7; }

// Counts its own raises next to the shared count, so that Settle can undo exactly these.
void OpmlWebImport::RaiseWait()
{
    WaitCursor::Raise();
    ++m_waitRaised;
}

void OpmlWebImport::LowerWait()
{
    if (m_waitRaised <= 0)
        return;
    WaitCursor::Lower();
    --m_waitRaised;
}

// Hands over the reports by swapping, so a second call returns an empty list until something new
// is reported.
std::vector<OpmlWebImport::Report> OpmlWebImport::TakeReports()
{
    std::vector<Report> reports;
    reports.swap(m_reports);
    return reports;
}

// False for a row marked failed too. Add itself does not look at the mark, so a failed row can
// still be tried again through it.
bool OpmlWebImport::CanAdd(int row) const
{
    return !m_busy && row >= 0 && row < int(m_rows.size()) && m_rows[size_t(row)].image == RowNotSubscribed;
}

QString OpmlWebImport::PendingQuestion() const
{
    return FormatText(Strings::Get(StringId::FeedsToAdd), {QString::number(m_pending.size())});
}

// Pending channels count as known, since the store's index does not have them before
// SubscribePending.
bool OpmlWebImport::KnownUrl(const QString& url) const
{
    return m_store.Index().FindChannelByUrl(url) || m_pendingUrlKeys.contains(FeedUrlKey(url));
}

// Keeps both the address key and the file name, because a later Add must collide with neither.
void OpmlWebImport::Remember(const Channel& record)
{
    if (record.entry)
        m_pendingUrlKeys.insert(FeedUrlKey(record.entry->xmlUrl));
    m_pendingFileNames.insert(record.fileName);
}

// Ends a start that failed. The listener is not called; the caller sees Settled and takes the
// report. The refusal and m_wentOffline outlive Settle, which does not touch them, and last until
// the next start.
OpmlWebImport::Begin OpmlWebImport::Refuse(Refusal refusal, const QString& text)
{
    m_refusal = refusal;
    m_wentOffline = refusal == Refusal::Offline;
    m_reports.push_back({text, true});
    Settle();
    return Begin::Settled;
}

// Lowers the wait count as often as it was raised, which is twice after a cancel. Setting the
// operation to None also makes a late OnTransferDone return at once. Rows, pending channels and
// reports are kept.
void OpmlWebImport::Settle()
{
    while (m_waitRaised > 0)
        LowerWait();
    m_busy = false;
    m_cancelled = false;
    m_offline = false;
    m_operation = Operation::None;
}

OpmlWebImport::Begin OpmlWebImport::Search(const QString& typedUrl)
{
    if (m_busy)
        return Begin::Ignored;
    // Every start is fresh: an offline mark left by a refused start must not
    // spoil the next transfer's outcome.
    m_busy = true;
    m_cancelled = false;
    m_offline = false;
    m_refusal = Refusal::None;
    m_wentOffline = false;
    m_operation = Operation::Search;
    RaiseWait();

    const QString url = typedUrl.left(kMaxUrlLength).trimmed();
    if (url.startsWith(QLatin1String("file://"), Qt::CaseInsensitive)) {
        // A device path; "file:///Home/x%20y.opml" is taken as typed first,
        // then with its escapes decoded.
        const QString path = url.mid(7);
        // For that example the 7 characters cut off leave "/Home/x%20y.opml", which decodes to
        // "/Home/x y.opml".
        const QString decoded = QUrl::fromPercentEncoding(path.toUtf8());
        if (FileSystem::IsFile(path))
            Load(path);
        else if (FileSystem::IsFile(decoded))
            Load(decoded);
        else
            return Refuse(Refusal::FileNotFound, Strings::Get(StringId::FileNotFound));
        Settle();
        return Begin::Settled;
    }

    const QString scheme = QUrl(url).scheme().toLower();
    // Checked before connecting, so a wrong address does not open a connection. An address typed
    // without a scheme has an empty one and is refused as well.
    if (!SearchEnabled(url) || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return Refuse(Refusal::BadUrl, FormatText(Strings::Get(StringId::UnsupportedUrl), {url}));
    m_url = NormalizeUrl(url);

    CConnectionManager& connections = m_connections;
    if (!connections.Connect(m_url))
        return Refuse(Refusal::Offline, Strings::Get(StringId::UnableToConnect));
    // A document left from an earlier request must not be loaded as this one's.
    FileSystem::DeleteFile(TempPath(m_settings));
    CreateFolderPath(m_settings.GetXmlPath());
    // A feed fetch's rules: a document over the size cap fails cleanly, a
    // compressed answer is decoded, and a trickling server meets a deadline.
    if (!StartFetch(HttpTransfer::FeedRequest(m_registry, m_url, TempPath(m_settings), kSearchTimeoutMs),
            connections)) {
        m_transfer.Reset();
        return Refuse(Refusal::CannotStart, FormatText(Strings::Get(StringId::UnsupportedUrl), {m_url}));
    }
    return Begin::Started;
}

void OpmlWebImport::Load(const QString& devicePath)
{
    // The rows go before the document because they point into its entries.
    m_rows.clear();
    m_document.reset();
    OpmlReadResult read = OpmlReader::Read(devicePath);
    m_documentFailure = read.failure;
    m_document = std::move(read.tree);
    if (m_document) {
        std::vector<const ChannelEntry*> channels;
        ListChannels(m_document->entries, channels);
        m_rows.reserve(channels.size());
        for (const ChannelEntry* entry : channels)
            m_rows.push_back({entry, KnownUrl(entry->xmlUrl) ? RowSubscribed : RowNotSubscribed});
    }
    // A document that could not be read and one without channels give the same notice;
    // m_documentFailure keeps the reader's result for telling them apart.
    if (m_rows.empty())
        m_reports.push_back({Strings::Get(StringId::NoMatches), false});
}

// Starts the fetch of one row's feed. The row number is kept for OnTransferDone and stays valid,
// because only Load changes the rows and no search can start while the add is busy.
OpmlWebImport::Begin OpmlWebImport::Add(int row)
{
    if (m_busy || row < 0 || row >= int(m_rows.size()))
        return Begin::Ignored;
    const ChannelEntry* entry = m_rows[size_t(row)].entry;
    m_busy = true;
    m_cancelled = false;
    m_offline = false;
    m_refusal = Refusal::None;
    m_wentOffline = false;
    m_operation = Operation::Add;
    m_row = row;
    RaiseWait();

    CConnectionManager& connections = m_connections;
    if (!connections.Connect(entry->xmlUrl))
        return Refuse(Refusal::Offline, Strings::Get(StringId::UnableToConnect));
    // Two channels never share one cached feed file, whether the other one
    // is subscribed or was added a moment ago.
    const QString fileName = ChannelFileName(entry->title);
    // Looks for the address among subscribed and pending channels, then for the file name in both
    // places. Two different feeds with the same title are refused here.
    if (KnownUrl(entry->xmlUrl) || m_store.Index().FindChannelByFileName(fileName)
        || m_pendingFileNames.contains(fileName))
        return Refuse(Refusal::Exists, Strings::Get(StringId::ChannelExists));

    FileSystem::DeleteFile(TempPath(m_settings));
    CreateFolderPath(m_settings.GetXmlPath());
    // The whole feed under the feed rules, as an update fetches it: a
    // channel added here has every episode at once.
    if (!StartFetch(HttpTransfer::FeedRequest(m_registry, entry->xmlUrl, TempPath(m_settings), kAddTimeoutMs),
            connections)) {
        m_transfer.Reset();
        return Refuse(Refusal::CannotStart, Strings::Get(StringId::InvalidChannelUrl));
    }
    return Begin::Started;
}

void OpmlWebImport::SetListener(JobListener<OpmlWebImport>* listener) { m_listener = listener; }

// The listener is looked up at the start of the transfer, so one set later does not hear the end
// of a fetch already running.
bool OpmlWebImport::StartFetch(HttpTransfer::Request request, const CConnectionManager& connections)
{
    request.listener = m_listener ? this : nullptr;
    request.connection = connections.GetConnection();
    return m_transfer.Start(request);
}

// Settles first, so that the listener finds the object idle and the reports ready.
void OpmlWebImport::Finish()
{
    OnTransferDone();
    if (m_listener)
        m_listener->OnJobFinished(*this);
}

// Evaluates the finished transfer, reports, and returns to idle. A second call for the same
// request does nothing, because Settle has cleared m_busy and the operation.
void OpmlWebImport::OnTransferDone()
{
    if (!m_busy || m_operation == Operation::None)
        return;
    const ChannelEntry* entry = m_operation == Operation::Add && m_row >= 0 && m_row < int(m_rows.size())
        ? m_rows[size_t(m_row)].entry
        : nullptr;
    // After a stop or a lost network the result is not looked at, so a document or feed that still
    // arrived is dropped.
    if (!m_offline && !m_cancelled) {
        bool done = false;
        const QString url = entry ? entry->xmlUrl : m_url;
        // The text used when no branch below finds a better one, such as a feed that parsed but
        // gave no channel record.
        QString error = FormatText(Strings::Get(StringId::UnsupportedUrl), {url});
        if (m_transfer.GetResult().succeeded && m_operation == Operation::Search) {
            Load(TempPath(m_settings));
            // Done even if the document gave no rows: Load has then reported that itself.
            done = true;
        } else if (!m_transfer.GetResult().succeeded) {
            // The cause as one more line; an Add names what stopped it.
            error = entry ? FeedAddFailure::TransferFailed(url, m_transfer)
                          : error + QStringLiteral("\r\n") + m_transfer.FailureReason();
        } else if (entry) {
            FeedParseFailure failure = FeedParseFailure::None;
            std::unique_ptr<Feed> feed = ParseFeedFile(TempPath(m_settings), &failure);
            std::unique_ptr<Channel> record = feed
                ? Channel::ForNewEntry(entry->CopyWithoutChildren(), m_settings.GetXmlPath())
                : nullptr;
            // The move to the cache path happens inside the second condition, so the branch after
            // it runs only with the file in place. Changing the order would register a channel
            // without its cached feed.
            if (!feed)
                error = FeedAddFailure::NotAFeed(url, failure, TempPath(m_settings));
            else if (record && !FileSystem::ReplaceFile(TempPath(m_settings), record->CachePath()))
                error = FeedAddFailure::NotStored(url, platform::GetLastError());
            else if (record) {
                record->feed = std::move(feed);
                SubscriptionStore::SetValid(record.get(), true);
                m_rows[size_t(m_row)].image = RowSubscribed;
                const QString title = entry->title.isEmpty() ? QStringLiteral("Untitled Feed") : entry->title;
                m_reports.push_back({FormatText(Strings::Get(StringId::ChannelAdded), {title}), false});
                // Has to come before the record is moved into m_pending on the next line.
                Remember(*record);
                m_pending.push_back(std::move(record));
                done = true;
            }
        }
        // An aborted transfer leaves the row's mark as it is and adds no error.
        if (!done && !m_transfer.GetResult().aborted) {
            // Only an Add marks its row: a failed Search says nothing about
            // the row that happened to be selected.
            if (entry)
                m_rows[size_t(m_row)].image = RowFailed;
            m_reports.push_back({error, true});
        }
    }
    // Kept for later questions, since Settle clears m_offline below.
    m_wentOffline = m_offline;
    if (m_offline)
        m_reports.push_back({Strings::Get(StringId::NetworkDisconnected), true});
    if (!m_transfer.Wait(kThreadEndWaitMs))
        platform::Trace::Tob(
            QStringLiteral("OpmlWebImport::OnTransferDone"), QStringLiteral("the transfer is slow to end"));
    m_transfer.Reset();
    Settle();
    // Comes last, when the transfer has been reset. After a successful add the file has already
    // been moved away.
    FileSystem::DeleteFile(TempPath(m_settings));
}

bool OpmlWebImport::CancelTransfer()
{
    if (!m_busy || m_cancelled)
        return false;
    m_cancelled = true;
    // The second raise of this request: m_waitRaised goes from 1 to 2, and Settle lowers both.
    RaiseWait();
    m_transfer.Abort();
    // Without a transfer thread no end will be told: settle it now.
    if (!m_transfer.IsRunning())
        Finish();
    return true;
}

// Takes precedence over a cancel under way: m_cancelled is cleared and the end reports the loss.
// As in CancelTransfer, an end that no running transfer will tell is settled here.
bool OpmlWebImport::OnNetworkLost()
{
    if (!m_busy || m_offline)
        return false;
    m_offline = true;
    m_cancelled = false;
    m_transfer.Abort();
    if (!m_transfer.IsRunning())
        Finish();
    return true;
}

// Deletes the cached files while the records can still name them, then forgets the keys and names,
// so the same feeds can be added again.
void OpmlWebImport::DiscardPending()
{
    for (const auto& record : m_pending) {
        if (record && !record->fileName.isEmpty())
            FileSystem::DeleteFile(record->CachePath());
    }
    m_pending.clear();
    m_pendingUrlKeys.clear();
    m_pendingFileNames.clear();
}

// Moves the pending channels into the store and saves the tree, or takes everything back. With
// nothing pending it returns a default outcome and does not save.
OpmlWebImport::Outcome OpmlWebImport::SubscribePending()
{
    Outcome outcome;
    if (m_pending.empty())
        return outcome;
    SubscriptionStore& model = m_store;
    // The mark for undoing: with 12 top-level entries before and 3 added, a failed save withdraws
    // what follows the first 12.
    const std::size_t before = model.Tree() ? model.Tree()->entries.size() : 0;
    const std::vector<Channel*> added = model.AddNewChannels(m_pending);
    m_pending.clear();
    m_pendingUrlKeys.clear();
    m_pendingFileNames.clear();

    // The paths are copied as strings now, because the channel pointers may not outlive the
    // withdrawal below.
    QStringList caches;
    for (const Channel* channel : added)
        caches << channel->CachePath();
    // A store that took no channel is treated like a failed save: the entries are withdrawn, the
    // cached files deleted and the error told.
    if (added.empty() || !model.SaveTree()) {
        model.WithdrawEntriesAfter(before);
        for (const QString& cache : caches)
            FileSystem::DeleteFile(cache);
        outcome.error = true;
        outcome.text = Strings::Get(StringId::ImportNotSaved);
        return outcome;
    }
    // Counts the channels the store returned, which need not be as many as were pending.
    outcome.added = int(added.size());
    outcome.text = FormatText(Strings::Get(StringId::ChannelsAdded), {QString::number(outcome.added)});
    return outcome;
}
