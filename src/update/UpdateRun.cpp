// SPDX-License-Identifier: MIT
#include "update/UpdateRun.h"

#include "feeds/FeedParser.h"
#include "net/CConnectionManager.h"
#include "net/TransferFailureText.h"
#include "platform/ErrorCodes.h"
#include "platform/FileSystem.h"
#include "platform/Registry.h"
#include "platform/StringIds.h"
#include "platform/Strings.h"
#include "settings/CSettings.h"
#include "subscriptions/Channel.h"
#include "subscriptions/ChannelFileName.h"
#include "subscriptions/ParsedFeedCache.h"
#include "util/FileUtil.h"
#include "util/TextUtil.h"

#include <QThread>
#include <QUrl>

#include <algorithm>

using platform::FileSystem;
using platform::Strings;

namespace {

const QString kNetworkKey = QStringLiteral("Software\\norvale\\TobrinPlayer\\Network");
const QString kProbeValue = QStringLiteral("ProbeUrl");
const QString kDefaultProbe = QStringLiteral("http://www.wikipedia.org/");
const QString kParallelValue = QStringLiteral("ParallelFetches");
const QString kStreamsValue = QStringLiteral("StreamsPerHost");
const QString kCaFileValue = QStringLiteral("CaFile");
// The closing text names this many failed channels, then says how many more.
constexpr int kShownCauses = 3;

QString HostOf(const QString& url) { return QUrl(url).host().toLower(); }

// What one connection serves: the same name on another port is another server.
QString ServerOf(const QString& url)
{
    const QUrl parsed(url);
    const int port = parsed.port(parsed.scheme().toLower() == QLatin1String("https") ? 443 : 80);
    return QStringLiteral("%1:%2").arg(parsed.host().toLower()).arg(port);
}

} // namespace

UpdateRun::UpdateRun(CSettings& settings, CConnectionManager& connections)
    : m_settings(settings)
    , m_registry(settings.Store())
    , m_connections(connections)
{
}

UpdateRun::~UpdateRun()
{
    if (m_worker) {
        Stop();
        m_worker->wait();
        delete m_worker;
    }
    for (Slot& slot : m_slots)
        slot.transfer->Reset();
}

int UpdateRun::ParallelFetches() const
{
    const auto value = m_registry.GetDword(platform::Hive::CurrentUser, kNetworkKey, kParallelValue);
    if (!value || *value < 1 || *value > std::uint32_t(kMaxParallelFetches))
        return kDefaultParallelFetches;
    return int(*value);
}

int UpdateRun::StreamsPerHost() const
{
    const auto value = m_registry.GetDword(platform::Hive::CurrentUser, kNetworkKey, kStreamsValue);
    if (!value || *value < 1 || *value > std::uint32_t(ConnectionPool::kMaxStreamsPerHost))
        return ConnectionPool::kDefaultStreamsPerHost;
    return int(*value);
}

QString UpdateRun::CaFile() const
{
    const auto file = m_registry.GetString(platform::Hive::CurrentUser, kNetworkKey, kCaFileValue);
    return file ? *file : QString();
}

QString UpdateRun::ProbeUrl() const
{
    const auto url = m_registry.GetString(platform::Hive::CurrentUser, kNetworkKey, kProbeValue);
    return url && !url->isEmpty() ? *url : kDefaultProbe;
}

bool UpdateRun::ProbeNetwork()
{
    SetStatus(Strings::Get(platform::StringId::Connecting)); // "Connecting..."
    if (m_connections.Connect(ProbeUrl())) {
        m_disconnected = false;
        SetStatus(Strings::Get(platform::StringId::ConnectionSuccessful));
        return true;
    }
    m_disconnected = true;
    SetStatus(Strings::Get(platform::StringId::ConnectionFailed));
    return false;
}

