// SPDX-License-Identifier: MIT
// One HTTP GET of one URL into one file, on a worker thread of its own.
#pragma once

#include "net/CConnectionManager.h"
#include "platform/Messages.h"

#include <QMutex>
#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>

class QThread;
class QUrl;

/// A reusable transfer: Start, wait for WM_DOWNLOAD_DONE or the thread's end,
/// read the results, Reset, start again. The destination file exists after
/// the run only when the run succeeded.
class HttpTransfer {
public:
    /// Bytes of one progress block: one WM_DOWNLOAD_FEED_STATUS per block.
    static constexpr std::int64_t kBlockSize = 1024;

    HttpTransfer();
    /// Aborts a running transfer and waits for its thread.
    ~HttpTransfer();
    HttpTransfer(const HttpTransfer&) = delete;
    HttpTransfer& operator=(const HttpTransfer&) = delete;

    /// Where the messages go; 0 for callers that wait on the thread.
    void SetOwnerWindow(platform::WindowHandle window) { m_ownerWindow = window; }
    /// The connection manager's connection the transfer runs on. Its proxy is
    /// the environment's on this system, which libcurl applies by itself.
    void SetConnection(ConnectionHandle connection) { m_connection = connection; }
    ConnectionHandle GetConnection() const { return m_connection; }
    /// 0 is none; otherwise the run ends successfully once more than this
    /// many bytes have arrived.
    void SetSizeLimit(std::uint32_t bytes) { m_sizeLimit = bytes; }
    /// A PEM file of certificate authorities trusted besides the system's
    /// (host path); empty for the system's alone. Kept across Reset.
    void SetCaFile(const QString& hostPath) { m_caFile = hostPath; }

    /// Starts a run into a device path. False while a thread exists (until
    /// Reset) or when the thread cannot be created. A negative time-out is no
    /// limit; otherwise it bounds each wait: connecting, the response, each block.
    bool Start(const QString& url, const QString& destinationPath, int timeoutMs);
    /// The same into a host path, for tools that write outside the device.
    bool StartToHostPath(const QString& url, const QString& hostPath, int timeoutMs);

    /// Ends the run as failed and wakes any wait at once; callable from any
    /// thread. No effect once the run has ended.
    void Abort();
    /// Clears everything for the next Start. Waits for a thread still running.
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
    /// Why the run failed, for tools that show it; never holds a password.
    QString GetErrorText() const;

private:
    enum class Destination { Device, Host };

    /// What one run was asked for, fixed at Start and handed to its worker.
    struct Request {
        QString url;
        QString destination;
        Destination kind = Destination::Device;
        int timeoutMs = -1;
        std::uint32_t sizeLimit = 0;
        QString caFile;
        platform::WindowHandle owner = 0;
    };

    /// What one run came to: written once, under the lock, as the run ends.
    struct Result {
        bool succeeded = false;
        bool aborted = false;
        bool timedOut = false;
        long status = 0;
        std::int64_t received = 0;
        std::int64_t contentLength = 0;
        std::uint32_t error = 0;
        QString errorText;
    };

    /// Waits for the thread's end before freeing it.
    struct ThreadJoiner {
        void operator()(QThread* thread) const;
    };

    struct Run;

    bool StartRun(const QString& url, const QString& path, Destination kind, int timeoutMs);
    void RunThread(const Request& request);
    void Finish(Run& run, int curlResult);
    /// One WM_DOWNLOAD_FEED_STATUS with the announced length.
    void PostProgress(const Request& request);
    void Post(const Request& request, std::uint32_t message, platform::WPARAM wParam);

    platform::WindowHandle m_ownerWindow = 0;
    ConnectionHandle m_connection = 0;
    std::uint32_t m_sizeLimit = 0;
    QString m_caFile;

    // The run's progress: the worker writes, any thread reads.
    std::atomic<std::int64_t> m_received {0};
    std::atomic<std::int64_t> m_contentLength {0};
    std::atomic<bool> m_abortRequested {false};

    // Guards the end of a run against Abort, the result and the multi
    // handle that Abort wakes.
    mutable QMutex m_endMutex;
    bool m_ended = true;
    Result m_result;
    void* m_multi = nullptr;

    // Last, so that it is joined before anything the worker uses goes away.
    std::unique_ptr<QThread, ThreadJoiner> m_thread;
};
