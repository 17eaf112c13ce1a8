// SPDX-License-Identifier: MIT
// One HTTP GET of one URL into one file, on a worker thread of its own.
#pragma once

#include "net/CConnectionManager.h"
#include "platform/Messages.h"

#include <QMutex>
#include <QString>

#include <atomic>
#include <cstdint>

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
    QThread* GetThreadHandle() const { return m_thread; }
    /// Waits for the worker's end; true when it has ended (or none exists).
    bool Wait(int timeoutMs = -1) const;

    bool Succeeded() const { return m_succeeded; }
    bool IsAborted() const { return m_aborted; }
    bool IsTimedOut() const { return m_timedOut; }
    /// The announced length of the body, 0 when the server sent none.
    std::int64_t GetContentLength() const { return m_contentLength; }
    std::int64_t GetReceivedLength() const { return m_received; }
    /// The platform error code of the run's end: the write error of a full
    /// (112) or vanished (1617) storage, or the network's (120xx); 0 when the
    /// server answered without a body to keep (see GetStatusCode).
    std::uint32_t GetLastErrorCode() const { return m_lastError; }
    /// The final HTTP status, 0 when no response arrived.
    long GetStatusCode() const { return m_statusCode; }
    /// Why the run failed, for tools that show it; never holds a password.
    QString GetErrorText() const;

private:
    enum class Destination { Device, Host };
    struct Run;

    bool StartRun(const QString& url, const QString& path, Destination kind, int timeoutMs);
    void ClearResults();
    void RunThread();
    void Finish(Run& run, int curlResult, bool accepted, const QUrl& url);
    void Post(std::uint32_t message, platform::WPARAM wParam);

    platform::WindowHandle m_ownerWindow = 0;
    ConnectionHandle m_connection = 0;
    std::uint32_t m_sizeLimit = 0;
    QString m_caFile;

    QString m_url;
    QString m_destination;
    Destination m_destinationKind = Destination::Device;
    int m_timeoutMs = -1;
    QThread* m_thread = nullptr;

    std::atomic<std::int64_t> m_contentLength {0};
    std::atomic<std::int64_t> m_received {0};
    std::atomic<bool> m_succeeded {false};
    std::atomic<bool> m_aborted {false};
    std::atomic<bool> m_timedOut {false};
    std::atomic<std::uint32_t> m_lastError {0};
    std::atomic<long> m_statusCode {0};

    // Guards the end-of-run decision against Abort and the wake-up handle.
    mutable QMutex m_endMutex;
    bool m_ended = true;
    void* m_multi = nullptr;
    QString m_errorText;
};
