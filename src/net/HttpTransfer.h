// SPDX-License-Identifier: MIT
// One HTTP GET of one URL into one file, on a worker thread of its own.
#pragma once

#include "net/CConnectionManager.h"
#include "util/JobListener.h"

#include <QByteArray>
#include <QMutex>
#include <QString>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>

class QThread;
class QUrl;

/// A reusable transfer: Start, wait for the listener's OnJobFinished or the
/// thread's end,
/// read the results, Reset, start again. The destination file exists after
/// the run only when the run succeeded; a conditional run answered "not
/// modified" leaves it as it was.
class HttpTransfer {
public:
    /// Bytes of one progress block: one progress report per block.
    static constexpr std::int64_t kBlockSize = 1024;
    /// The minimum-rate rule every run starts with: a run that receives
    /// less than this for a whole window fails as timed out.
    static constexpr std::int64_t kMinRateBytesPerSecond = 1024;
    static constexpr int kMinRateWindowMs = 30000;
    /// The feed size cap when the settings name none.
    static constexpr std::int64_t kDefaultFeedSizeCap = 50000000;

    /// The counters as the owner reads them for a progress message.
    struct Progress {
        std::int64_t received = 0;
        std::int64_t contentLength = 0;
    };

    HttpTransfer();
    /// Aborts a running transfer and waits for its thread.
    ~HttpTransfer();
    HttpTransfer(const HttpTransfer&) = delete;
    HttpTransfer& operator=(const HttpTransfer&) = delete;

    /// Hears every later run's progress (done: bytes received, total: the
    /// announced length) and end, on the thread that made the transfer;
    /// none for callers that wait on the thread. Kept across Reset.
    void SetListener(JobListener<HttpTransfer>* listener) { m_listener = listener; }
    /// The User-Agent of every later run, kept across Reset, for a job that
    /// keeps the one it started with; empty (the default) is the one the
    /// settings hold when each run starts (ConfiguredUserAgent).
    void SetUserAgent(const QString& agent) { m_userAgent = agent; }
    static QString ConfiguredUserAgent();
    /// The connection manager's connection the transfer runs on. Its proxy is
    /// the environment's on this system, which libcurl applies by itself.
    void SetConnection(ConnectionHandle connection) { m_connection = connection; }
    ConnectionHandle GetConnection() const { return m_connection; }
    /// 0 is none; otherwise the run ends successfully once more than this
    /// many bytes have arrived.
    void SetSizeLimit(std::uint32_t bytes) { m_sizeLimit = bytes; }
    /// 0 is none; otherwise a body of more than this many bytes fails the
    /// run (ERROR_FILE_TOO_LARGE) and its file is removed. Like the size
    /// limit it counts the bytes as written, after any decoding.
    void SetSizeCap(std::int64_t bytes) { m_sizeCap = std::max<std::int64_t>(bytes, 0); }
    /// Asks for gzip and deflate answers and decodes them. For documents
    /// only: an episode's bytes must stay exactly as the server keeps them.
    void SetAcceptEncoding(bool accept) { m_acceptEncoding = accept; }
    /// Less than this many bytes in any window of this length, once the
    /// answer has begun, fails the run as timed out; a window of 0 turns
    /// the rule off. Each run starts with kMinRateBytesPerSecond over
    /// kMinRateWindowMs.
    void SetMinimumRate(std::int64_t bytesPerSecond, int windowMs);
    /// Bounds the whole run, from Start; 0 or less is none.
    void SetDeadline(int ms) { m_deadlineMs = std::max(ms, 0); }
    /// What a feed or OPML fetch asks for: the feed size cap of the
    /// settings, compressed answers and the deadline of the settings
    /// (CSettings::GetFeedDeadlineSeconds).
    void SetFeedRules();
    /// The feed size cap of the settings (the "MaxFeedBytes" value of the
    /// program's network key, 0 for none); kDefaultFeedSizeCap without one.
    static std::int64_t FeedSizeCap();
    /// Makes the run conditional: the validators of the last whole copy, sent
    /// exactly as given (If-None-Match, If-Modified-Since); an empty one is
    /// not sent. A value holding a control character is never sent.
    void SetValidators(const QString& etag, const QString& lastModified);
    /// SetValidators kept a validator: the run is (or was, until Reset)
    /// conditional.
    bool IsConditional() const { return !m_ifNoneMatch.isEmpty() || !m_ifModifiedSince.isEmpty(); }
    /// A PEM file of certificate authorities trusted besides the system's
    /// (host path); empty for the system's alone. Kept across Reset.
    void SetCaFile(const QString& hostPath) { m_caFile = hostPath; }
    /// At most one progress report waits for the listener: the next is
    /// queued only after the owner took the last one by calling
    /// AcknowledgeProgress or TakeProgress, before it reads the counters.
    /// The end of the body is always told, before the end of the run, so the
    /// owner sees the final counters. Off: one report per block. Kept
    /// across Reset.
    void SetPacedProgress(bool paced) { m_pacedProgress = paced; }
    /// The owner took a progress report; it reads the counters after this.
    void AcknowledgeProgress();
    /// AcknowledgeProgress, then the two counters.
    Progress TakeProgress();

