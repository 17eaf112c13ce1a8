// SPDX-License-Identifier: MIT
// One update run: brings a list of channels up to date on a worker thread,
// with a few transfers at once. The update screen and `podcasts-cli update` present it;
// both hear its progress and end on their own thread.
#pragma once

#include "net/ConnectionPool.h"
#include "net/HttpTransfer.h"
#include "update/FeedValidators.h"
#include "util/JobListener.h"

#include <QMutex>
#include <QSemaphore>
#include <QSet>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>
#include <vector>

namespace platform {
class Registry;
}
class CConnectionManager;
class CSettings;
class QThread;
struct Channel;

class UpdateRun final : private JobListener<HttpTransfer> {
public:
    static constexpr int kProgressRange = 100;
    static constexpr int kFeedTimeoutMs = 60000;
    /// The pause before the first channel, for the screen to paint.
    static constexpr int kScreenStartDelayMs = 500;
    static constexpr int kDefaultParallelFetches = 4;
    static constexpr int kMaxParallelFetches = 8;

    /// What one run is asked to do.
    struct Request {
        /// The caller's channels, borrowed until the run has ended.
        const std::vector<Channel*>* channels = nullptr;
        /// Set when every channel is updated; it only changes the closing text.
        bool allChannels = false;
        /// The pause before the first channel, for a screen to paint.
        int startDelayMs = kScreenStartDelayMs;
        /// On: a channel whose feed a screen holds gets the new one (after a
        /// 304 it keeps its own); any other channel is given none, its cache
        /// being read when a screen shows it. Off: each channel's feed is
        /// freed once the channel is cached and counted, for callers that
        /// show only the counts.
        bool keepFeeds = true;
    };

    /// Reads its settings from the registry store and connects through the
    /// given manager.
    UpdateRun(CSettings& settings, CConnectionManager& connections);
    /// Stops a running worker and waits for it.
    ~UpdateRun() override;
    UpdateRun(const UpdateRun&) = delete;
    UpdateRun& operator=(const UpdateRun&) = delete;

    /// Hears the run on the thread that made it: progress (done: the bar's
    /// position, total: kProgressRange) whenever the status text or the bar
    /// moved, and the end once, as the last report. Set before StartWorker.
    void SetListener(JobListener<UpdateRun>* listener) { m_listener = listener; }

    /// How many transfers run at once: the "ParallelFetches" value of the
    /// program's network key, 1 to kMaxParallelFetches, else the default.
    int ParallelFetches() const;
    /// How many transfers one HTTP/2 connection carries at once: the
    /// "StreamsPerHost" value of the network key, 1 to
    /// ConnectionPool::kMaxStreamsPerHost, else the default. A host that
    /// answered over HTTP/1, and a plain HTTP one, gets one transfer at a time.
    int StreamsPerHost() const;
    /// A PEM file of certificate authorities trusted besides the system's:
    /// the "CaFile" value of the network key, for tests of a loopback server
    /// with a certificate of their own; empty when unset.
    QString CaFile() const;

    /// The address whose reachability shows that the network works (a
    /// setting; it is only asked for, never fetched).
    QString ProbeUrl() const;
    /// Asks the connection manager for the probe address; sets the status
    /// text and the disconnected flag. The screen closes when this fails.
    bool ProbeNetwork();
    /// Starts the worker on the request unless one exists and runs; false
    /// when it cannot.
    bool StartWorker(const Request& request);
    /// Cancel: every channel being fetched fails, and no other starts.
    void Stop();

    /// The network went away: like Stop while a transfer runs (the channel
    /// being fetched fails), else nothing. True when the run was stopped.
    bool NetworkLost();
    /// Waits for the worker's end; true when it has ended or never started.
    bool Wait(int timeoutMs = -1);

