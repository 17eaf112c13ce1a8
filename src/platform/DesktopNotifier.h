// SPDX-License-Identifier: MIT
// Desktop notifications over the session bus (org.freedesktop.Notifications).
// Where no notification service runs, nothing is shown and nothing waits.
#pragma once

#include <QDBusConnection>
#include <QString>

namespace platform {

class DesktopNotifier {
public:
    /// Notifies over the session bus.
    DesktopNotifier();
    /// Notifies over this connection (a test's private bus).
    explicit DesktopNotifier(const QDBusConnection& bus);

    /// Whether a notification service is there now (running or startable).
    bool IsAvailable() const;
    /// Shows `summary` and `body` as a notification of this program. The
    /// call does not wait for the service's answer; false when there is no
    /// service, so nothing was sent.
    bool Notify(const QString& summary, const QString& body) const;

private:
    QDBusConnection m_bus;
};

} // namespace platform
