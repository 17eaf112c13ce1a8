// SPDX-License-Identifier: MIT
// One episode download: the enclosure into a partial file below the chosen
// storage, renamed to the media file name once it is whole. The download
// screen and `podcasts-cli download` both drive it: they hear its progress and
// end on their own thread and show its texts, bar and notices.
#pragma once

#include "episodes/PartialRecord.h"
#include "net/HttpTransfer.h"
#include "platform/PowerRequirement.h"
#include "util/JobListener.h"
#include "util/PartialFileLock.h"

#include <QMutex>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <vector>

namespace platform {
class Registry;
}
class CConnectionManager;
class CSettings;
struct FeedItem;

class EpisodeDownload final : private JobListener<HttpTransfer> {
public:
    static constexpr int kProgressRange = 100;
    static constexpr int kTimeoutMs = 60000;

    /// How Start ended. Anything but Started leaves nothing running; the
    /// screen then closes (IDCANCEL for CardAbsent, else 32797) after
    /// showing the notices.
    enum class Begin {
        Started,
        InvalidItem, ///< the item has no media file: 21044
        CardAbsent, ///< the card is the chosen storage and is not there: 21150
        NoConnection, ///< no network for the address: 21141
        StorageAbsent, ///< the chosen storage is not there: no message
        StartFailed, ///< the address cannot be fetched: 21142 with the address
        AlreadyDownloading, ///< another download writes the same partial file: 31100
    };

    /// The end of a download that started.
    enum class Outcome {
        None, ///< not started, or still running
        Succeeded, ///< 132: the file has its final name
        RenameFailed, ///< 21138: the whole file stays as the partial file
        Cancelled, ///< 130
        Failed, ///< 131 (server error, cut-off body, network lost, storage removed);
                ///< the status names the cause on a line of its own
    };

    /// A message box to show: the numbered string and its finished text.
    struct Notice {
        int stringId;
        QString text;
    };

    /// Reads the user agent and the players from the registry store and
    /// connects through the given manager.
    EpisodeDownload(CSettings& settings, CConnectionManager& connections);
    /// Aborts a running transfer, waits for it and lets go of the power hold.
    ~EpisodeDownload() override;
    EpisodeDownload(const EpisodeDownload&) = delete;
    EpisodeDownload& operator=(const EpisodeDownload&) = delete;

    /// Hears the download's progress (done: bytes received, total: the
    /// announced length) and its end; set before Start. Without one, the
    /// caller polls: OnProgress now and then, and OnTransferDone once
    /// WaitForTransferEnd says so.
    void SetListener(JobListener<EpisodeDownload>* listener) { m_listener = listener; }
    /// The least time between two progress reports (0: one per block the
    /// listener has taken); set before Start.
    void SetProgressInterval(int ms) { m_progressIntervalMs = ms; }

    /// Start over: a kept partial of the episode is thrown away first
    /// instead of resumed; set before Start.
    void SetRestart(bool restart) { m_restart = restart; }
    /// The waits before each new try of a download the network cut off
    /// (its length is the number of tries); set before Start.
    void SetRetryDelays(std::vector<int> delaysMs) { m_retryDelays = std::move(delaysMs); }
    static std::vector<int> DefaultRetryDelays() { return {2000, 8000, 30000}; }

    /// The partial file (a device path) a download of the item into the
    /// chosen storage writes; empty when the storage is not there.
    static QString PartialPathFor(CSettings& settings, const QString& channelFileName, const FeedItem& item);
    /// Bytes of the item a next download resumes from (a kept partial with
    /// its record), 0 when it would start from the beginning.
    static std::int64_t ResumableBytes(
        CSettings& settings, const QString& channelFileName, const FeedItem& item);

    /// Opens the download of the item's media file (its localFileName) into
    /// the channel's folder below the chosen storage. Once only per object.
    Begin Start(const QString& channelFileName, const FeedItem& item);

    /// A progress report, or a poll: reads the transfer's counters (never
    /// counts messages). True when the bar or the size text changed.
    bool OnProgress();
    /// The transfer's end (its report, or a poll that saw it): renames
    /// the whole file, sets the outcome, texts and notices. Only the first
    /// call after Start does anything.
    void OnTransferDone();
    /// For pollers: waits up to the time (0: only looks) for the transfer's
    /// thread to end; true once it has, or when none runs.
    bool WaitForTransferEnd(int timeoutMs) const;

