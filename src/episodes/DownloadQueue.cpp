// SPDX-License-Identifier: MIT
#include "episodes/DownloadQueue.h"

#include "episodes/EpisodeFiles.h"
#include "episodes/PartialRecord.h"
#include "platform/DeviceWriteLock.h"
#include "platform/FileSystem.h"
#include "settings/CSettings.h"
#include "util/FileUtil.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <limits>

namespace {

// Keeps an ordered list of episode downloads, stores it as JSON on the device and runs the entries
// that may start. Enqueue and Resume leave an entry queued, and Pump hands queued ones to Start,
// which pairs the entry with an EpisodeDownload in m_running under the same id. The download
// reports back through OnJobProgress and OnJobFinished; its end frees the slot, stores the new
// state and pumps again from the event loop. Load starts nothing, so a Pump has to follow it.
// Remove and StopAllForExit wait by processing events, so other handlers can run inside them.
const char* NameOf(DownloadQueue::State state)
{
    switch (state) {
    case DownloadQueue::State::Queued:
        return "queued";
    case DownloadQueue::State::Running:
        return "running";
    case DownloadQueue::State::Stopped:
        return "stopped";
    case DownloadQueue::State::Failed:
        return "failed";
    case DownloadQueue::State::Done:
        return "done";
    }
    return "queued";
}

// Reverses NameOf except for "running"; a missing or unknown name also gives Queued.
DownloadQueue::State StateOf(const QString& name)
{
    if (name == QLatin1String("stopped"))
        return DownloadQueue::State::Stopped;
    if (name == QLatin1String("failed"))
        return DownloadQueue::State::Failed;
    if (name == QLatin1String("done"))
        return DownloadQueue::State::Done;
    // What ran when the program ended goes on where it stopped.
    return DownloadQueue::State::Queued;
}

// The longest wait, in milliseconds, for stopped downloads to report their end; StopAllForExit
// shares it among all of them.
constexpr int kExitWaitMs = 10000;

} // namespace

DownloadQueue::DownloadQueue(CSettings& settings, CConnectionManager& connections)
    : m_settings(settings)
    , m_connections(connections)
{
}

// Running downloads hold this object as their listener, so they are ended while its members still
// exist.
DownloadQueue::~DownloadQueue() { StopAllForExit(); }

QString DownloadQueue::StorePath() const
{
    return m_settings.GetXmlPath() + QStringLiteral("\\Downloads.json");
}

QString DownloadQueue::HostOf(const FeedItem& item)
{
    return QUrl(item.enclosure.url.trimmed(), QUrl::TolerantMode).host().toLower();
}

void DownloadQueue::Load()
{
    m_entries.clear();
    // Without a stored file the list stays empty and the callback is not told; unreadable JSON
    // gives no rows, but does reach Changed.
    const std::optional<QByteArray> bytes = platform::FileSystem::ReadAll(StorePath());
    if (!bytes)
        return;
    const QJsonArray rows
        = QJsonDocument::fromJson(*bytes).object().value(QLatin1String("downloads")).toArray();
    for (const QJsonValue& value : rows) {
        const QJsonObject o = value.toObject();
        Entry entry;
        // Ids are not stored: each load hands out new ones, so an id must not be kept across a
        // Load.
        entry.id = m_nextId++;
        entry.channel = o.value(QLatin1String("channel")).toString();
        entry.item.title = o.value(QLatin1String("title")).toString();
        entry.item.enclosure.url = o.value(QLatin1String("url")).toString();
        entry.item.enclosure.type = o.value(QLatin1String("type")).toString();
        // Brings the stored number into the item's 32-bit field: -1 becomes 0 and 5000000000
        // becomes 2147483647.
        entry.item.enclosure.length = std::int32_t(std::clamp<qint64>(
            o.value(QLatin1String("length")).toInteger(), 0, std::numeric_limits<std::int32_t>::max()));
        entry.state = StateOf(o.value(QLatin1String("state")).toString());
        entry.cause = o.value(QLatin1String("cause")).toString();
        entry.length = entry.item.enclosure.length;
        // Needs the address and type set above; the media kind it finds decides whether the row is
        // kept.
        ClassifyEpisode(entry.item);
        // A skipped row is gone from the file too after the next Save, which writes only what
        // m_entries holds.
        if (entry.channel.isEmpty() || entry.item.mediaKind == 0)
            continue;
        // How far a stopped one got is what its partial holds.
        entry.received = EpisodeDownload::ResumableBytes(m_settings, entry.channel, entry.item);
        m_entries.push_back(entry);
    }
    Changed();
}

