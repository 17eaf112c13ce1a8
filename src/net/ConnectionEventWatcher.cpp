// SPDX-License-Identifier: MIT
#include "net/ConnectionEventWatcher.h"

#include <system_error>

ConnectionEventWatcher::ConnectionEventWatcher(
    const QString& nameWord, const QString& programTitle, Handler handler)
    : m_eventName(QStringLiteral("%1%2").arg(nameWord, programTitle).left(100))
    , m_handler(std::move(handler))
{
}

ConnectionEventWatcher::~ConnectionEventWatcher() { Stop(); }

bool ConnectionEventWatcher::Start()
{
    if (m_thread.joinable())
        return true;
    {
        std::lock_guard lock(m_mutex);
        m_stop = false;
        m_signalled = false;
    }
    try {
        m_thread = std::thread([this] { Loop(); });
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

void ConnectionEventWatcher::Stop()
{
    if (!m_thread.joinable())
        return;
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    // The handlers never block, so the thread ends as soon as the current one returns.
    m_thread.join();
}

void ConnectionEventWatcher::Signal()
{
    {
        std::lock_guard lock(m_mutex);
        m_signalled = true;
    }
    m_wake.notify_all();
}

void ConnectionEventWatcher::Loop()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stop || m_signalled; });
        if (m_stop)
            return;
        // Cleared before the handler runs, so an event set meanwhile gets its own run.
        m_signalled = false;
        lock.unlock();
        if (m_handler)
            m_handler();
        lock.lock();
    }
}
