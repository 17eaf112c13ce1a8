// SPDX-License-Identifier: MIT
#include "episodes/EpisodeDownload.h"

#include "episodes/EpisodeFiles.h"
#include "feeds/Feed.h"
#include "net/CConnectionManager.h"
#include "net/TransferFailureText.h"
#include "platform/Device.h"
#include "platform/ErrorCodes.h"
#include "platform/FileSystem.h"
#include "platform/Messages.h"
#include "platform/StringIds.h"
#include "platform/Strings.h"
#include "platform/Trace.h"
#include "settings/CSettings.h"
#include "settings/StorageLocations.h"
#include "settings/StorageProfileTable.h"
#include "settings/WaitCursor.h"
#include "util/FileUtil.h"
#include "util/TextUtil.h"

#include <QUrl>

#include <algorithm>
#include <limits>

using platform::Strings;
using platform::Trace;

namespace {

// Downloads one episode into a ".qdl" partial next to its target and renames it when whole. Start
// checks item, storage, network and lock, then StartRun begins a transfer, from the kept bytes
// where the stored record allows it. Each transfer's end goes through Finish to OnTransferDone,
// which either arranges another try or settles status, files and outcome. m_downloading stays true
// across the waits between tries and turns false only when the download has ended. The stop,
// network and storage events set their flags before they abort, and OnTransferDone reads them to
// tell the causes apart.
const QString kDoneWhere = QStringLiteral("CDownloadFileDlg::DoDownloadDone");
const QString kStatusWhere = QStringLiteral("CDownloadFileDlg::OnDownloadFeedStatus");
const QString kDeviceWhere = QStringLiteral("CDownloadFileDlg::OnDeviceChanged");

// The size text of the program, for counts past the 32 bits it was made for
// as well.
QString SizeOf(std::int64_t bytes)
{
    bytes = std::max<std::int64_t>(bytes, 0);
    if (bytes <= std::numeric_limits<std::uint32_t>::max())
        return FormatSize(std::uint32_t(bytes));
    // Decimal gigabytes: 5000000000 bytes give "5.00 GB".
    return QString::asprintf("%.2f GB", double(float(bytes) * 0.000000001f));
}

QString ReplaceExtension(const QString& path, const QString& extension)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('\\'));
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    // A dot counts only after the last backslash: "\Shows.old\Intro" becomes
    // "\Shows.old\Intro.qdl", not "\Shows.qdl".
    return dot > slash ? path.left(dot + 1) + extension : path + QLatin1Char('.') + extension;
}

bool IsFetchable(const QString& url)
{
    const QUrl parsed(url.trimmed(), QUrl::TolerantMode);
    const QString scheme = parsed.scheme().toLower();
    return parsed.isValid() && !parsed.host().isEmpty()
        && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

// The folder whose disappearance means the storage went away.
QString StorageRootOf(const platform::Registry& registry, std::uint32_t location)
{
    switch (location) {
    case StorageCard:
        return StorageProfileTable::ProfileRoot(registry, StorageProfileTable::kCard);
    case StorageInternal:
        return StorageProfileTable::ProfileRoot(registry, StorageProfileTable::kInternal);
    default:
        return platform::Device::SpecialFolderPath(platform::SpecialFolder::Personal);
    }
}

} // namespace

EpisodeDownload::EpisodeDownload(CSettings& settings, CConnectionManager& connections)
    : m_settings(settings)
    , m_registry(settings.Store())
    , m_connections(connections)
{
    // Each wait is started by hand in OnTransferDone, with its own delay.
    m_retryTimer.setSingleShot(true);
    QObject::connect(&m_retryTimer, &QTimer::timeout, &m_retryTimer, [this] { RetryNow(); });
}

EpisodeDownload::~EpisodeDownload()
{
    // The transfer has to end before the members it works with are destroyed; the listener is not
    // told.
    if (m_downloading) {
        m_transfer.Abort();
        m_transfer.Wait();
    }
    ReleaseWaitCursor();
}

void EpisodeDownload::AddNotice(int stringId, const QString& text)
{
    // An empty text stands for the stock text of the id; callers pass their own when it has a path
    // or address filled in.
    m_notices.push_back(Notice {stringId, text.isEmpty() ? Strings::Get(stringId) : text});
}

std::vector<EpisodeDownload::Notice> EpisodeDownload::TakeNotices()
{
    std::vector<Notice> notices;
    // The swap empties the member, so each notice is handed out once.
    notices.swap(m_notices);
    return notices;
}