bool UpdateRun::StartWorker(const Request& request)
{
    if (m_worker && m_running)
        return true;
    m_request = request;
    if (m_worker) {
        m_worker->wait();
        delete m_worker;
    }
    if (m_slots.empty()) {
        m_parallelHosts = ParallelFetches();
        m_streamsPerHost = StreamsPerHost();
        m_caFile = CaFile();
        m_pool = std::make_unique<ConnectionPool>(m_streamsPerHost);
        const int count = m_parallelHosts * m_streamsPerHost;
        m_userAgent = HttpTransfer::ConfiguredUserAgent(m_registry);
        m_feedSizeCap = HttpTransfer::FeedSizeCap(m_registry);
        m_feedDeadlineMs = int(CSettings::GetFeedDeadlineSeconds(m_registry)) * 1000;
        for (int i = 0; i < count; ++i) {
            Slot slot;
            slot.transfer = std::make_unique<HttpTransfer>();
            slot.temp = TempFeedCachePath(m_settings.GetXmlPath(), i);
            m_slots.push_back(std::move(slot));
        }
    }
    m_finished = false;
    m_worker = QThread::create([this] { RunWorker(); });
    if (!m_worker)
        return false;
    m_worker->start();
    return true;
}

bool UpdateRun::Wait(int timeoutMs)
{
    if (!m_worker)
        return true;
    return timeoutMs < 0 ? m_worker->wait() : m_worker->wait(QDeadlineTimer(timeoutMs));
}

void UpdateRun::RunWorker()
{
    if (m_request.startDelayMs > 0)
        QThread::msleep(m_request.startDelayMs);
    if (m_request.channels) {
        m_updated = 0;
        m_total = int(m_request.channels->size());
        SetPosition(0);
        m_progressStep = m_total > 0 ? float(kProgressRange) / float(m_total) : 0.0f;
        m_failed = 0;
        m_changed = 0;
        m_unchanged = 0;
        m_bytes = 0;
        {
            QMutexLocker lock(&m_textMutex);
            m_causes.clear();
            m_allCauses.clear();
            m_moreCauses = 0;
        }
        if (m_running && m_total > 0) {
            m_validators.Load(m_settings.GetXmlPath());
            FetchAll();
            m_validators.Save();
        }
    }
    // The worker's last act: once it has ended, its counters and flags are final.
    m_reports.Post([this] {
        Wait();
        OnFinished();
        if (m_listener)
            m_listener->OnJobFinished(*this);
    });
}

void UpdateRun::FetchAll()
{
    const int total = m_total;
    std::vector<int> slotOf(std::size_t(total), -1);
    std::vector<char> tried(std::size_t(total), 0);
    int head = 0;
    int shown = -1;
    while (head < total && m_running) {
        Launch(head, slotOf, tried);
        // Channels are settled in list order, so the counters and the status
        // text run as they would one channel at a time.
        bool settled = false;
        while (head < total && m_running && tried[std::size_t(head)]) {
            if (shown != head) {
                ShowChannel(head);
                shown = head;
            }
            const int slot = slotOf[std::size_t(head)];
            if (slot >= 0 && !m_slots[std::size_t(slot)].transfer->Wait(0))
                break;
            const bool counted = Settle(head, slot);
            slotOf[std::size_t(head)] = -1;
            if (!counted) {
                tried[std::size_t(head)] = 0; // the next Launch asks again, plainly
                settled = true;
                break;
            }
            ++head;
            settled = true;
            QThread::yieldCurrentThread();
        }
        if (!settled && head < total && m_running)
            m_wake.tryAcquire(1, 20); // a safety net: each transfer's end wakes the worker
    }
    // Stopped: every channel that was started is settled, the aborted ones
    // as failed; channels never reached count neither way.
    for (int i = head; i < total; ++i) {
        if (!tried[std::size_t(i)])
            continue;
        const int slot = slotOf[std::size_t(i)];
        if (slot >= 0)
            m_slots[std::size_t(slot)].transfer->Wait();
        Settle(i, slot); // stopped: never a second try
    }
}

int UpdateRun::HostTransfers(const QString& host) const
{
    return int(std::count_if(m_slots.begin(), m_slots.end(),
        [&](const Slot& slot) { return slot.channel >= 0 && slot.host == host && !slot.transfer->Wait(0); }));
}

int UpdateRun::BusyHosts() const
{
    QSet<QString> hosts;
    for (const Slot& slot : m_slots) {
        if (slot.channel >= 0 && !slot.transfer->Wait(0))
            hosts.insert(slot.host);
    }
    return int(hosts.size());
}

