// SPDX-License-Identifier: MIT
// One HTTP GET of one URL into one file, on a worker thread of its own.
#pragma once

#include "net/CConnectionManager.h"
#include "util/JobListener.h"

#include <QByteArray>
#include <QMutex>
#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>

namespace platform {
class Registry;
}
class ConnectionPool;
class QThread;
class QUrl;

/// A reusable transfer: Start a Request, hear its end (or wait for the
/// thread's), read the Result, Reset, start again. The destination file
/// exists after the run only when the run succeeded; a conditional run
/// answered "not modified" leaves it as it was.
class HttpTransfer {
public:
    /// Bytes of one progress block: one progress report per block.
    static constexpr std::int64_t kBlockSize = 1024;
    /// The minimum-rate rule every run starts with: a run that receives
    /// less than this for a whole window fails as timed out.
    static constexpr std::int64_t kMinRateBytesPerSecond = 1024;
    static constexpr int kMinRateWindowMs = 30000;
    /// The feed size cap when the settings name none, and the largest they
    /// may name: the largest document the feed and OPML readers read, so
    /// that whatever parses from a file can also be updated.
    static constexpr std::int64_t kDefaultFeedSizeCap = 64 * 1024 * 1024;

    /// The counters as the owner reads them for a progress report.
    struct Progress {
        std::int64_t received = 0;
        std::int64_t contentLength = 0;
    };

    /// What one run is asked for; Start takes a copy.
    struct Request {
        QString url;
        /// A device path, or a host path for tools that write outside the
        /// device (toHostPath).
        QString destination;
        bool toHostPath = false;
        /// Bounds each wait (connecting, the response, each block); negative
        /// is no limit.
        int timeoutMs = -1;
        /// 0 is none; otherwise the run ends successfully once more than
        /// this many bytes have arrived.
        std::uint32_t sizeLimit = 0;
        /// 0 is none; otherwise a body of more than this many bytes fails the
        /// run (ERROR_FILE_TOO_LARGE) and its file is removed. Like the size
        /// limit it counts the bytes as written, after any decoding.
        std::int64_t sizeCap = 0;
        /// Asks for gzip and deflate answers and decodes them. For documents
        /// only: an episode's bytes must stay exactly as the server keeps them.
        bool acceptEncoding = false;
        /// Less than minRate bytes per second in any window of this length,
        /// once the answer has begun, fails the run as timed out; a window of
        /// 0 turns the rule off.
        std::int64_t minRate = kMinRateBytesPerSecond;
        int minRateWindowMs = kMinRateWindowMs;
        /// Bounds the whole run, from Start; 0 or less is none.
        int deadlineMs = 0;
        /// Make the run conditional: the validators of the last whole copy,
        /// sent exactly as given (If-None-Match, If-Modified-Since); an empty
        /// one, or one holding a control character, is not sent.
        QString etag;
        QString lastModified;
        /// A PEM file of certificate authorities trusted besides the
        /// system's (host path); empty for the system's alone.
        QString caFile;
        /// The one the settings hold (ConfiguredUserAgent), which the job
        /// reads when it starts; empty is the program's own name.
        QString userAgent;
        /// The connection manager's connection the run goes over. Its proxy
        /// is the environment's on this system, which libcurl applies by itself.
        ConnectionHandle connection = 0;
        /// Runs the transfer over the connections of this pool, which
        /// outlives the run; none for a connection of the run's own.
        ConnectionPool* pool = nullptr;
        /// Hears the run's progress (done: bytes received, total: the
        /// announced length) and end, on the thread that made the transfer;
        /// none for callers that wait on the thread.
        JobListener<HttpTransfer>* listener = nullptr;
        /// At most one progress report waits for the listener: the next is
        /// queued only after the owner took the last one by calling
        /// AcknowledgeProgress or TakeProgress, before it reads the counters.
        /// The end of the body is always told, before the end of the run, so
        /// the owner sees the final counters. Off: one report per block.
        bool pacedProgress = false;
        /// With paced progress: a block's report also waits until this long
        /// after the last one, so a fast transfer does not wake its owner for
        /// every block it writes (the end of the body is told all the same).
        int progressIntervalMs = 0;
        /// Resume: ask for the body from this byte on (Range). A 206 from
        /// exactly there appends to the destination, which must hold at
        /// least that many bytes; a 200 writes it anew. 0 asks for it whole.
        std::int64_t rangeStart = 0;
        /// Sent as If-Range with a range: the validator of the bytes kept, so
        /// that a changed file comes whole (200) instead of as a piece.
        QString ifRange;
        /// A failed run leaves what it wrote in the destination.
        bool keepOnFailure = false;
    };

    /// What a failure comes down to; TransferFailureText words it.
    enum class Failure {
        None,
        Aborted,
        InvalidUrl,
        RedirectRefused, ///< host: where the redirect led
        TimedOut, ///< ms: the wait that ran out
        TooSlow, ///< ms: the window, rate: its bytes per second
        Deadline, ///< ms: the deadline
        OverSizeCap, ///< bytes: the cap
        Storage, ///< error: the platform's code
        HttpStatus, ///< status and phrase
        EmptyBody,
        CutOff, ///< bytes: what arrived
        Network, ///< error: the platform's code, host: the server
    };