// An id of 0 leaves that part alone: the status keeps its text, or no notice is added.
EpisodeDownload::Begin EpisodeDownload::Refuse(
    Begin why, int statusId, int noticeId, const QString& noticeText)
{
    if (statusId != 0)
        m_status = Strings::Get(statusId);
    if (noticeId != 0)
        AddNotice(noticeId, noticeText);
    return why;
}

EpisodeDownload::Begin EpisodeDownload::Start(const QString& channelFileName, const FeedItem& item)
{
    // One object serves one download. A refused start uses it up as well, so a new attempt needs a
    // new object.
    if (m_startCalled)
        return Begin::StartFailed;
    m_startCalled = true;

    FeedItem episode = item;
    // An item that was never classified has no media kind or file name yet; this works on a copy,
    // and the caller's item stays as it was.
    if (episode.mediaKind == 0 || episode.localFileName.isEmpty())
        ClassifyEpisode(episode);
    m_url = episode.enclosure.url;
    m_announced = std::max<std::int64_t>(episode.enclosure.length, 0);
    m_name = episode.title;
    m_type = episode.enclosure.type;
    m_channel = channelFileName;
    m_status = Strings::Get(platform::StringId::Connecting);
    m_size = QStringLiteral("0 KB / %1").arg(SizeOf(m_announced));
    m_location = m_settings.GetDefaultStorage();

    if (episode.mediaKind == 0 || channelFileName.isEmpty())
        return Refuse(Begin::InvalidItem, 0, platform::StringId::InvalidItem);
    // Checked before connecting, so that a missing card does not open a connection first.
    if (m_location == StorageCard && !StorageLocations::StorageCardPresent(m_registry))
        return Refuse(Begin::CardAbsent, platform::StringId::ConnectionFailed,
            platform::StringId::CardNotInsertedRetry);
    CConnectionManager& connections = m_connections;
    if (!connections.Connect(m_url)) {
        m_disconnected = true;
        return Refuse(
            Begin::NoConnection, platform::StringId::ConnectionFailed, platform::StringId::UnableToConnect);
    }

    // The storage may have gone since the checks; an empty root is one that
    // is not there.
    const bool storageThere = (m_location != StorageCard || StorageLocations::StorageCardPresent(m_registry))
        && (m_location != StorageInternal || StorageLocations::InternalStoragePresent(m_registry));
    const QString root = storageThere ? m_settings.GetDownloadRoot() : QString();
    if (root.isEmpty())
        return Begin::StorageAbsent;
    const QString folder = QStringLiteral("%1\\%2").arg(root, channelFileName);
    m_target = QStringLiteral("%1\\%2").arg(folder, episode.localFileName);
    // "Intro.mp3" is fetched as "Intro.qdl"; PartialPathFor must build the same path, or the queue
    // would not find what was kept.
    m_partial = ReplaceExtension(m_target, QStringLiteral("qdl"));
    m_storageRoot = StorageRootOf(m_registry, m_location);
    CreateFolderPath(folder);

    const QString unsupported = FormatText(Strings::Get(platform::StringId::UnsupportedUrl), {m_url});
    if (!IsFetchable(m_url))
        return Refuse(Begin::StartFailed, 0, platform::StringId::UnsupportedUrl, unsupported);
    // Two episodes of one title, or this episode in the window and in
    // podcasts-cli at once, would share one partial file.
    if (m_lock.Acquire(m_partial, true) == PartialFileLock::Take::Busy) {
        return Refuse(Begin::AlreadyDownloading, platform::StringId::DownloadFailed,
            platform::StringId::AlreadyDownloading,
            FormatText(Strings::Get(platform::StringId::AlreadyDownloading), {m_target}));
    }
    HttpTransfer::Request request;
    request.url = m_url;
    request.destination = m_partial;
    request.timeoutMs = kTimeoutMs;
    request.connection = connections.GetConnection();
    // Decided here once, so a listener has to be set before Start, as DownloadQueue does.
    request.listener = m_listener ? this : nullptr;
    request.pacedProgress = true;
    request.progressIntervalMs = m_progressIntervalMs;
    request.userAgent = HttpTransfer::ConfiguredUserAgent(m_registry);
    // Media may come slowly for a while; a transfer that trickles for two
    // minutes is given up.
    request.minRate = 1024;
    request.minRateWindowMs = 120000;
    // What arrived stays for the next try, this run's or a later one's.
    request.keepOnFailure = true;
    // Kept without a range: StartRun copies it for each try and adds the range that fits the
    // partial at that moment.
    m_request = request;
    // Comes after the lock, as the partial may belong to another running download until then.
    if (m_restart)
        PartialRecord::Discard(m_partial);
    if (!StartRun()) {
        // The download never began, so OnTransferDone will not release the lock.
        m_lock.Release();
        return Refuse(Begin::StartFailed, 0, platform::StringId::UnsupportedUrl, unsupported);
    }
    // Remembers where the first run began; m_runFrom changes with each further try.
    m_resumedFrom = m_runFrom;

    m_downloading = true;
    m_status = m_runFrom > 0 ? Strings::Get(platform::StringId::DownloadResuming).arg(SizeOf(m_runFrom))
                             : Strings::Get(platform::StringId::DownloadEllipsis);
    // The display and the machine stay awake until the download ends.
    m_power.Set(QStringLiteral("Downloading an episode"));
    return Begin::Started;
}