void DownloadQueue::Save() const
{
    QJsonArray rows;
    for (const Entry& entry : m_entries) {
        // Finished entries stay in the list for this session only.
        if (entry.state == State::Done)
            continue;
        QJsonObject o;
        o.insert(QLatin1String("channel"), entry.channel);
        o.insert(QLatin1String("title"), entry.item.title);
        o.insert(QLatin1String("url"), entry.item.enclosure.url);
        o.insert(QLatin1String("type"), entry.item.enclosure.type);
        o.insert(QLatin1String("length"), qint64(entry.item.enclosure.length));
        o.insert(QLatin1String("state"), QLatin1String(NameOf(entry.state)));
        o.insert(QLatin1String("cause"), entry.cause);
        rows.append(o);
    }
    QJsonObject doc;
    doc.insert(QLatin1String("downloads"), rows);
    // Another writer of the device (a podcasts-cli run) never saves over
    // this in between.
    const platform::DeviceWriteLock lock;
    // When the lock or the folder cannot be had, nothing is written and no error is told; the list
    // in memory stays, and the next Save writes it whole.
    if (lock.IsHeld() && CreateFolderPath(m_settings.GetXmlPath()))
        platform::FileSystem::WriteAtomically(StorePath(), QJsonDocument(doc).toJson());
}

void DownloadQueue::Changed()
{
    if (m_changed)
        m_changed();
}

// The pointer goes into m_entries, so it must not be used after an entry is added or erased.
DownloadQueue::Entry* DownloadQueue::FindEntry(int id)
{
    const auto it
        = std::find_if(m_entries.begin(), m_entries.end(), [id](const Entry& e) { return e.id == id; });
    return it == m_entries.end() ? nullptr : &*it;
}

const DownloadQueue::Entry* DownloadQueue::Find(int id) const
{
    return const_cast<DownloadQueue*>(this)->FindEntry(id);
}

DownloadQueue::Run* DownloadQueue::RunOf(int id)
{
    const auto it
        = std::find_if(m_running.begin(), m_running.end(), [id](const Run& r) { return r.id == id; });
    return it == m_running.end() ? nullptr : &*it;
}

const EpisodeDownload* DownloadQueue::DownloadOf(int id) const
{
    const Run* run = const_cast<DownloadQueue*>(this)->RunOf(id);
    return run ? run->download.get() : nullptr;
}

int DownloadQueue::Enqueue(const QString& channelFileName, const FeedItem& episode)
{
    FeedItem item = episode;
    ClassifyEpisode(item);
    if (channelFileName.isEmpty() || item.mediaKind == 0)
        return 0;
    // Two entries are the same when channel and local file name match, whatever their addresses,
    // as they would write to the same file. A finished or failed one does not stand in the way of
    // a new entry.
    for (const Entry& entry : m_entries) {
        if (entry.state != State::Done && entry.state != State::Failed && entry.channel == channelFileName
            && entry.item.localFileName == item.localFileName)
            return 0;
    }
    Entry entry;
    entry.id = m_nextId++;
    entry.channel = channelFileName;
    entry.item = item;
    entry.length = item.enclosure.length;
    m_entries.push_back(entry);
    Save();
    Changed();
    Pump();
    // Pump may already have started the entry in the list, or marked it failed; the id is returned
    // either way.
    return entry.id;
}

void DownloadQueue::Pump()
{
    // Events processed during the exit can reach this, and no new download may start then.
    if (m_exiting)
        return;
    const size_t limit = CSettings::GetParallelDownloads(m_settings.Store());
    bool started = false;
    for (Entry& entry : m_entries) {
        // Start adds to m_running only on success, so an entry that fails at once takes no slot
        // and the loop goes on to the next.
        if (m_running.size() >= limit)
            break;
        if (entry.state != State::Queued)
            continue;
        const QString host = HostOf(entry.item);
        // Skips the entry instead of ending the loop. With a limit of 3 and queued hosts a, a, b,
        // the first a and b start, and the second a waits until the first ends.
        if (std::any_of(m_running.begin(), m_running.end(), [&](const Run& r) { return r.host == host; }))
            continue;
        // Start stands on the left so that it runs even when an earlier entry has started; the
        // other way round, || would skip it.
        started = Start(entry) || started;
    }
    if (started) {
        Save();
        Changed();
    }
}

// True means that the entry changed, also when it changed to Failed, so that Pump saves and
// reports it.
bool DownloadQueue::Start(Entry& entry)
{
    auto download = std::make_unique<EpisodeDownload>(m_settings, m_connections);
    download->SetListener(this);
    download->SetProgressInterval(250);
    download->SetRetryDelays(m_retryDelays);
    if (download->Start(entry.channel, entry.item) != EpisodeDownload::Begin::Started) {
        entry.state = State::Failed;
        entry.cause = download->StatusText();
        // The status alone may not say why the start was refused, so the notices are added to the
        // stored cause.
        for (const EpisodeDownload::Notice& notice : download->TakeNotices())
            entry.cause += QStringLiteral("\r\n") + notice.text;
        return true;
    }
    entry.state = State::Running;
    entry.cause.clear();
    m_running.push_back(Run {entry.id, HostOf(entry.item), std::move(download)});
    return true;
}