    /// Cancel: the transfer is aborted, and its end reports "Download cancelled.";
    /// with no transfer thread left the end is told at once.
    void Stop();
    /// The network went away (the card-removed flag comes with the screen's
    /// network-lost message).
    void OnNetworkLost(bool cardRemoved = false);
    /// A storage arrived or went (the device-change event's code): when the
    /// storage the file goes to is gone, the transfer is aborted and the end
    /// reports the removed card.
    void OnDeviceChanged(std::uintptr_t event);

    QString StatusText() const { return m_status; }
    QString SizeText() const { return m_size; }
    QString NameText() const { return m_name; }
    /// The bar's position, 0 to kProgressRange: full once the file is
    /// whole, else as far as the body got.
    int Position() const { return m_position; }

    /// Started and not yet ended: the screen cannot close.
    bool IsDownloading() const { return m_downloading; }
    /// Whether Cancel does anything now (not while a stop is under way).
    bool CanStop() const { return m_downloading && !m_cancelled && !m_disconnected; }
    Outcome GetOutcome() const { return m_outcome; }
    bool IsCancelled() const { return m_cancelled; }
    bool IsDisconnected() const { return m_disconnected; }
    bool IsCardRemoved() const { return m_cardRemoved; }
    /// The notices gathered since the last call, in order.
    std::vector<Notice> TakeNotices();

    std::int64_t ReceivedLength() const;
    /// The length the server announced; 0 when it sent none.
    std::int64_t ContentLength() const;
    /// Device paths of the media file and of the partial file (".qdl").
    QString TargetPath() const { return m_target; }
    QString PartialPath() const { return m_partial; }
    /// The storage the file goes to (DefaultStorage at Start).
    std::uint32_t Location() const { return m_location; }
    bool HoldsPowerRequest() const { return m_power.IsHeld(); }
    /// New tries after a cut-off so far.
    int Retries() const { return m_retries; }
    /// Waiting to try again after a cut-off.
    bool IsWaitingToRetry() const { return m_retryPending; }
    /// The byte the first try began at: what a kept partial held, else 0.
    std::int64_t ResumedFrom() const { return m_resumedFrom; }

private:
    CSettings& m_settings;
    const platform::Registry& m_registry;
    CConnectionManager& m_connections;
    void OnJobProgress(HttpTransfer& transfer, const JobProgress& progress) override;
    /// A stop with no thread left has told the end already.
    void OnJobFinished(HttpTransfer&) override
    {
        if (m_downloading)
            Finish();
    }
    /// OnTransferDone, then the listener hears the end.
    void Finish();
    Begin Refuse(Begin why, int statusId, int noticeId, const QString& noticeText = QString());
    void AddNotice(int stringId, const QString& text = QString());
    void ReleaseWaitCursor();
    /// One try: resumes from a kept partial with a usable record, else
    /// starts from zero.
    bool StartRun();
    void RetryNow();
    /// Keeps the partial for a later resume, with its record; a partial
    /// that cannot be resumed safely goes.
    void KeepPartial(const HttpTransfer::Result& result);
    static bool IsCutOff(const HttpTransfer::Result& result);

    JobListener<EpisodeDownload>* m_listener = nullptr;
    int m_progressIntervalMs = 0;
    HttpTransfer m_transfer;
    platform::PowerRequirement m_power;
    // Held from before the transfer opens the partial file until it has its
    // final name or is gone.
    PartialFileLock m_lock;

    QString m_url;
    QString m_type;
    QString m_channel;
    QString m_target;
    QString m_partial;
    QString m_storageRoot; // whose disappearance ends the download
    std::uint32_t m_location = 0;
    std::int64_t m_announced = 0;

    QString m_status;
    QString m_size;
    QString m_name;
    int m_position = 0;
    std::int64_t m_received = 0;
    std::int64_t m_contentLength = 0;

    HttpTransfer::Request m_request;
    PartialRecord m_record; // what the kept bytes are, for this try
    std::int64_t m_runFrom = 0;
    std::int64_t m_resumedFrom = 0;
    HttpTransfer::Result m_lastResult; // of the try that ended, while a retry waits
    std::vector<int> m_retryDelays = DefaultRetryDelays();
    QTimer m_retryTimer;
    int m_retries = 0;
    bool m_retryPending = false;
    bool m_restart = false;
    bool m_startedOver = false;

    bool m_startCalled = false;
    bool m_downloading = false;
    bool m_cancelled = false;
    bool m_disconnected = false;
    bool m_cardRemoved = false;
    bool m_storageLost = false;
    bool m_waitRaised = false;
    bool m_toldNoLength = false;
    Outcome m_outcome = Outcome::None;
    std::vector<Notice> m_notices;

    // Orders a stop, a network loss and a device change with each other.
    QMutex m_abortMutex;
};