// Gives the partial's path without starting anything; empty when the root, the channel or the file
// name is missing.
QString EpisodeDownload::PartialPathFor(
    CSettings& settings, const QString& channelFileName, const FeedItem& item)
{
    FeedItem episode = item;
    if (episode.mediaKind == 0 || episode.localFileName.isEmpty())
        ClassifyEpisode(episode);
    const QString root = settings.GetDownloadRoot();
    if (root.isEmpty() || channelFileName.isEmpty() || episode.localFileName.isEmpty())
        return QString();
    return ReplaceExtension(QStringLiteral("%1\\%2\\%3").arg(root, channelFileName, episode.localFileName),
        QStringLiteral("qdl"));
}

std::int64_t EpisodeDownload::ResumableBytes(
    CSettings& settings, const QString& channelFileName, const FeedItem& item)
{
    const QString partial = PartialPathFor(settings, channelFileName, item);
    if (partial.isEmpty())
        return 0;
    const std::optional<PartialRecord> record = PartialRecord::Load(partial);
    const auto info = platform::FileSystem::Stat(partial);
    // The same address and validator tests as in StartRun, so the queue does not show bytes that
    // the next run would throw away.
    if (!record || !info || record->url != item.enclosure.url || record->Validator().isEmpty())
        return 0;
    // The size of the file itself counts, not the number in the record.
    return std::int64_t(info->size);
}

// Used for the first try and each later one. With 3000000 bytes kept of a recorded 10000000, it
// asks for the rest from byte 3000000. The validator goes along as If-Range, so a server whose
// file has changed sends the whole of it instead. A partial of the full 10000000 bytes passes as
// well; OnTransferDone handles the 416 answer to that.
bool EpisodeDownload::StartRun()
{
    HttpTransfer::Request request = m_request;
    const std::optional<PartialRecord> record = PartialRecord::Load(m_partial);
    const auto info = platform::FileSystem::Stat(m_partial);
    const std::int64_t kept = info ? std::int64_t(info->size) : 0;
    // Only bytes of the same address, with a validator that tells whether
    // the file is still the one they came from, are worth keeping.
    if (record && record->url == m_url && !record->Validator().isEmpty() && kept > 0
        && (record->length <= 0 || kept <= record->length)) {
        m_record = *record;
        request.rangeStart = kept;
        request.ifRange = record->Validator();
    } else {
        if (info || record)
            PartialRecord::Discard(m_partial);
        // Cleared so that KeepPartial cannot put an old validator on newly fetched bytes.
        m_record = PartialRecord();
    }
    m_runFrom = request.rangeStart;
    return m_transfer.Start(request);
}

void EpisodeDownload::RetryNow()
{
    // A stop or a lost network may have ended the wait already.
    if (!m_retryPending)
        return;
    m_retryPending = false;
    // Counted before the run starts, so a try that cannot even start is used up too.
    ++m_retries;
    m_status = Strings::Get(platform::StringId::DownloadResuming).arg(SizeOf(m_received));
    if (!StartRun())
        Finish();
    else if (m_listener)
        m_listener->OnJobProgress(*this, JobProgress {m_received, m_contentLength});
}

// Tells failures worth another try, where the connection broke or stalled, from those where a
// repeat would meet the same answer.
bool EpisodeDownload::IsCutOff(const HttpTransfer::Result& result)
{
    switch (result.failure) {
    case HttpTransfer::Failure::CutOff:
    case HttpTransfer::Failure::TimedOut:
    case HttpTransfer::Failure::TooSlow:
        return true;
    case HttpTransfer::Failure::Network:
        return result.error == platform::ERROR_INTERNET_CONNECTION_RESET
            || result.error == platform::ERROR_INTERNET_CONNECTION_ABORTED
            || result.error == platform::ERROR_INTERNET_TIMEOUT
            || result.error == platform::ERROR_HTTP_INVALID_SERVER_RESPONSE;
    default:
        return false;
    }
}

