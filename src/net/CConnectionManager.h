// SPDX-License-Identifier: MIT
// The connection manager of a session: whether the network can be used for a
// URL, the connection token the transfers run on, and the watchers that turn
// network and wake-up events into messages for the main frame.
#pragma once

#include "net/Reachability.h"
#include "platform/MessageTypes.h"

#include <QMutex>
#include <QString>
#include <QUuid>

#include <atomic>
#include <cstdint>
#include <memory>

namespace platform {
class Registry;
}
class ConnectionEventWatcher;
class SystemEventMonitor;

/// A connection held from the connection manager; 0 is none.
using ConnectionHandle = std::uint64_t;

class CConnectionManager {
public:
    /// Destination networks a URL maps to.
    static const QUuid kInternetDestination;
    static const QUuid kWorkDestination;
    static const QUuid kWapDestination;
    static const QUuid kSecureWapDestination;

    /// Reads the desktop pass-through from the registry store; no owner
    /// window until StartWatching names one.
    explicit CConnectionManager(const platform::Registry& registry);
    /// Stops the watchers and releases the connection.
    ~CConnectionManager();
    CConnectionManager(const CConnectionManager&) = delete;
    CConnectionManager& operator=(const CConnectionManager&) = delete;

    /// Makes sure a connection usable for the URL is up; true when it is.
    bool Connect(const QString& url);
    /// The connection held; 0 when none was made or the desktop pass-through serves.
    ConnectionHandle GetConnection() const { return m_connection; }
    /// The desktop pass-through is present, or the connection held is up.
    bool IsConnected();
    /// Releases the connection held; true when there was one.
    bool Release();
    /// Maps the URL to its destination network and traces the choice; false
    /// when the URL names no host.
    bool _GetDefaultConnectionProfile(const QString& url);
    QUuid GetDestination() const;
    /// The last result of the desktop pass-through test.
    bool IsDesktopConnected() const { return m_desktopConnected; }

    /// Starts the connected, disconnected and wake-up watchers posting to the
    /// owner. Watchers of an earlier start are stopped first, so nothing is
    /// reported twice.
    void StartWatching(
        platform::WindowHandle owner, std::uint32_t connectedMessage, std::uint32_t statusMessage);
    /// Releases the connection and stops the watchers. On the thread that
    /// started them, whose event loop carries the system's reports.
    void StopWatching();
    bool IsWatching() const;
    /// The program's file name without folder and extension; it names the watchers' events.
    QString GetProgramTitle() const;

    /// The system's reports, through the event monitor's callbacks (and from
    /// tests): a change of reachability wakes the connected or the
    /// disconnected watcher, a wake-up the wake-up watcher.
    void OnReachabilityChanged(Reachability reachability);
    void OnWakeup();
    bool IsReachable() const { return m_reachable; }

    /// The connection-change rule the connected (true) and disconnected
    /// (false) watchers run.
    void HandleConnectionChange(bool connected);
    /// The wake-up watcher's handler.
    void HandleWakeup();

private:
    bool DesktopTest();
    bool Establish();
    void PostToOwner(std::uint32_t message, platform::WPARAM wParam);
    void StopWatchers();

    const platform::Registry& m_registry;
    std::atomic<platform::WindowHandle> m_ownerWindow {0};
    std::atomic<std::uint32_t> m_statusMessage {0};
    std::atomic<std::uint32_t> m_connectedMessage {0};
    std::atomic<bool> m_desktopConnected {false};
    QString m_programTitle;
    std::atomic<ConnectionHandle> m_connection {0};
    std::atomic<ConnectionHandle> m_lastConnection {0};
    mutable QMutex m_destinationMutex;
    QUuid m_destination;
    // Nobody can tell until a monitor reports, and then the network counts as reachable.
    std::atomic<bool> m_reachable {true};

    mutable QMutex m_watchMutex;
    std::unique_ptr<ConnectionEventWatcher> m_connectedWatcher;
    std::unique_ptr<ConnectionEventWatcher> m_disconnectedWatcher;
    std::unique_ptr<ConnectionEventWatcher> m_wakeupWatcher;
    std::unique_ptr<SystemEventMonitor> m_monitor;
};