void UpdateRun::Launch(int head, std::vector<int>& slotOf, std::vector<char>& tried)
{
    // The window is as wide as there are slots, so the channel at its head
    // always finds a free one: a finished transfer further on never blocks it.
    const int end = std::min(int(m_request.channels->size()), head + int(m_slots.size()));
    CConnectionManager& connections = m_connections;
    // A host found busy stays so for the rest of the pass: the channels of
    // one host start in list order even when its transfer ends meanwhile.
    QStringList waiting;
    for (int i = head; i < end && m_running && !m_stopRequested; ++i) {
        if (tried[std::size_t(i)])
            continue;
        Channel* channel = (*m_request.channels)[std::size_t(i)];
        if (!channel || !channel->entry) {
            tried[std::size_t(i)] = 1;
            continue;
        }
        const QString url = channel->entry->xmlUrl;
        const QString host = ServerOf(url);
        // Several transfers at once to a host whose connection carries them:
        // one that answered over HTTP/2, or an HTTPS one not yet heard from
        // (its first transfers share the first connection, over HTTP/2 if
        // the server offers it, else one after another). A new host only
        // while fewer than ParallelFetches are being fetched.
        const int running = HostTransfers(host);
        const bool multiplexed = m_multiplexedHosts.contains(host)
            || (!m_singleHosts.contains(host) && QUrl(url).scheme().toLower() == QLatin1String("https"));
        const int allowed = multiplexed ? m_streamsPerHost : 1;
        if (waiting.contains(host) || running >= allowed
            || (running == 0 && BusyHosts() >= m_parallelHosts)) {
            waiting << host;
            continue;
        }
        auto free = std::find_if(m_slots.begin(), m_slots.end(), [](const Slot& s) { return s.channel < 0; });
        if (free == m_slots.end())
            return;
        tried[std::size_t(i)] = 1;
        if (!connections.Connect(url)) {
            QMutexLocker lock(&m_abortMutex);
            // After a stop or a lost network the channel was never reached.
            if (!m_running)
                tried[std::size_t(i)] = 0;
            else
                m_disconnected = true;
            continue;
        }
        HttpTransfer& transfer = *free->transfer;
        HttpTransfer::Request request
            = HttpTransfer::FeedRequest(m_registry, url, free->temp, kFeedTimeoutMs);
        request.connection = connections.GetConnection();
        CreateFolderPath(m_settings.GetXmlPath());
        request.sizeCap = m_feedSizeCap;
        request.deadlineMs = m_feedDeadlineMs;
        request.userAgent = m_userAgent;
        request.pool = m_pool.get();
        request.caFile = m_caFile;
        request.listener = m_listener ? this : nullptr;
        request.pacedProgress = true;
        if (const auto known = m_validators.Trusted(channel->fileName)) {
            request.etag = known->etag;
            request.lastModified = known->lastModified;
        }
        bool started = false;
        bool stopped = false;
        {
            QMutexLocker lock(&m_abortMutex);
            // A stop or a lost network that came in between must not be lost
            // to a fresh start, nor its flag to this channel's connection.
            if (m_running) {
                m_disconnected = false;
                started = transfer.Start(request);
            } else {
                stopped = true;
            }
        }
        if (!started) {
            transfer.Reset();
            if (stopped)
                tried[std::size_t(i)] = 0; // not reached: it counts neither way
            continue;
        }
        QObject::connect(
            transfer.GetThreadHandle(), &QThread::finished, transfer.GetThreadHandle(),
            [this] { m_wake.release(); }, Qt::DirectConnection);
        free->channel = i;
        free->host = host;
        slotOf[std::size_t(i)] = int(free - m_slots.begin());
    }
}

void UpdateRun::ShowChannel(int index)
{
    const Channel* channel = (*m_request.channels)[std::size_t(index)];
    if (!channel || !channel->entry)
        return;
    SetStatus(FormatText(Strings::Get(platform::StringId::ChannelsUpdating),
        {QString::number(m_updated + m_failed + 1), QString::number(m_total), channel->entry->title}));
    if (!m_disconnected && !m_stopRequested)
        AdvancePosition(int(float(m_updated + m_failed) * m_progressStep.load()));
}

