// SPDX-License-Identifier: MIT
// One libcurl multi handle, driven by one thread, that several transfers join:
// their connections stay open between them and an HTTP/2 connection carries
// several of them at once.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

/// The transfers of one job (an update run) share its connections: at most
/// one per host, kept alive from one transfer to the next, and multiplexed
/// where the server speaks HTTP/2. Every libcurl call on the multi handle and
/// every callback of a joined transfer runs on the pool's own thread.
class ConnectionPool {
public:
    static constexpr int kDefaultStreamsPerHost = 6;
    static constexpr int kMaxStreamsPerHost = 100;

    /// streamsPerHost: how many transfers one HTTP/2 connection carries at
    /// once; more to the same host wait for a free stream.
    explicit ConnectionPool(int streamsPerHost = kDefaultStreamsPerHost);
    /// Every transfer must have left; closes the connections.
    ~ConnectionPool();
    ConnectionPool(const ConnectionPool&) = delete;
    ConnectionPool& operator=(const ConnectionPool&) = delete;

    /// Asked on the pool's thread after every step of the transfer: true ends
    /// it at once; otherwise it may lower waitMs to when it wants to be asked
    /// again.
    using Check = std::function<bool(int& waitMs)>;

    /// Runs one configured easy handle (a CURL*) to its end and returns its
    /// CURLcode; blocks the calling thread meanwhile. A transfer that check
    /// ended returns CURLE_OK with stopped set. The handle is the caller's
    /// again when this returns.
    int Perform(void* easy, const Check& check, bool& stopped);

    /// The multi handle, for curl_multi_wakeup from any thread: the checks
    /// are asked again at once.
    void* Multi() const { return m_multi; }

private:
    struct Job;

    void Drive();
    // With the lock held, on the pool's thread.
    void End(Job& job, int result, bool stopped);

    void* m_multi = nullptr;
    std::mutex m_mutex;
    std::vector<Job*> m_joining;
    std::vector<Job*> m_active;
    bool m_quit = false;
    std::thread m_thread;
};