// Stores the record that lets a later StartRun resume, or discards the partial when it could not
// be resumed.
void EpisodeDownload::KeepPartial(const HttpTransfer::Result& result)
{
    const auto info = platform::FileSystem::Stat(m_partial);
    if (!info || info->size == 0) {
        PartialRecord::Discard(m_partial);
        return;
    }
    // Begins with the record of the bytes already there. If the try failed before a 2xx answer
    // came, those validators still describe the file and stay as they are.
    PartialRecord record = m_record;
    if (result.status >= 200 && result.status <= 299) {
        // A whole answer began anew; a piece's answer names the same file.
        if (!result.resumed)
            record = PartialRecord();
        // A resumed answer may leave the header out, and then the earlier value stays; a whole
        // answer overwrites it even with nothing.
        if (!result.resumed || !result.etag.isEmpty())
            record.etag = result.etag;
        if (!result.resumed || !result.lastModified.isEmpty())
            record.lastModified = result.lastModified;
        record.length = result.contentLength;
    }
    record.channel = m_channel;
    record.title = m_name;
    record.type = m_type;
    record.url = m_url;
    record.bytes = std::int64_t(info->size);
    // StartRun refuses a partial without a validator, so keeping one would only take up space.
    if (record.Validator().isEmpty() || !PartialRecord::Save(m_partial, record)) {
        PartialRecord::Discard(m_partial);
        return;
    }
    // The next try of this object merges its answer into this record.
    m_record = record;
}

bool EpisodeDownload::WaitForTransferEnd(int timeoutMs) const
{
    // Between tries no transfer runs, but the download is not over, so this must not report an
    // end.
    if (m_retryPending)
        return false;
    return !m_transfer.IsRunning() || m_transfer.Wait(std::max(timeoutMs, 0));
}

std::int64_t EpisodeDownload::ReceivedLength() const
{
    // Live numbers while a transfer runs. Between tries and after the end the transfer has been
    // reset, so the copies taken in OnTransferDone are given.
    return m_downloading && !m_retryPending ? m_transfer.GetResult().received : m_received;
}

std::int64_t EpisodeDownload::ContentLength() const
{
    return m_downloading && !m_retryPending ? m_transfer.GetResult().contentLength : m_contentLength;
}

// Takes over the transfer's current numbers; true only when the bar position or the size text
// changed, so that the owner can skip needless redraws.
bool EpisodeDownload::OnProgress()
{
    // Comes before the early returns, so that each report is acknowledged even when nothing is
    // shown.
    m_transfer.AcknowledgeProgress();
    platform::PowerRequirement::ResetIdleTimer();
    if (!m_downloading || m_disconnected || m_cancelled || m_cardRemoved)
        return false;
    const HttpTransfer::Result now = m_transfer.GetResult();
    const std::int64_t received = now.received;
    const std::int64_t length = now.contentLength;
    m_received = received;
    m_contentLength = length;
    if (length <= 0) {
        // Said once per download: the bar cannot move without a length.
        if (!m_toldNoLength)
            Trace::Tob(kStatusWhere, QStringLiteral("Exception : pContext->GetContentLength() == 0"));
        m_toldNoLength = true;
        return false;
    }
    // Multiplied before dividing, in 64 bits, to keep the fraction: 5000000 of 10000000 gives half
    // of kProgressRange. The minimum holds the bar at its end when more arrives than was
    // announced.
    const int position = int(std::min<std::int64_t>(received, length) * kProgressRange / length);
    const QString size = QStringLiteral("%1 / %2").arg(SizeOf(received), SizeOf(length));
    const bool changed = position != m_position || size != m_size;
    m_position = position;
    m_size = size;
    return changed;
}

