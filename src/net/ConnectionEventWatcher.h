// SPDX-License-Identifier: MIT
// One watcher: a thread that sleeps until its event is set or it is told to
// stop, and runs its handler once for each time the event was set.
#pragma once

#include <QString>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

class ConnectionEventWatcher {
public:
    using Handler = std::function<void()>;

    /// The event is named by the name word followed by the program title.
    ConnectionEventWatcher(const QString& nameWord, const QString& programTitle, Handler handler);
    /// Stops the thread.
    ~ConnectionEventWatcher();
    ConnectionEventWatcher(const ConnectionEventWatcher&) = delete;
    ConnectionEventWatcher& operator=(const ConnectionEventWatcher&) = delete;

    /// Starts the thread; false when it cannot be created (the event is then
    /// simply not reported).
    bool Start();
    /// Wakes the thread and waits for it to end.
    void Stop();
    bool IsRunning() const { return m_thread.joinable(); }

    /// Sets the event. Settings that arrive before the handler has picked the
    /// event up count once, as a set event stays set until it is cleared.
    void Signal();

    QString EventName() const { return m_eventName; }
    QString StopEventName() const { return m_eventName + QStringLiteral("Stop"); }

private:
    void Loop();

    QString m_eventName;
    Handler m_handler;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_signalled = false;
    bool m_stop = false;
    std::thread m_thread;
};