    /// What one run came to. Until it has ended: the cleared values, except
    /// the two counters, which follow the body as it arrives, and aborted,
    /// which tells that an abort was asked for.
    struct Result {
        bool succeeded = false;
        bool aborted = false;
        bool timedOut = false;
        /// A conditional run that the server answered 304: it succeeded, and
        /// the destination was left as it was.
        bool notModified = false;
        /// The run sent a validator.
        bool conditional = false;
        /// The final HTTP status, 0 when no response arrived.
        long status = 0;
        /// The answer came over HTTP/2 or later: its connection can carry
        /// several transfers at once.
        bool multiplexed = false;
        std::int64_t received = 0;
        /// The announced length of the body, 0 when the server sent none.
        std::int64_t contentLength = 0;
        /// The platform error code of the run's end: the write error of a
        /// full (112) or vanished (1617) storage, or the network's (120xx); 0
        /// when the server answered without a body to keep (see status).
        std::uint32_t error = 0;
        /// Why the run failed, for tools that show it; never holds a password.
        QString errorText;
        /// The final answer's validators, exactly as the server sent them;
        /// empty when it sent none.
        QString etag;
        QString lastModified;
        Failure failure = Failure::None;
        QString phrase;
        QString host;
        std::int64_t bytes = 0;
        std::int64_t rate = 0;
        int ms = 0;
        /// The run appended to the bytes kept (206 from rangeStart); the
        /// counters then include those bytes.
        bool resumed = false;
        /// The whole file's length as Content-Range gave it (206 or 416);
        /// 0 when the answer named none.
        std::int64_t completeLength = 0;
    };

    HttpTransfer();
    /// Aborts a running transfer and waits for its thread.
    ~HttpTransfer();
    HttpTransfer(const HttpTransfer&) = delete;
    HttpTransfer& operator=(const HttpTransfer&) = delete;

    static QString ConfiguredUserAgent(const platform::Registry& registry);
    /// What a feed or OPML fetch asks for: the feed size cap of the
    /// settings, compressed answers, the deadline of the settings
    /// (CSettings::GetFeedDeadlineSeconds) and their user agent.
    static void SetFeedRules(Request& request, const platform::Registry& registry);
    /// A request for a feed or OPML document under the feed rules.
    static Request FeedRequest(
        const platform::Registry& registry, const QString& url, const QString& destination, int timeoutMs);
    /// The feed size cap of the settings (the "MaxFeedBytes" value of the
    /// program's network key); kDefaultFeedSizeCap without one, for 0 and
    /// for anything larger.
    static std::int64_t FeedSizeCap(const platform::Registry& registry);

    /// The owner took a progress report; it reads the counters after this.
    void AcknowledgeProgress();
    /// AcknowledgeProgress, then the two counters.
    Progress TakeProgress();

    /// Starts a run. False while a thread exists (until Reset) or when the
    /// thread cannot be created.
    bool Start(const Request& request);

    /// Ends the run as failed and wakes any wait at once; callable from any
    /// thread. No effect once the run has ended.
    void Abort();
    /// Clears the result for the next Start. Waits for a thread still running.
    void Reset();

    /// A thread exists: from Start until Reset, also after it has ended.
    bool IsRunning() const { return m_thread != nullptr; }
    /// The worker thread, for callers that wait for its end; null when idle.
    /// The transfer keeps owning it.
    QThread* GetThreadHandle() const { return m_thread.get(); }
    /// Waits for the worker's end; true when it has ended (or none exists).
    bool Wait(int timeoutMs = -1) const;

    /// The run's result as one snapshot.
    Result GetResult() const;
    /// Why the run failed, in one line for the user ("The server answered
    /// 404 Not Found", "No space left on the device"); empty unless it failed.
    QString FailureReason() const;

private:
    /// Waits for the thread's end before freeing it.
    struct ThreadJoiner {
        void operator()(QThread* thread) const;
    };

    struct Run;

    void RunThread(const Request& request);
    void Finish(Run& run, int curlResult);
    /// One progress report, unless a paced run has one waiting already.
    void PostProgress(const Request& request);
    /// The end of the body: told even when one is waiting.
    void PostEndOfBody(const Request& request);
    void ReportProgress(const Request& request);

    // The run's progress: the worker writes, any thread reads.
    std::atomic<std::int64_t> m_received {0};
    std::atomic<std::int64_t> m_contentLength {0};
    std::atomic<bool> m_abortRequested {false};
    // A paced run's progress report waits in the owner's queue.
    std::atomic<bool> m_progressPending {false};
    // When the last paced report was queued, on a monotonic clock.
    std::atomic<std::int64_t> m_lastProgressMs {0};

    // Guards the end of a run against Abort, the result and the multi
    // handle that Abort wakes.
    mutable QMutex m_endMutex;
    bool m_ended = true;
    Result m_result;
    void* m_multi = nullptr;

    // Dropped with the transfer: nothing is told about a transfer that is gone.
    JobReports m_reports;

    // Last, so that it is joined before anything the worker uses goes away.
    std::unique_ptr<QThread, ThreadJoiner> m_thread;
};