void EpisodeDownload::OnTransferDone()
{
    // Makes a second call for the same end do nothing.
    if (!m_downloading)
        return;
    Trace::Tob(kDoneWhere, QStringLiteral("Start >>>"));
    // A stop or a lost network while a new try waits ends with the last try's result.
    const bool tried = !m_retryPending;
    // Otherwise a pending try could still start after the download has ended.
    m_retryTimer.stop();
    m_retryPending = false;
    // The transfer must have finished before its result is read and its file renamed or deleted.
    m_transfer.Wait();
    HttpTransfer::Result result = tried ? m_transfer.GetResult() : m_lastResult;
    // Asked for the bytes after a partial that was whole already: the
    // server's complete length says so.
    if (!result.succeeded && result.status == 416 && m_runFrom > 0 && result.completeLength == m_runFrom
        && !m_cancelled && !m_disconnected) {
        // With 10000000 bytes kept, the run asked from byte 10000000; a 416 that names 10000000 as
        // the complete length proves the partial whole, and it goes on to the rename like any
        // success.
        result.succeeded = true;
        result.received = result.contentLength = result.completeLength;
    }
    bool succeeded = result.succeeded;
    const std::uint32_t error = result.error;
    m_received = result.received;
    m_contentLength = result.contentLength;
    // Another try makes sense only when nobody stopped the download and both network and storage
    // are still there.
    if (tried && !succeeded && !m_cancelled && !m_disconnected && !m_storageLost
        && error != platform::ERROR_GEN_FAILURE && error != platform::ERROR_DEVICE_REMOVED) {
        // The kept bytes do not fit what the server has now: once, from zero.
        const bool refused = m_runFrom > 0 && result.failure == HttpTransfer::Failure::HttpStatus
            && (result.status == 416 || result.status == 206);
        // m_startedOver allows this once. A second refusal ends as a failure, as does a new run
        // that cannot start.
        if (refused && !m_startedOver) {
            m_startedOver = true;
            PartialRecord::Discard(m_partial);
            m_transfer.Reset();
            if (StartRun())
                return;
        } else if (IsCutOff(result) && m_retries < int(m_retryDelays.size())) {
            // The partial and its record are written before the wait, so the bytes survive even if
            // the program ends meanwhile.
            KeepPartial(result);
            m_transfer.Reset();
            // A stop during the wait ends with this result, as the transfer has been reset.
            m_lastResult = result;
            m_retryPending = true;
            const int delay = std::max(m_retryDelays[size_t(m_retries)], 0);
            // Rounded up to whole seconds: 2500 ms shows as 3. The other numbers are the coming
            // try and how many are allowed.
            m_status = Strings::Get(platform::StringId::DownloadRetrying)
                           .arg((delay + 999) / 1000)
                           .arg(m_retries + 1)
                           .arg(m_retryDelays.size());
            m_retryTimer.start(delay);
            // m_downloading, the lock and the power requirement all stay in force during the wait.
            return;
        }
    }

    if (error == platform::ERROR_GEN_FAILURE || error == platform::ERROR_DEVICE_REMOVED || m_storageLost) {
        m_cardRemoved = true;
        const std::uint32_t storage = m_settings.GetDefaultStorage();
        // The chosen storage is gone, so later downloads go to My Device.
        if (storage == StorageInternal || storage == StorageCard)
            m_settings.SetDefaultStorage(StorageMyDevice);
        m_settings.UpdateStorageCardPath(false);
        m_settings.UpdateMyStoragePath(false);
    }

    // A stop or a lost network explains itself; anything else says why.
    const QString reason = succeeded || result.aborted ? QString() : TransferFailureText::Of(result);
    // A whole file fills the bar even when the server gave no length.
    if (succeeded)
        m_position = kProgressRange;
    else if (m_contentLength > 0)
        m_position = int(std::min(m_received, m_contentLength) * kProgressRange / m_contentLength);
    if (succeeded) {
        m_size = QStringLiteral("%1 / %2").arg(SizeOf(m_received), SizeOf(m_contentLength));
        m_status = Strings::Get(platform::StringId::DownloadSuccessful);
        m_outcome = Outcome::Succeeded;
        // Never over an existing file: the whole download then stays as the
        // partial file, which the next start cleans up.
        if (!platform::FileSystem::Rename(m_partial, m_target)) {
            m_status = FormatText(Strings::Get(platform::StringId::FileCreateFailed), {m_target});
            m_outcome = Outcome::RenameFailed;
        }
        // The record goes even when the rename failed: a partial without a record is not resumed,
        // and the next StartRun discards it.
        platform::FileSystem::DeleteFile(PartialRecord::PathOf(m_partial));
    } else {
        if (m_cardRemoved)
            AddNotice(platform::StringId::CardRemovedDuringDownload);
        // Bytes on a storage that went away are not kept for resuming.
        if (m_cardRemoved)
            PartialRecord::Discard(m_partial);
        else
            KeepPartial(result);
        m_status = Strings::Get(
            m_cancelled ? platform::StringId::DownloadStopped : platform::StringId::DownloadFailed);
        if (!m_cancelled && !reason.isEmpty())
            m_status += QStringLiteral("\r\n") + reason;
        // Looks at the file again, because KeepPartial may have discarded it; resuming is
        // announced only when bytes are left.
        if (const auto kept = platform::FileSystem::Stat(m_partial); kept && kept->size > 0)
            m_status += QStringLiteral("\r\n")
                + Strings::Get(platform::StringId::DownloadResumesNextTime)
                      .arg(SizeOf(std::int64_t(kept->size)), SizeOf(m_contentLength));
        m_outcome = m_cancelled ? Outcome::Cancelled : Outcome::Failed;
    }

    m_transfer.Reset();
    // Released only after the partial has been renamed, recorded or discarded, so that no other
    // download takes it half done.
    m_lock.Release();
    ReleaseWaitCursor();
    if (m_disconnected)
        AddNotice(platform::StringId::NetworkDisconnected);
    // Finish reads this to tell a real end from a wait for the next try.
    m_downloading = false;
    m_power.Release();
}