void UpdateRun::AddCause(const Channel* channel, const QString& reason)
{
    if (reason.isEmpty())
        return;
    const QString cause
        = FormatText(Strings::Get(platform::StringId::ChannelFailureCause), {channel->entry->title, reason});
    QMutexLocker lock(&m_textMutex);
    m_allCauses << cause;
    if (m_causes.size() < kShownCauses)
        m_causes << cause;
    else
        ++m_moreCauses;
}

bool UpdateRun::Settle(int index, int slotIndex)
{
    Channel* channel = (*m_request.channels)[std::size_t(index)];
    if (!channel || !channel->entry)
        return true;
    if (slotIndex < 0) {
        // No connection, or no thread for the transfer.
        ++m_failed;
        AddCause(channel,
            FormatText(
                Strings::Get(platform::StringId::TransferCannotConnect), {HostOf(channel->entry->xmlUrl)}));
        return true;
    }
    Slot& slot = m_slots[std::size_t(slotIndex)];
    HttpTransfer& transfer = *slot.transfer;
    const HttpTransfer::Result result = transfer.GetResult();
    if (result.multiplexed)
        m_multiplexedHosts.insert(slot.host);
    else if (result.status != 0)
        m_singleHosts.insert(slot.host);
    const bool succeeded = result.succeeded;
    // A server may refuse what it sent as a validator (too long a header,
    // a value it no longer understands): without this the channel would
    // fail on every update from now on.
    const long status = result.status;
    if (!succeeded && result.conditional && status >= 400 && status <= 499 && !result.aborted && m_running) {
        m_validators.Forget(channel->fileName);
        FileSystem::DeleteFile(slot.temp);
        m_bytes += result.received;
        QMutexLocker lock(&m_abortMutex);
        transfer.Reset();
        slot.channel = -1;
        return false;
    }
    const bool notModified = succeeded && result.notModified;
    // A stop or a lost network explains itself in the closing text.
    const QString reason = succeeded || result.aborted ? QString() : TransferFailureText::Of(result);
    const QString etag = result.etag;
    const QString lastModified = result.lastModified;
    m_bytes += result.received;
    std::unique_ptr<Feed> feed;
    QString parseFailure;
    if (succeeded && !notModified) {
        FeedParseFailure failure = FeedParseFailure::None;
        feed = ParseFeedFile(slot.temp, &failure, channel->entry->xmlUrl);
        if (!feed)
            parseFailure = FeedFailureText(failure, slot.temp);
    }
    {
        QMutexLocker lock(&m_abortMutex);
        transfer.Reset();
        slot.channel = -1;
    }
    const QString cache = m_settings.GetFeedCachePath(channel->fileName);

    if (notModified) {
        // Validators are sent only while the cached file is the one they
        // came with, which parsed when it was cached: it is not read again,
        // and a feed a screen holds stays as it is.
        channel->valid = true;
        channel->entry->SetInvalid(false);
        if (!m_request.keepFeeds)
            channel->feed.reset();
        ++m_unchanged;
        ++m_updated;
        return true;
    }
    if (!feed) {
        ++m_failed;
        FileSystem::DeleteFile(slot.temp);
        AddCause(channel, succeeded ? parseFailure : reason);
        return true;
    }
    // The new document replaces the cached one in a single rename, so the
    // channel never is without a cached file. When the rename fails the disk
    // still holds the old feed: the channel keeps it and counts as failed.
    if (!ParsedFeedCache::ReplaceCachedFeed(slot.temp, cache, channel->entry->xmlUrl, *feed)) {
        const std::uint32_t error = platform::GetLastError();
        FileSystem::DeleteFile(slot.temp); // the next channel must not find it
        ++m_failed;
        AddCause(channel,
            FormatText(Strings::Get(platform::StringId::TransferFileError), {QString::number(error)}));
        return true;
    }
    m_validators.Remember(channel->fileName, etag, lastModified);
    // Only a feed a screen holds is replaced in memory; a channel no screen
    // shows keeps none, so a run over thousands of channels keeps none.
    const bool held = m_request.keepFeeds && channel->feed;
    channel->AdoptFeed(std::move(feed), Channel::InvalidMarker::Remove, Channel::EpisodeNames::Given);
    if (!held)
        channel->feed.reset();
    ++m_changed;
    ++m_updated;
    return true;
}

