// SPDX-License-Identifier: MIT
#include "subscribe/UrlSubscription.h"

#include "feeds/FeedParser.h"
#include "net/CConnectionManager.h"
#include "net/NormalizeUrl.h"
#include "platform/ErrorCodes.h"
#include "platform/FileSystem.h"
#include "platform/StringIds.h"
#include "platform/Strings.h"
#include "settings/CSettings.h"
#include "subscribe/FeedAddFailure.h"
#include "subscriptions/Channel.h"
#include "subscriptions/ChannelFileName.h"
#include "subscriptions/ChannelIndex.h"
#include "util/FileUtil.h"
#include "util/TextUtil.h"

using platform::FileSystem;
using platform::Strings;

namespace {

// Start, OnTransferDone and CleanUp each work the path out anew from the current feed folder, so
// that folder must not change while a fetch is under way.
QString TempPath(CSettings& settings) { return TempFeedCachePath(settings.GetXmlPath()); }

} // namespace

UrlSubscription::UrlSubscription(
    const ChannelIndex& channels, CSettings& settings, CConnectionManager& connections)
    : m_channels(channels)
    , m_settings(settings)
    , m_registry(settings.Store())
    , m_connections(connections)
{
}

// The transfer is ended before the files go. Records still in m_newChannels at this point lose
// their cached feed files, so a caller that keeps a channel must take it out of the list first.
UrlSubscription::~UrlSubscription()
{
    m_transfer.Abort();
    m_transfer.Reset();
    for (const auto& record : m_newChannels)
        FileSystem::DeleteFile(record->CachePath());
}

bool UrlSubscription::DoneEnabled(const QString& text, bool trimmed)
{
    return (trimmed ? text.trimmed() : text).size() > 7;
}

QString UrlSubscription::UnsupportedUrlText(const QString& url)
{
    return FormatText(Strings::Get(platform::StringId::UnsupportedUrl), {url});
}

// Runs the checks that need no network first, then starts the fetch. m_error doubles as the
// verdict: whatever branch sets it makes the call end as Refused with the wait cursor and the busy
// flag taken back. After Started both stay until OnTransferDone settles the step.
UrlSubscription::Begin UrlSubscription::Start(const QString& typedUrl)
{
    if (m_busy)
        return Begin::Ignored;
    m_busy = true;
    m_cancelled = false;
    m_error.clear();
    m_existing = nullptr;

    // The text is cut before it is trimmed, so leading blanks count towards the length limit.
    m_url = typedUrl.left(kMaxUrlLength).trimmed();
    // Secure addresses begin with the same four letters and pass.
    if (m_url.left(4).compare(QLatin1String("http"), Qt::CaseInsensitive) != 0) {
        m_busy = false;
        m_error = UnsupportedUrlText(m_url);
        return Begin::Refused;
    }

    m_waitCursor.emplace();
    m_fetchStarted = true;
    // A file left from an earlier fetch must go, or it could be taken for the answer to this one.
    FileSystem::DeleteFile(TempPath(m_settings));
    CreateFolderPath(m_settings.GetXmlPath());
    // Normalized before the lookup, so that the search for an existing channel, the request and
    // the new entry's xmlUrl all use the same form of the address.
    m_url = NormalizeUrl(m_url);

    m_existing = m_channels.FindChannelByUrl(m_url);
    if (m_existing) {
        m_error = Strings::Get(platform::StringId::ChannelExists);
    } else {
        CConnectionManager& connections = m_connections;
        if (connections.Connect(m_url)) {
            // A feed fetch: a size cap, compressed answers, a deadline.
            HttpTransfer::Request request
                = HttpTransfer::FeedRequest(m_registry, m_url, TempPath(m_settings), kFetchTimeoutMs);
            // The listener is decided here, at the start: one set while the transfer runs is not
            // told by that transfer. Without one, the caller has to call OnTransferDone itself.
            request.listener = m_listener ? this : nullptr;
            request.connection = connections.GetConnection();
            if (!m_transfer.Start(request))
                m_error = UnsupportedUrlText(m_url);
        } else {
            m_error = Strings::Get(platform::StringId::UnableToConnect);
        }
    }
    if (!m_error.isEmpty()) {
        m_waitCursor.reset();
        m_busy = false;
        return Begin::Refused;
    }
    return Begin::Started;
}