void EpisodeDownload::OnJobProgress(HttpTransfer&, const JobProgress&)
{
    OnProgress();
    // Passed on even when OnProgress saw no change; the queue updates its entry's numbers from it.
    if (m_listener)
        m_listener->OnJobProgress(*this, JobProgress {ReceivedLength(), ContentLength()});
}

void EpisodeDownload::Finish()
{
    OnTransferDone();
    if (m_downloading) {
        // Another try is on its way: the owner only redraws.
        if (m_listener)
            m_listener->OnJobProgress(*this, JobProgress {m_received, m_contentLength});
        return;
    }
    // The last step, as the owner may give up the download in response.
    if (m_listener)
        m_listener->OnJobFinished(*this);
}

void EpisodeDownload::Stop()
{
    if (!CanStop())
        return;
    {
        QMutexLocker lock(&m_abortMutex);
        m_cancelled = true;
    }
    WaitCursor::Raise();
    // Read before the abort, which may end the transfer. A running transfer ends through its own
    // report; otherwise no report is to come, for instance between tries, and Finish is called
    // here.
    const bool running = m_transfer.IsRunning() && !m_retryPending;
    m_transfer.Abort();
    if (!running)
        Finish();
    WaitCursor::Lower();
}

void EpisodeDownload::OnNetworkLost(bool cardRemoved)
{
    if (m_disconnected || !m_downloading)
        return;
    {
        QMutexLocker lock(&m_abortMutex);
        // The loss takes the place of a stop asked for just before, so the download ends as failed
        // and not as cancelled.
        m_cancelled = false;
        m_disconnected = true;
        m_cardRemoved = cardRemoved;
    }
    WaitCursor::Raise();
    m_transfer.Abort();
    WaitCursor::Lower();
    // Between tries there is no transfer whose end would lead to Finish.
    if (m_retryPending)
        Finish();
}

void EpisodeDownload::OnDeviceChanged(std::uintptr_t event)
{
    if (!m_downloading)
        return;
    QMutexLocker lock(&m_abortMutex);
    if (event == platform::DBT_DEVICEARRIVAL) {
        Trace::Tob(kDeviceWhere, QStringLiteral("Storage Card Inserted (DBT_DEVICEARRIVAL)"));
        return;
    }
    if (event != platform::DBT_DEVICEREMOVECOMPLETE)
        return;
    Trace::Tob(kDeviceWhere, QStringLiteral("Storage Card Remove (DBT_DEVICEREMOVECOMPLETE)"));
    // Only the storage the file goes to matters, and only when it is gone:
    // writes into a removed folder would go on into a file nobody can reach.
    if (m_storageLost || m_storageRoot.isEmpty() || platform::Device::IsStoragePresent(m_storageRoot))
        return;
    // Keeps OnTransferDone from trying again and makes it move the default storage.
    m_storageLost = true;
    m_cardRemoved = true;
    // Raised once and remembered, so that ReleaseWaitCursor lowers it exactly once, at the end or
    // in the destructor.
    if (!m_waitRaised) {
        WaitCursor::Raise();
        m_waitRaised = true;
    }
    m_transfer.Abort();
    if (m_retryPending) {
        // Finish calls the owner, whose code must not run while the mutex is held.
        lock.unlock();
        Finish();
    }
}

void EpisodeDownload::ReleaseWaitCursor()
{
    if (!m_waitRaised)
        return;
    m_waitRaised = false;
    WaitCursor::Lower();
}
