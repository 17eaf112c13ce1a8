// SPDX-License-Identifier: MIT
#include "subscribe/OnlineSearch.h"

#include "feeds/FeedParser.h"
#include "net/CConnectionManager.h"
#include "net/NormalizeUrl.h"
#include "platform/ErrorCodes.h"
#include "platform/FileSystem.h"
#include "platform/StringIds.h"
#include "platform/Strings.h"
#include "platform/Trace.h"
#include "settings/CSettings.h"
#include "subscribe/FeedAddFailure.h"
#include "subscriptions/Channel.h"
#include "subscriptions/ChannelFileName.h"
#include "subscriptions/ChannelIndex.h"
#include "util/FileUtil.h"
#include "util/TextUtil.h"

#include <QSet>
#include <QThread>

using platform::FileSystem;
using platform::Strings;

namespace {

// Each directory answers into a file of its own; the add uses the usual one.
QString AnswerPath(CSettings& settings, int slot)
{
    // Numbers start at 1: slot 0 asks for file 1 and slot 1 for file 2, while AddPath passes no
    // number.
    return TempFeedCachePath(settings.GetXmlPath(), 1 + slot);
}
QString AddPath(CSettings& settings) { return TempFeedCachePath(settings.GetXmlPath()); }

// The longest wait, in milliseconds, for one transfer thread to end after its transfer has told
// its end.
constexpr int kThreadEndWaitMs = 5000;

} // namespace

OnlineSearch::OnlineSearch(const ChannelIndex& channels, CSettings& settings, CConnectionManager& connections)
    : m_channels(channels)
    , m_settings(settings)
    , m_registry(settings.Store())
    , m_connections(connections)
{
}

// Stops what still runs, then removes the request's temporary files, then the channels the caller
// did not take. The files come after Abort and Reset, so that a running transfer is not still
// writing them.
OnlineSearch::~OnlineSearch()
{
    AbortAll();
    for (Slot& slot : m_slots)
        slot.transfer->Reset();
    if (m_busy) {
        FileSystem::DeleteFile(m_adding ? AddPath(m_settings) : QString());
        // Only a search has numbered files, one per slot; for an add the condition is false at
        // once and the loop does not run.
        for (std::size_t i = 0; !m_adding && i < m_slots.size(); ++i)
            FileSystem::DeleteFile(AnswerPath(m_settings, int(i)));
    }
    DiscardNewChannels();
}

bool OnlineSearch::CanSearch(const QString& text) { return text.trimmed().size() >= 2; }

// Trims again after the cut because the cut can fall behind a space: "history of the moon landing"
// is cut to 20 characters ending in a space, and 19 are sent.
QString OnlineSearch::Keywords(const QString& typed) { return typed.trimmed().left(kMaxKeywords).trimmed(); }

// Puts the object back to idle after a start that failed. The listener is not called; the caller
// learns of it from the returned value and LastReport. The candidates of the last search stay as
// they were.
OnlineSearch::Begin OnlineSearch::Refuse(const QString& error)
{
    m_report = Report {};
    m_report.error = error;
    // A connection refused before anything ran is told by the error alone.
    m_disconnected = false;
    m_waitCursor.reset();
    m_slots.clear();
    m_busy = false;
    m_adding = false;
    m_cancelled = false;
    return Begin::Refused;
}