    QString StatusText() const;
    int Position() const;
    QString ClosingText() const;
    /// Why channels failed, in one line ("Title: reason; ..."), empty when
    /// none did or only the stop or loss of the network ended them. Once the
    /// run has finished the status text is the closing text and this line.
    QString FailureLine() const;
    /// Every failed channel with its cause ("Title: reason"), in the order
    /// they failed; the failure line names the first few only.
    QStringList FailureCauses() const;
    int Total() const { return m_total; }
    int Updated() const { return m_updated; }
    int Failed() const { return m_failed; }
    /// Of the updated channels: those fetched whole, and those the server
    /// answered "not modified".
    int Changed() const { return m_changed; }
    int Unchanged() const { return m_unchanged; }
    /// Body bytes received over the run, as written (after decoding).
    std::int64_t BytesReceived() const { return m_bytes; }
    bool IsDisconnected() const { return m_disconnected; }
    bool IsStopRequested() const { return m_stopRequested; }
    bool IsFinished() const { return m_finished; }

private:
    CSettings& m_settings;
    const platform::Registry& m_registry;
    CConnectionManager& m_connections;
    /// One block of a feed arrived: the transfer's report is taken and the
    /// bar moves through the channel's slice.
    void OnJobProgress(HttpTransfer& transfer, const JobProgress& progress) override;
    /// A transfer's end is not the run's: the worker checks each thread itself.
    void OnJobFinished(HttpTransfer&) override { }
    /// The bar goes to its end and the closing text is chosen.
    void OnFinished();
    /// One transfer and its temporary file; a channel holds it from its
    /// start until it is settled in list order.
    struct Slot {
        std::unique_ptr<HttpTransfer> transfer;
        QString temp;
        int channel = -1;
        QString host;
    };

    void RunWorker();
    void FetchAll();
    /// Starts the channels of the window [head, head + slots) that may start
    /// now: a free slot, and no transfer running to the same host.
    void Launch(int head, std::vector<int>& slotOf, std::vector<char>& tried);
    /// Transfers running to the host, and hosts with a transfer running.
    int HostTransfers(const QString& host) const;
    int BusyHosts() const;
    /// Counts one channel whose fetch has ended (slot -1: none was started).
    /// False when the channel is to be fetched again instead: a conditional
    /// request the server refused with a 4xx, whose validators are dropped
    /// so that the next try asks plainly.
    bool Settle(int index, int slot);
    void AddCause(const Channel* channel, const QString& reason);
    void ShowChannel(int index);
    void SetStatus(const QString& text);
    void SetPosition(int position);
    void AdvancePosition(int position);
    void Notify();

    Request m_request;
    JobListener<UpdateRun>* m_listener = nullptr;

    std::atomic<int> m_total {0};
    std::atomic<int> m_updated {0};
    std::atomic<int> m_failed {0};
    std::atomic<bool> m_running {true};
    std::atomic<bool> m_stopRequested {false};
    std::atomic<bool> m_disconnected {false};
    std::atomic<bool> m_finished {false};
    std::atomic<float> m_progressStep {0.0f};
    std::atomic<int> m_changed {0};
    std::atomic<int> m_unchanged {0};
    std::atomic<std::int64_t> m_bytes {0};

    // The connections of the run's transfers; it outlives them, so it comes first.
    std::unique_ptr<ConnectionPool> m_pool;
    // Made on the presenter's thread before the worker starts and kept until
    // the run is destroyed, so that their progress reports find them.
    std::vector<Slot> m_slots;
    // Taken with the slots: how many hosts at once, how many transfers to a
    // host that speaks HTTP/2.
    int m_parallelHosts = kDefaultParallelFetches;
    int m_streamsPerHost = ConnectionPool::kDefaultStreamsPerHost;
    QString m_caFile;
    // Hosts (with their port) that answered over HTTP/2, and those that
    // answered over HTTP/1; the worker's.
    QSet<QString> m_multiplexedHosts;
    QSet<QString> m_singleHosts;
    // Taken when the slots are made: a run keeps the settings it started
    // with, whatever another program changes in the store meanwhile.
    std::int64_t m_feedSizeCap = HttpTransfer::kDefaultFeedSizeCap;
    int m_feedDeadlineMs = 0;
    QString m_userAgent;
    // Released by each transfer thread as it ends; the worker waits on it.
    QSemaphore m_wake;
    FeedValidators m_validators;
    QThread* m_worker = nullptr;
    // Serialises a stop or a network loss with the abort of the transfers,
    // and the worker's starts and resets of them.
    QMutex m_abortMutex;

    mutable QMutex m_textMutex;
    QString m_status;
    int m_position = 0;
    QString m_closing;
    QString m_failureLine;
    QStringList m_causes; // the worker's until it has ended
    int m_moreCauses = 0;
    QStringList m_allCauses; // the worker's until it has ended

    // The worker's reports to the listener; dropped with the run.
    JobReports m_reports;
};
