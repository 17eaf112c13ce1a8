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
    return QString::asprintf("%.2f GB", double(float(bytes) * 0.000000001f));
}

QString ReplaceExtension(const QString& path, const QString& extension)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('\\'));
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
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
}

EpisodeDownload::~EpisodeDownload()
{
    if (m_downloading) {
        m_transfer.Abort();
        m_transfer.Wait();
    }
    ReleaseWaitCursor();
}

void EpisodeDownload::AddNotice(int stringId, const QString& text)
{
    m_notices.push_back(Notice {stringId, text.isEmpty() ? Strings::Get(stringId) : text});
}

std::vector<EpisodeDownload::Notice> EpisodeDownload::TakeNotices()
{
    std::vector<Notice> notices;
    notices.swap(m_notices);
    return notices;
}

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
    if (m_startCalled)
        return Begin::StartFailed;
    m_startCalled = true;

    FeedItem episode = item;
    if (episode.mediaKind == 0 || episode.localFileName.isEmpty())
        ClassifyEpisode(episode);
    m_url = episode.enclosure.url;
    m_announced = std::max<std::int64_t>(episode.enclosure.length, 0);
    m_name = episode.title;
    m_status = Strings::Get(platform::StringId::Connecting);
    m_size = QStringLiteral("0 KB / %1").arg(SizeOf(m_announced));
    m_location = m_settings.GetDefaultStorage();

    if (episode.mediaKind == 0 || channelFileName.isEmpty())
        return Refuse(Begin::InvalidItem, 0, platform::StringId::InvalidItem);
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
    request.listener = m_listener ? this : nullptr;
    request.pacedProgress = true;
    request.userAgent = HttpTransfer::ConfiguredUserAgent(m_registry);
    // Media may come slowly for a while; a transfer that trickles for two
    // minutes is given up.
    request.minRate = 1024;
    request.minRateWindowMs = 120000;
    if (!m_transfer.Start(request)) {
        m_lock.Release();
        return Refuse(Begin::StartFailed, 0, platform::StringId::UnsupportedUrl, unsupported);
    }

    m_downloading = true;
    m_status = Strings::Get(platform::StringId::DownloadEllipsis);
    // The display and the machine stay awake until the download ends.
    m_power.Set(QStringLiteral("Downloading an episode"));
    return Begin::Started;
}

bool EpisodeDownload::WaitForTransferEnd(int timeoutMs) const
{
    return !m_transfer.IsRunning() || m_transfer.Wait(std::max(timeoutMs, 0));
}

std::int64_t EpisodeDownload::ReceivedLength() const
{
    return m_downloading ? m_transfer.GetResult().received : m_received;
}

std::int64_t EpisodeDownload::ContentLength() const
{
    return m_downloading ? m_transfer.GetResult().contentLength : m_contentLength;
}

bool EpisodeDownload::OnProgress()
{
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
    const int position = int(std::min<std::int64_t>(received, length) * kProgressRange / length);
    const QString size = QStringLiteral("%1 / %2").arg(SizeOf(received), SizeOf(length));
    const bool changed = position != m_position || size != m_size;
    m_position = position;
    m_size = size;
    return changed;
}

void EpisodeDownload::OnTransferDone()
{
    if (!m_downloading)
        return;
    Trace::Tob(kDoneWhere, QStringLiteral("Start >>>"));
    m_transfer.Wait();
    const HttpTransfer::Result result = m_transfer.GetResult();
    const bool succeeded = result.succeeded;
    const std::uint32_t error = result.error;
    m_received = result.received;
    m_contentLength = result.contentLength;

    if (error == platform::ERROR_GEN_FAILURE || error == platform::ERROR_DEVICE_REMOVED || m_storageLost) {
        m_cardRemoved = true;
        const std::uint32_t storage = m_settings.GetDefaultStorage();
        if (storage == StorageInternal || storage == StorageCard)
            m_settings.SetDefaultStorage(StorageMyDevice);
        m_settings.UpdateStorageCardPath(false);
        m_settings.UpdateMyStoragePath(false);
    }

    // A stop or a lost network explains itself; anything else says why.
    const QString reason = succeeded || result.aborted ? QString() : TransferFailureText::Of(result);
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
    } else {
        if (m_cardRemoved)
            AddNotice(platform::StringId::CardRemovedDuringDownload);
        m_status = Strings::Get(
            m_cancelled ? platform::StringId::DownloadCancelled : platform::StringId::DownloadFailed);
        if (!m_cancelled && !reason.isEmpty())
            m_status += QStringLiteral("\r\n") + reason;
        m_outcome = m_cancelled ? Outcome::Cancelled : Outcome::Failed;
    }

    m_transfer.Reset();
    m_lock.Release();
    ReleaseWaitCursor();
    if (m_disconnected)
        AddNotice(platform::StringId::NetworkDisconnected);
    m_downloading = false;
    m_power.Release();
}

void EpisodeDownload::OnJobProgress(HttpTransfer&, const JobProgress&)
{
    OnProgress();
    if (m_listener)
        m_listener->OnJobProgress(*this, JobProgress {ReceivedLength(), ContentLength()});
}

void EpisodeDownload::Finish()
{
    OnTransferDone();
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
    const bool running = m_transfer.IsRunning();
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
        m_cancelled = false;
        m_disconnected = true;
        m_cardRemoved = cardRemoved;
    }
    WaitCursor::Raise();
    m_transfer.Abort();
    WaitCursor::Lower();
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
    m_storageLost = true;
    m_cardRemoved = true;
    if (!m_waitRaised) {
        WaitCursor::Raise();
        m_waitRaised = true;
    }
    m_transfer.Abort();
}

void EpisodeDownload::ReleaseWaitCursor()
{
    if (!m_waitRaised)
        return;
    m_waitRaised = false;
    WaitCursor::Lower();
}