// Prepares one slot for each directory, connects once, then starts the transfers. The old
// candidates stay in place until SettleSearch has something to replace them with, so a failed
// search does not empty the list.
OnlineSearch::Begin OnlineSearch::StartSearch(const QString& typed)
{
    if (m_busy)
        return Begin::Ignored;
    // Held until Refuse or FinishRequest resets it, so the count goes up and down once per
    // request.
    m_waitCursor.emplace();
    m_busy = true;
    m_adding = false;
    m_cancelled = false;
    m_disconnected = false;
    m_report = Report {};
    m_keywords = Keywords(typed);
    m_slots.clear();

    const std::vector<SearchDirectory::Id> directories
        = m_directories.empty() ? SearchDirectory::Enabled(m_registry) : m_directories;
    if (directories.empty())
        return Refuse(Strings::Get(platform::StringId::SearchUnavailable));
    CreateFolderPath(m_settings.GetXmlPath());
    // The whole slot list is built before the first transfer starts. A slot not yet started has
    // ended false, so AllEnded cannot report the end of the request while directories are still to
    // be asked.
    for (SearchDirectory::Id id : directories) {
        Slot slot;
        slot.directory = id;
        slot.url = SearchDirectory::QueryUrl(m_registry, id, m_keywords);
        slot.transfer = std::make_unique<HttpTransfer>();
        m_slots.push_back(std::move(slot));
    }
    CConnectionManager& connections = m_connections;
    // One connection, opened for the first address, is handed to the transfers of the whole
    // request.
    if (!connections.Connect(m_slots.front().url))
        return Refuse(Strings::Get(platform::StringId::UnableToConnect));

    bool any = false;
    for (std::size_t i = 0; i < m_slots.size(); ++i) {
        Slot& slot = m_slots[i];
        // An answer left from an earlier search must not be read as this one's.
        FileSystem::DeleteFile(AnswerPath(m_settings, int(i)));
        // A directory is a server like any feed's: an endless or huge answer
        // must not fill the disk or the memory that reads it.
        HttpTransfer::Request request
            = HttpTransfer::FeedRequest(m_registry, slot.url, AnswerPath(m_settings, int(i)), m_timeoutMs);
        request.sizeCap = m_answerSizeCap;
        request.listener = m_listener ? this : nullptr;
        request.connection = connections.GetConnection();
        slot.started = slot.transfer->Start(request);
        // A directory whose address cannot be asked has failed already.
        slot.ended = !slot.started;
        // One directory that starts is enough to go on; SettleSearch reports the others as failed.
        // With none started no end would ever be told, so the request is refused below.
        any = any || slot.started;
        platform::Trace::Tob(QStringLiteral("OnlineSearch::StartSearch"), slot.url);
    }
    if (!any)
        return Refuse(FormatText(Strings::Get(platform::StringId::UnsupportedUrl), {m_slots.front().url}));
    return Begin::Started;
}

// Looks at the channels added here and not yet handed over, then at the subscribed ones. The first
// part is needed because the index does not know a new channel until the caller has passed it on.
bool OnlineSearch::IsAddedOrSubscribed(const ChannelEntry& entry) const
{
    for (const auto& record : m_newChannels)
        if (record->entry && SameFeedUrl(record->entry->xmlUrl, entry.xmlUrl))
            return true;
    return m_channels.FindChannelByUrl(entry.xmlUrl) != nullptr;
}

// Checks the row, connects, rules out duplicates and then starts a single transfer into the usual
// temporary file. SettleAdd finds the candidate again through m_row; that works because only
// SettleSearch replaces the list, and a search cannot start while this request is busy.
OnlineSearch::Begin OnlineSearch::StartAdd(int row)
{
    if (m_busy)
        return Begin::Ignored;
    m_waitCursor.emplace();
    m_busy = true;
    m_adding = true;
    m_cancelled = false;
    m_disconnected = false;
    m_report = Report {};
    m_row = row;
    m_slots.clear();

    // Must come before the list is indexed; an empty list refuses whatever the row.
    if (row < 0 || row >= int(m_candidates.size()))
        return Refuse(Strings::Get(platform::StringId::InvalidChannelUrl));
    const ChannelEntry& entry = *m_candidates[std::size_t(row)].entry;
    CConnectionManager& connections = m_connections;
    if (!connections.Connect(entry.xmlUrl))
        return Refuse(Strings::Get(platform::StringId::UnableToConnect));
    // The channel's cached file is named after the title: a subscribed
    // channel of the same file name would share it.
    if (IsAddedOrSubscribed(entry) || m_channels.FindChannelByFileName(ChannelFileName(entry.title)))
        return Refuse(Strings::Get(platform::StringId::ChannelExists));

    CreateFolderPath(m_settings.GetXmlPath());
    FileSystem::DeleteFile(AddPath(m_settings));
    Slot slot;
    slot.directory = m_candidates[std::size_t(row)].directory;
    slot.url = entry.xmlUrl;
    slot.transfer = std::make_unique<HttpTransfer>();
    // The whole feed, as an update would fetch it, so that no episode is
    // missing until the next update.
    HttpTransfer::Request request
        = HttpTransfer::FeedRequest(m_registry, slot.url, AddPath(m_settings), m_timeoutMs);
    request.listener = m_listener ? this : nullptr;
    request.connection = connections.GetConnection();
    slot.started = slot.transfer->Start(request);
    if (!slot.started)
        return Refuse(Strings::Get(platform::StringId::InvalidChannelUrl));
    // Moving the slot moves only the pointer, so the running transfer keeps the address by which
    // OnJobFinished recognises it.
    m_slots.push_back(std::move(slot));
    return Begin::Started;
}