    /// Starts a run into a device path. False while a thread exists (until
    /// Reset) or when the thread cannot be created. A negative time-out is no
    /// limit; otherwise it bounds each wait: connecting, the response, each block.
    bool Start(const QString& url, const QString& destinationPath, int timeoutMs);
    /// The same into a host path, for tools that write outside the device.
    bool StartToHostPath(const QString& url, const QString& hostPath, int timeoutMs);

    /// Ends the run as failed and wakes any wait at once; callable from any
    /// thread. No effect once the run has ended.
    void Abort();
    /// Clears everything for the next Start, the run's settings too (size
    /// limit and cap, encoding, minimum rate back to its default, deadline,
    /// validators); the listener, connection, CA file and pacing stay.
    /// Waits for a thread still running.
    void Reset();

    /// A thread exists: from Start until Reset, also after it has ended.
    bool IsRunning() const { return m_thread != nullptr; }
    /// The worker thread, for callers that wait for its end; null when idle.
    /// The transfer keeps owning it.
    QThread* GetThreadHandle() const { return m_thread.get(); }
    /// Waits for the worker's end; true when it has ended (or none exists).
    bool Wait(int timeoutMs = -1) const;

    /// The results of the run once it has ended; until then the cleared
    /// values, except the two counters, which follow the body as it arrives,
    /// and IsAborted, which tells that an abort was asked for.
    bool Succeeded() const;
    bool IsAborted() const;
    bool IsTimedOut() const;
    /// The announced length of the body, 0 when the server sent none.
    std::int64_t GetContentLength() const;
    std::int64_t GetReceivedLength() const;
    /// The platform error code of the run's end: the write error of a full
    /// (112) or vanished (1617) storage, or the network's (120xx); 0 when the
    /// server answered without a body to keep (see GetStatusCode).
    std::uint32_t GetLastErrorCode() const;
    /// The final HTTP status, 0 when no response arrived.
    long GetStatusCode() const;
    /// A conditional run that the server answered 304: it succeeded, and the
    /// destination was left as it was.
    bool IsNotModified() const;
    /// The final answer's validators, exactly as the server sent them; empty
    /// when it sent none.
    QString GetETag() const;
    QString GetLastModified() const;
    /// Why the run failed, for tools that show it; never holds a password.
    QString GetErrorText() const;
    /// Why the run failed, in one line for the user ("The server answered
    /// 404 Not Found", "No space left on the device"); empty unless it failed.
    QString FailureReason() const;
    /// Why a file could not be written, from the error of the write: a full
    /// disk, a storage gone, else the error's number.
    static QString StorageErrorText(std::uint32_t error);

private:
    enum class Destination { Device, Host };

    /// What one run was asked for, fixed at Start and handed to its worker.
    struct Request {
        QString url;
        QString destination;
        Destination kind = Destination::Device;
        int timeoutMs = -1;
        std::uint32_t sizeLimit = 0;
        std::int64_t sizeCap = 0;
        bool acceptEncoding = false;
        std::int64_t minRate = kMinRateBytesPerSecond;
        int minRateWindowMs = kMinRateWindowMs;
        int deadlineMs = 0;
        QByteArray ifNoneMatch;
        QByteArray ifModifiedSince;
        QString caFile;
        JobListener<HttpTransfer>* listener = nullptr;
        bool pacedProgress = false;
        QString userAgent; ///< empty: the settings' when the run starts

        bool Conditional() const { return !ifNoneMatch.isEmpty() || !ifModifiedSince.isEmpty(); }
    };

    /// What a failure comes down to, for FailureReason.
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

    /// What one run came to: written once, under the lock, as the run ends.
    struct Result {
        bool succeeded = false;
        bool aborted = false;
        bool timedOut = false;
        bool notModified = false;
        long status = 0;
        std::int64_t received = 0;
        std::int64_t contentLength = 0;
        std::uint32_t error = 0;
        QString errorText;
        QString etag;
        QString lastModified;
        Failure failure = Failure::None;
        QString phrase;
        QString host;
        std::int64_t bytes = 0;
        std::int64_t rate = 0;
        int ms = 0;
    };

    /// Waits for the thread's end before freeing it.
    struct ThreadJoiner {
        void operator()(QThread* thread) const;
    };

    struct Run;

    bool StartRun(const QString& url, const QString& path, Destination kind, int timeoutMs);
    void RunThread(const Request& request);
    void Finish(Run& run, int curlResult);
    /// One progress report, unless a paced run has one waiting already.
    void PostProgress(const Request& request);
    /// The end of the body: told even when one is waiting.
    void PostEndOfBody(const Request& request);
    void ReportProgress(const Request& request);

    JobListener<HttpTransfer>* m_listener = nullptr;
    QString m_userAgent;
    ConnectionHandle m_connection = 0;
    std::uint32_t m_sizeLimit = 0;
    std::int64_t m_sizeCap = 0;
    bool m_acceptEncoding = false;
    std::int64_t m_minRate = kMinRateBytesPerSecond;
    int m_minRateWindowMs = kMinRateWindowMs;
    int m_deadlineMs = 0;
    QByteArray m_ifNoneMatch;
    QByteArray m_ifModifiedSince;
    QString m_caFile;
    bool m_pacedProgress = false;

    // The run's progress: the worker writes, any thread reads.
    std::atomic<std::int64_t> m_received {0};
    std::atomic<std::int64_t> m_contentLength {0};
    std::atomic<bool> m_abortRequested {false};
    // A paced run's progress report waits in the owner's queue.
    std::atomic<bool> m_progressPending {false};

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