void UrlSubscription::SetListener(JobListener<UrlSubscription>* listener) { m_listener = listener; }

// The outcome is stored and the step settled before the listener is called, so the listener finds
// the object idle.
void UrlSubscription::Finish()
{
    m_outcome = OnTransferDone();
    if (m_listener)
        m_listener->OnJobFinished(*this);
}

// Turns the fetched temporary file into a new channel. A cancelled step skips the parsing and ends
// as Failed with an empty m_error, which leaves nothing to report.
UrlSubscription::Outcome UrlSubscription::OnTransferDone()
{
    m_error.clear();
    m_existing = nullptr;
    std::unique_ptr<Feed> feed;
    if (!m_cancelled) {
        // The program's text, and the cause as one more line.
        FeedParseFailure failure = FeedParseFailure::None;
        if (!m_transfer.GetResult().succeeded)
            m_error = FeedAddFailure::TransferFailed(m_url, m_transfer);
        else if (!(feed = ParseFeedFile(TempPath(m_settings), &failure, m_url)))
            m_error = FeedAddFailure::NotAFeed(m_url, failure, TempPath(m_settings));
    }
    if (feed) {
        auto entry = std::make_unique<ChannelEntry>();
        entry->title = m_title.isEmpty() ? feed->title : m_title;
        entry->text = entry->title;
        entry->description = feed->description;
        entry->type = QStringLiteral("rss");
        entry->version = QStringLiteral("RSS");
        entry->xmlUrl = m_url;
        entry->htmlUrl = feed->link;
        entry->kind = EntryKindChannel;
        std::unique_ptr<Channel> record = Channel::ForNewEntry(std::move(entry), m_settings.GetXmlPath());
        // The address was checked in Start, but the file name is known only now, because it comes
        // with the record made from the feed's title.
        if (record) {
            // Titles that differ only in characters a file name cannot hold
            // would share one cached file.
            m_existing = m_channels.FindChannelByFileName(record->fileName);
            if (m_existing) {
                // The feed is adopted and the record listed only once its file is in place, so a
                // failed replacement leaves no channel without a cached feed.
                m_error = Strings::Get(platform::StringId::ChannelExists);
            } else if (FileSystem::ReplaceFile(TempPath(m_settings), record->CachePath())) {
                record->AdoptFeed(std::move(feed), Channel::InvalidMarker::Keep);
                m_newChannels.push_back(std::move(record));
                // This path resets the state itself instead of calling CleanUp. m_cancelled needs
                // no reset, since a feed is parsed only when it is false.
                m_waitCursor.reset();
                m_busy = false;
                m_fetchStarted = false;
                m_transfer.Reset();
                return Outcome::Added;
            } else {
                m_error = FeedAddFailure::NotStored(m_url, platform::GetLastError());
            }
        }
    }
    CleanUp();
    return Outcome::Failed;
}

void UrlSubscription::CleanUp()
{
    FileSystem::DeleteFile(TempPath(m_settings));
    m_waitCursor.reset();
    m_busy = false;
    m_cancelled = false;
    m_fetchStarted = false;
    m_transfer.Reset();
}

// Close means that nothing was running; Cancelling means that a running step was told to stop. A
// repeated cancel is ignored until the flag is cleared by CleanUp or the next Start.
UrlSubscription::CancelResult UrlSubscription::Cancel()
{
    if (m_cancelled)
        return CancelResult::Ignored;
    m_fetchStarted = false;
    m_cancelled = true;
    if (!m_busy)
        return CancelResult::Close;
    m_transfer.Abort();
    // Without a transfer thread no end will be told: settle it now.
    if (!m_transfer.IsRunning())
        Finish();
    return CancelResult::Cancelling;
}