// True for an empty slot list as well, so OnJobFinished also asks that the finished transfer
// belongs to a slot.
bool OnlineSearch::AllEnded() const
{
    for (const Slot& slot : m_slots)
        if (!slot.ended)
            return false;
    return true;
}

// Finds the slot by the transfer's address and marks it ended. With three directories the first
// two ends return early and the third one settles the request. An end that comes when nothing is
// busy, or from a transfer of no slot, is ignored.
void OnlineSearch::OnJobFinished(HttpTransfer& transfer)
{
    if (!m_busy)
        return;
    bool ours = false;
    for (Slot& slot : m_slots) {
        if (slot.transfer.get() == &transfer && slot.started) {
            slot.ended = true;
            ours = true;
        }
    }
    // Each directory answers on its own; the last one ends the request.
    if (!ours || !AllEnded())
        return;
    // An end is told as the transfer's last act, a moment before its thread
    // is over; the answers are read once every thread is.
    for (Slot& slot : m_slots)
        if (slot.started)
            slot.transfer->Wait(kThreadEndWaitMs);
    // Settled before the listener is called, so that it finds IsBusy false and LastReport
    // complete.
    Settle();
    if (m_listener)
        m_listener->OnJobFinished(*this);
}

// Does the work of OnJobFinished for a caller that blocks. When nothing is running, as after a
// refused start, it returns at once and leaves the report as it is.
void OnlineSearch::WaitAndSettle()
{
    if (!m_busy)
        return;
    for (Slot& slot : m_slots) {
        if (slot.started)
            slot.transfer->Wait();
        slot.ended = true;
    }
    Settle();
}

// Builds a fresh report from the finished transfers, then frees them. Each request passes here
// once, because FinishRequest clears m_busy and both callers check it first.
void OnlineSearch::Settle()
{
    m_report = Report {};
    if (m_adding)
        SettleAdd();
    else
        SettleSearch();
    // Copied now, since FinishRequest clears the flag.
    m_report.disconnected = m_disconnected;
    if (m_cancelled)
        m_report.error.clear();
    FinishRequest();
}