void DownloadQueue::OnJobProgress(EpisodeDownload& download, const JobProgress& progress)
{
    for (const Run& run : m_running) {
        if (run.download.get() != &download)
            continue;
        if (Entry* entry = FindEntry(run.id)) {
            entry->received = progress.done;
            // Without a total from the server the announced length stays.
            entry->length = progress.total > 0 ? progress.total : entry->length;
        }
    }
    Changed();
}

void DownloadQueue::OnJobFinished(EpisodeDownload& download)
{
    const auto it = std::find_if(
        m_running.begin(), m_running.end(), [&](const Run& r) { return r.download.get() == &download; });
    // A download that is no longer in m_running has had its end handled.
    if (it == m_running.end())
        return;
    // Read before the erase below, which makes the iterator invalid.
    const int id = it->id;
    // Moved, not destroyed: this call comes from inside the download, and its results are still
    // read below.
    m_ended.push_back(std::move(it->download));
    m_running.erase(it);
    if (Entry* entry = FindEntry(id)) {
        entry->received = download.ReceivedLength();
        switch (download.GetOutcome()) {
        case EpisodeDownload::Outcome::Succeeded:
            entry->state = State::Done;
            entry->cause.clear();
            break;
        case EpisodeDownload::Outcome::Cancelled:
            // A stop for the exit waits for the next start in the queue.
            entry->state = m_exiting ? State::Queued : State::Stopped;
            entry->cause = download.StatusText();
            break;
        default:
            entry->state = State::Failed;
            entry->cause = download.StatusText();
            break;
        }
    }
    Save();
    Changed();
    // Not from inside the download's own report.
    QTimer::singleShot(0, &m_context, [this] {
        // Bound to m_context, so the call is dropped when the queue is destroyed before the event
        // loop gets to it.
        m_ended.clear();
        Pump();
    });
}

void DownloadQueue::Stop(int id)
{
    Entry* entry = FindEntry(id);
    if (!entry)
        return;
    // Only asks for the stop; OnJobFinished sets the state and saves. It can run within this call
    // and erase the Run, so run is not touched afterwards.
    if (Run* run = RunOf(id)) {
        run->download->Stop();
        return;
    }
    if (entry->state == State::Queued) {
        entry->state = State::Stopped;
        Save();
        Changed();
    }
}

void DownloadQueue::Resume(int id)
{
    Entry* entry = FindEntry(id);
    if (!entry || (entry->state != State::Stopped && entry->state != State::Failed))
        return;
    // The entry keeps its place in the list, so it can start before entries added after it.
    entry->state = State::Queued;
    entry->cause.clear();
    Save();
    Changed();
    Pump();
}

void DownloadQueue::Remove(int id)
{
    Entry* entry = FindEntry(id);
    if (!entry)
        return;
    // A copy, as the events processed below can change the list that entry points into.
    const Entry removed = *entry;
    if (Run* run = RunOf(id)) {
        EpisodeDownload* download = run->download.get();
        download->Stop();
        // Its end comes through the event loop; wait for it here.
        QDeadlineTimer deadline(kExitWaitMs);
        // OnJobFinished erases the Run, which ends this loop; the partial is discarded only after
        // that, so that the ending download does not write it again.
        while (RunOf(id) && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    m_entries.erase(
        std::remove_if(m_entries.begin(), m_entries.end(), [id](const Entry& e) { return e.id == id; }),
        m_entries.end());
    // A finished entry left its partial behind as the episode's file, and the same episode may be
    // queued anew with that partial path.
    if (removed.state != State::Done) {
        const QString partial = EpisodeDownload::PartialPathFor(m_settings, removed.channel, removed.item);
        if (!partial.isEmpty())
            PartialRecord::Discard(partial);
    }
    Save();
    Changed();
    Pump();
}

void DownloadQueue::StopAllForExit()
{
    if (m_running.empty())
        return;
    // Set before the stops: it makes OnJobFinished store the entries as Queued instead of Stopped,
    // and keeps Pump from filling the freed slots.
    m_exiting = true;
    for (Run& run : m_running)
        run.download->Stop();
    QDeadlineTimer deadline(kExitWaitMs);
    while (!m_running.empty() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    m_exiting = false;
    // The delayed clean-up from OnJobFinished may not run any more when the queue is being
    // destroyed.
    m_ended.clear();
}