void UpdateRun::Stop()
{
    if (m_stopRequested)
        return;
    QMutexLocker lock(&m_abortMutex);
    m_running = false;
    m_stopRequested = true;
    for (Slot& slot : m_slots)
        slot.transfer->Abort();
    m_wake.release();
}

bool UpdateRun::NetworkLost()
{
    QMutexLocker lock(&m_abortMutex);
    const bool fetching
        = std::any_of(m_slots.begin(), m_slots.end(), [](const Slot& s) { return s.transfer->IsRunning(); });
    if (m_disconnected || !fetching)
        return false;
    m_disconnected = true;
    m_running = false;
    for (Slot& slot : m_slots)
        slot.transfer->Abort();
    m_wake.release();
    return true;
}

void UpdateRun::OnJobProgress(HttpTransfer& transfer, const JobProgress&)
{
    transfer.AcknowledgeProgress();
    int position = 0;
    {
        QMutexLocker lock(&m_textMutex);
        const int limit = int(float(m_updated + m_failed + 1) * m_progressStep.load());
        if (m_position < limit)
            m_position += 1;
        else
            m_position = limit;
        position = m_position;
    }
    if (m_listener)
        m_listener->OnJobProgress(*this, JobProgress {position, kProgressRange});
}

void UpdateRun::OnFinished()
{
    SetPosition(kProgressRange);
    // Each later rule overrides the earlier ones.
    int id = m_updated != m_total ? platform::StringId::UpdateStopped : platform::StringId::ChannelsUpdated;
    if (m_request.allChannels)
        id = platform::StringId::ChannelsUpdated;
    if (m_stopRequested)
        id = platform::StringId::UpdateStopped;
    if (m_disconnected)
        id = platform::StringId::ChannelsUpdated;
    {
        QMutexLocker lock(&m_textMutex);
        m_closing = FormatText(Strings::Get(id), {QString::number(m_updated), QString::number(m_total)});
        m_status = m_closing;
        QString causes = m_causes.join(QStringLiteral("; "));
        if (m_moreCauses > 0)
            causes += QStringLiteral("; ")
                + FormatText(
                    Strings::Get(platform::StringId::MoreFailureCauses), {QString::number(m_moreCauses)});
        m_failureLine = causes;
        if (!causes.isEmpty())
            m_status += QStringLiteral("\r\n") + causes;
    }
    m_finished = true;
}

void UpdateRun::SetStatus(const QString& text)
{
    {
        QMutexLocker lock(&m_textMutex);
        m_status = text;
    }
    Notify();
}

void UpdateRun::SetPosition(int position)
{
    {
        QMutexLocker lock(&m_textMutex);
        m_position = position;
    }
    Notify();
}

void UpdateRun::AdvancePosition(int position)
{
    // With several transfers at once a channel's blocks may have moved the
    // bar before the channel's turn comes: the bar never goes back.
    {
        QMutexLocker lock(&m_textMutex);
        if (position <= m_position)
            return;
        m_position = position;
    }
    Notify();
}

void UpdateRun::Notify()
{
    // Read when the report runs: the listener sees the latest position.
    m_reports.Post([this] {
        if (m_listener)
            m_listener->OnJobProgress(*this, JobProgress {Position(), kProgressRange});
    });
}

QString UpdateRun::StatusText() const
{
    QMutexLocker lock(&m_textMutex);
    return m_status;
}

int UpdateRun::Position() const
{
    QMutexLocker lock(&m_textMutex);
    return m_position;
}

QString UpdateRun::ClosingText() const
{
    QMutexLocker lock(&m_textMutex);
    return m_closing;
}

QString UpdateRun::FailureLine() const
{
    QMutexLocker lock(&m_textMutex);
    return m_failureLine;
}

QStringList UpdateRun::FailureCauses() const
{
    QMutexLocker lock(&m_textMutex);
    return m_allCauses;
}