// Reads the answer files in slot order, notes which directories failed and why, and merges the
// rest into m_candidates. The files are deleted on every path.
void OnlineSearch::SettleSearch()
{
    // After a stop or a lost network the former candidates and failure lists stay, and filled
    // stays false, even if some directories had answered.
    if (m_cancelled || m_disconnected) {
        for (std::size_t i = 0; i < m_slots.size(); ++i)
            FileSystem::DeleteFile(AnswerPath(m_settings, int(i)));
        return;
    }
    std::vector<std::vector<std::unique_ptr<ChannelEntry>>> answers;
    m_failed.clear();
    m_failureReasons.clear();
    for (std::size_t i = 0; i < m_slots.size(); ++i) {
        Slot& slot = m_slots[i];
        std::optional<std::vector<std::unique_ptr<ChannelEntry>>> answer;
        QString reason;
        if (!slot.started) {
            reason = FormatText(Strings::Get(platform::StringId::UnsupportedUrl), {slot.url});
        } else if (slot.transfer->Wait(0) && slot.transfer->GetResult().succeeded) {
            // No value means the answer could not be read; an empty list is a valid answer without
            // matches and is not counted as a failure.
            answer = SearchDirectory::ReadAnswer(slot.directory, AnswerPath(m_settings, int(i)));
            if (!answer)
                reason = Strings::Get(platform::StringId::TransferUnreadableAnswer);
        } else {
            reason = slot.transfer->FailureReason();
        }
        FileSystem::DeleteFile(AnswerPath(m_settings, int(i)));
        if (!answer) {
            m_failed.push_back(slot.directory);
            m_failureReasons.push_back(reason);
            platform::Trace::Tob(QStringLiteral("OnlineSearch::SettleSearch"),
                QStringLiteral("%1 failed: %2").arg(SearchDirectory::Name(slot.directory), reason));
        }
        // A failed directory adds an empty list, so that answers[i] still belongs to m_slots[i] in
        // the merge below.
        answers.push_back(answer ? std::move(*answer) : std::vector<std::unique_ptr<ChannelEntry>> {});
    }
    // Only a failure of every directory is an error. If one of two fails, the search goes on with
    // the other, and FailedDirectories names the first.
    if (m_failed.size() == m_slots.size()) {
        // The causes stay in FailureReasons: the message is the program's own.
        m_report.error = Strings::Get(platform::StringId::SearchUnavailable);
        return;
    }

    // First of each directory, then the second of each, and so on; a feed
    // found again is shown once, where it was first found.
    m_candidates.clear();
    m_report.filled = true;
    QSet<QString> seen;
    std::size_t longest = 0;
    for (const auto& answer : answers)
        longest = std::max(longest, answer.size());
    // With answers A1, A2 and B1, B2, B3 longest is 3 and the order is A1, B1, A2, B2, B3; at rank
    // 2 the first answer has run out and is skipped.
    for (std::size_t rank = 0; rank < longest; ++rank) {
        for (std::size_t i = 0; i < answers.size(); ++i) {
            if (rank >= answers[i].size())
                continue;
            std::unique_ptr<ChannelEntry>& entry = answers[i][rank];
            // Compared by normalized key, so that two spellings of one address count as the same
            // feed.
            const QString key = FeedUrlKey(NormalizeUrl(entry->xmlUrl));
            if (seen.contains(key))
                continue;
            seen.insert(key);
            SearchCandidate candidate;
            // Has to be asked before the entry is moved into the candidate on the next line.
            candidate.picture = IsAddedOrSubscribed(*entry) ? SearchCandidate::Star : SearchCandidate::New;
            candidate.entry = std::move(entry);
            candidate.directory = m_slots[i].directory;
            m_candidates.push_back(std::move(candidate));
        }
    }
    if (m_candidates.empty())
        m_report.notice = Strings::Get(platform::StringId::NoMatches);
}

