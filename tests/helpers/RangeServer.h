// SPDX-License-Identifier: MIT
#pragma once

#include "feeds/Feed.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

/// One file over HTTP on 127.0.0.1, served by hand so that a test decides
/// what a Range request gets: honoured (206), ignored (200), a file that
/// changed (a new ETag, so If-Range gets it whole), a connection cut at a
/// byte. It counts the body bytes it sends. One connection at a time.
class RangeServer {
public:
    RangeServer();
    ~RangeServer();
    RangeServer(const RangeServer&) = delete;
    RangeServer& operator=(const RangeServer&) = delete;

    /// The file and its validators; callable while serving (the next answer has it).
    void SetFile(std::string body, std::string etag, std::string lastModified = std::string());
    /// False: every request gets the whole file with 200.
    void SetHonoursRange(bool honours) { m_honours = honours; }
    /// The next answers close the connection when the file's offset reaches
    /// these bytes, one cut per answer, in order.
    void AddCut(std::int64_t offset);
    /// Body bytes per second at most (0: as fast as it goes).
    void SetRate(std::int64_t bytesPerSecond) { m_rate = bytesPerSecond; }
    /// Runs before the answer to each request (its index from 0).
    void SetBeforeAnswer(std::function<void(int)> hook) { m_beforeAnswer = std::move(hook); }

    /// Another loopback address to bind ("127.0.0.2"), before Start.
    void SetAddress(std::string address) { m_address = std::move(address); }
    bool Start();
    void Stop();
    QString Url(const QString& path) const;
    /// An audio episode whose enclosure is the file at this path, with its length.
    FeedItem Episode(const QString& title, const QString& path) const;

    std::int64_t BodyBytesSent() const { return m_sent; }
    int Requests() const { return m_requests; }
    /// No answer is being sent (the counters are final until the next request).
    bool Idle() const { return !m_answering; }
    /// The Range and If-Range headers of each request ("" when none).
    std::vector<std::pair<std::string, std::string>> RangeHeaders() const;

private:
    void Serve();
    void Answer(int fd);

    int m_listen = -1;
    int m_port = 0;
    std::string m_address = "127.0.0.1";
    std::thread m_thread;
    std::atomic<bool> m_stopping {false};
    std::atomic<bool> m_honours {true};
    std::atomic<std::int64_t> m_rate {0};
    std::atomic<std::int64_t> m_sent {0};
    std::atomic<int> m_requests {0};
    std::atomic<bool> m_answering {false};
    std::function<void(int)> m_beforeAnswer;
    mutable std::mutex m_mutex;
    std::string m_body;
    std::string m_etag;
    std::string m_lastModified;
    std::deque<std::int64_t> m_cuts;
    std::vector<std::pair<std::string, std::string>> m_rangeHeaders;
};
