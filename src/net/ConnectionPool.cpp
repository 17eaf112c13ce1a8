// SPDX-License-Identifier: MIT
#include "net/ConnectionPool.h"

#include <curl/curl.h>

#include <algorithm>

namespace {

// Connections kept open for later transfers; more hosts than this close the
// least recently used.
constexpr long kKeptConnections = 64;
// The longest the thread sleeps without being woken, whatever the checks ask.
constexpr int kLongestWaitMs = 1000;

} // namespace

struct ConnectionPool::Job {
    CURL* easy = nullptr;
    const Check* check = nullptr;
    bool done = false;
    bool stopped = false;
    int result = CURLE_OK;
    std::condition_variable ended;
};

ConnectionPool::ConnectionPool(int streamsPerHost)
{
    curl_global_init(CURL_GLOBAL_DEFAULT);
    m_multi = curl_multi_init();
    if (m_multi) {
        CURLM* multi = static_cast<CURLM*>(m_multi);
        // One connection per host is the politeness rule; HTTP/2 carries the
        // rest of that host's transfers as streams of it.
        curl_multi_setopt(multi, CURLMOPT_PIPELINING, long(CURLPIPE_MULTIPLEX));
        curl_multi_setopt(multi, CURLMOPT_MAX_HOST_CONNECTIONS, 1L);
        curl_multi_setopt(
            multi, CURLMOPT_MAX_CONCURRENT_STREAMS, long(std::clamp(streamsPerHost, 1, kMaxStreamsPerHost)));
        curl_multi_setopt(multi, CURLMOPT_MAXCONNECTS, kKeptConnections);
        m_thread = std::thread([this] { Drive(); });
    }
}

ConnectionPool::~ConnectionPool()
{
    if (!m_multi)
        return;
    {
        std::lock_guard lock(m_mutex);
        m_quit = true;
    }
    curl_multi_wakeup(static_cast<CURLM*>(m_multi));
    m_thread.join();
    curl_multi_cleanup(static_cast<CURLM*>(m_multi));
    curl_global_cleanup();
}

int ConnectionPool::Perform(void* easy, const Check& check, bool& stopped)
{
    stopped = false;
    if (!m_multi)
        return CURLE_OUT_OF_MEMORY;
    // Waits for a connection the pool already has to this host rather than
    // opening a second one.
    curl_easy_setopt(static_cast<CURL*>(easy), CURLOPT_PIPEWAIT, 1L);
    Job job;
    job.easy = static_cast<CURL*>(easy);
    job.check = &check;
    std::unique_lock lock(m_mutex);
    m_joining.push_back(&job);
    // Handles join and leave on the pool's thread only: the multi handle is
    // not safe to touch while that thread polls it.
    curl_multi_wakeup(static_cast<CURLM*>(m_multi));
    job.ended.wait(lock, [&] { return job.done; });
    stopped = job.stopped;
    return job.result;
}

void ConnectionPool::End(Job& job, int result, bool stopped)
{
    curl_multi_remove_handle(static_cast<CURLM*>(m_multi), job.easy);
    m_active.erase(std::find(m_active.begin(), m_active.end(), &job));
    job.result = result;
    job.stopped = stopped;
    job.done = true;
    job.ended.notify_one();
}

void ConnectionPool::Drive()
{
    CURLM* multi = static_cast<CURLM*>(m_multi);
    std::unique_lock lock(m_mutex);
    while (!m_quit || !m_active.empty() || !m_joining.empty()) {
        for (Job* job : m_joining) {
            m_active.push_back(job);
            if (curl_multi_add_handle(multi, job->easy) != CURLM_OK) {
                m_active.pop_back();
                job->result = CURLE_OUT_OF_MEMORY;
                job->done = true;
                job->ended.notify_one();
            }
        }
        m_joining.clear();

        int running = 0;
        const bool failed = curl_multi_perform(multi, &running) != CURLM_OK;
        int queued = 0;
        while (CURLMsg* msg = curl_multi_info_read(multi, &queued)) {
            if (msg->msg != CURLMSG_DONE)
                continue;
            const auto it = std::find_if(m_active.begin(), m_active.end(),
                [&](const Job* job) { return job->easy == msg->easy_handle; });
            if (it != m_active.end())
                End(**it, msg->data.result, false);
        }
        int waitMs = kLongestWaitMs;
        // A copy: End takes the job out of the list.
        const std::vector<Job*> active = m_active;
        for (Job* job : active) {
            int wants = kLongestWaitMs;
            if (failed)
                End(*job, CURLE_OUT_OF_MEMORY, false);
            else if ((*job->check)(wants))
                End(*job, CURLE_OK, true);
            else
                waitMs = std::min(waitMs, std::max(wants, 0));
        }
        if (!m_joining.empty() || (m_quit && m_active.empty()))
            continue;
        lock.unlock();
        curl_multi_poll(multi, nullptr, 0, waitMs, nullptr);
        lock.lock();
    }
}