// Parses the fetched feed, makes a channel record from a copy of the candidate's entry and moves
// the temporary file to the record's cache path. Success returns from the middle; the failures
// fall through to the end, where the file is deleted and the row is marked.
void OnlineSearch::SettleAdd()
{
    Slot& slot = m_slots.front();
    if (m_cancelled || m_disconnected) {
        FileSystem::DeleteFile(AddPath(m_settings));
        return;
    }
    SearchCandidate* candidate
        = m_row >= 0 && m_row < int(m_candidates.size()) ? &m_candidates[std::size_t(m_row)] : nullptr;
    const QString url = candidate ? candidate->entry->xmlUrl : m_keywords;
    QString error;
    if (!candidate) {
        error = FormatText(Strings::Get(platform::StringId::UnsupportedUrl), {url});
    } else if (!slot.transfer->Wait(0) || !slot.transfer->GetResult().succeeded) {
        error = FeedAddFailure::TransferFailed(url, *slot.transfer);
    } else {
        FeedParseFailure failure = FeedParseFailure::None;
        std::unique_ptr<Feed> feed = ParseFeedFile(AddPath(m_settings), &failure);
        if (!feed) {
            error = FeedAddFailure::NotAFeed(url, failure, AddPath(m_settings));
        } else {
            const ChannelEntry& found = *candidate->entry;
            // The name shown is the title, else the text, else "Untitled Feed".
            QString name = found.title.isEmpty() ? found.text : found.title;
            if (name.isEmpty())
                name = QStringLiteral("Untitled Feed");
            // A copy, because the row goes on showing the candidate's own entry after the add.
            std::unique_ptr<ChannelEntry> copy = found.CopyWithoutChildren();
            // A record needs a title; the one shown is the one kept.
            if (copy->title.isEmpty())
                copy->title = name;
            std::unique_ptr<Channel> record = Channel::ForNewEntry(std::move(copy), m_settings.GetXmlPath());
            // The record is kept only once its file is in place, so a channel in m_newChannels has
            // had its cached feed stored. If the move fails the record is freed at the end of the
            // block.
            if (record && FileSystem::ReplaceFile(AddPath(m_settings), record->CachePath())) {
                record->AdoptFeed(std::move(feed), Channel::InvalidMarker::Keep);
                m_newChannels.push_back(std::move(record));
                candidate->picture = SearchCandidate::Star;
                m_report.notice = FormatText(Strings::Get(platform::StringId::ChannelAdded), {name});
                return;
            }
            // The error code is read here, before the DeleteFile below can change it. Without a
            // record there was no move, so the address is blamed instead.
            error = record ? FeedAddFailure::NotStored(url, platform::GetLastError())
                           : FormatText(Strings::Get(platform::StringId::UnsupportedUrl), {url});
        }
    }
    FileSystem::DeleteFile(AddPath(m_settings));
    // An aborted transfer is not a failed feed: the row keeps its picture and no error is told.
    if (slot.transfer->GetResult().aborted)
        return;
    if (candidate)
        candidate->picture = SearchCandidate::Failed;
    m_report.error = error;
}

// Ends the threads, frees the transfers and makes the object idle. m_adding is left alone, so
// IsAdding still tells the listener which kind of request has ended.
void OnlineSearch::FinishRequest()
{
    for (Slot& slot : m_slots) {
        if (slot.transfer->GetThreadHandle())
            slot.transfer->Wait(kThreadEndWaitMs);
        slot.transfer->Reset();
    }
    m_slots.clear();
    m_waitCursor.reset();
    m_busy = false;
    m_cancelled = false;
    m_disconnected = false;
}

// Only asks the transfers to stop; the slots stay until the request is settled.
void OnlineSearch::AbortAll()
{
    for (Slot& slot : m_slots)
        if (slot.transfer)
            slot.transfer->Abort();
}

// Sets the mark before aborting, so that the settling that follows sees a stop and not a failed
// transfer.
bool OnlineSearch::Stop()
{
    if (!m_busy || m_cancelled)
        return false;
    m_cancelled = true;
    AbortAll();
    return true;
}

// Overrides a stop already under way: m_cancelled is cleared and the report carries the loss. A
// second call for the same request returns false.
bool OnlineSearch::NetworkLost()
{
    if (!m_busy || m_disconnected)
        return false;
    m_disconnected = true;
    m_cancelled = false;
    AbortAll();
    return true;
}

void OnlineSearch::DiscardNewChannels()
{
    // The files go first, because their paths come from the records.
    for (const auto& record : m_newChannels)
        FileSystem::DeleteFile(record->CachePath());
    m_newChannels.clear();
    // Runs after the list is cleared, so IsAddedOrSubscribed now answers from the subscribed
    // channels alone. Rows starred for a discarded channel turn New again; rows of subscribed
    // feeds keep the star.
    for (SearchCandidate& candidate : m_candidates)
        if (candidate.picture == SearchCandidate::Star && !IsAddedOrSubscribed(*candidate.entry))
            candidate.picture = SearchCandidate::New;
}
