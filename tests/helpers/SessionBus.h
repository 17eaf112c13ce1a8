// SPDX-License-Identifier: MIT
#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QMutex>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <memory>

/// The desktop's screensaver service as a session offers it, on a bus of
/// the test's own, answering off the test's thread.
class ScreenSaverService : public QDBusVirtualObject {
public:
    // Counts the Inhibit calls answered so far. UnInhibit does not lower it; compare with
    // Released() to see what is still held.
    int Inhibits() const
    {
        QMutexLocker l(&m_mutex);
        return m_inhibits;
    }
    // The cookies in the order they came back, not checked against those handed out, so a wrong or
    // repeated one shows here too.
    QList<uint> Released() const
    {
        QMutexLocker l(&m_mutex);
        return m_released;
    }
    int Activity() const
    {
        QMutexLocker l(&m_mutex);
        return m_activity;
    }
    QString LastReason() const
    {
        QMutexLocker l(&m_mutex);
        return m_reason;
    }

    QString introspect(const QString&) const override { return QString(); }
    // Returning false makes QtDBus answer the caller with an error, as for another interface, an
    // unknown method or a wrong number of arguments to Inhibit or UnInhibit.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        if (message.interface() != QLatin1String("org.freedesktop.ScreenSaver"))
            return false;
        QMutexLocker l(&m_mutex);
        const QVariantList args = message.arguments();
        if (message.member() == QLatin1String("Inhibit") && args.size() == 2) {
            m_reason = args[1].toString();
            // The cookie is 100 plus the new count: 101 for the first call, 102 for the second.
            connection.send(message.createReply(QVariant::fromValue(uint(100 + ++m_inhibits))));
        } else if (message.member() == QLatin1String("UnInhibit") && args.size() == 1) {
            m_released.append(args[0].toUInt());
            connection.send(message.createReply());
        } else if (message.member() == QLatin1String("SimulateUserActivity")) {
            ++m_activity;
            connection.send(message.createReply());
        } else {
            return false;
        }
        return true;
    }

private:
    // Guards the fields below, written on the service's thread and read from the test's.
    mutable QMutex m_mutex;
    int m_inhibits = 0;
    int m_activity = 0;
    QList<uint> m_released;
    QString m_reason;
};

// Runs a dbus-daemon for as long as the object lives. Address() stays empty when the daemon is not
// installed, does not start or prints nothing in time, so check it first.
class PrivateSessionBus {
public:
    PrivateSessionBus()
    {
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (daemon.isEmpty())
            return;
        // Without forking, the daemon stays the child that terminate() reaches; it prints its
        // address as the line read below.
        m_daemon.start(daemon,
            {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address")});
        if (!m_daemon.waitForStarted(5000) || !m_daemon.waitForReadyRead(5000))
            return;
        m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    }
    ~PrivateSessionBus()
    {
        // The connection and then the thread end before the service is deleted, so no message can
        // reach a deleted object.
        if (m_thread.isRunning()) {
            QDBusConnection::disconnectFromBus(QStringLiteral("screensaver-service"));
            m_thread.quit();
            m_thread.wait();
        }
        m_service.reset();
        m_daemon.terminate();
        m_daemon.waitForFinished(5000);
    }
    QString Address() const { return m_address; }

    /// Registers the screensaver service on the bus.
    ScreenSaverService* OfferScreenSaver()
    {
        m_service = std::make_unique<ScreenSaverService>();
        // Messages are handled on this thread, so a test that blocks waiting for a reply still
        // gets one.
        m_service->moveToThread(&m_thread);
        m_thread.start();
        QDBusConnection bus = QDBusConnection::connectToBus(m_address, QStringLiteral("screensaver-service"));
        if (!bus.registerService(QStringLiteral("org.freedesktop.ScreenSaver"))
            || !bus.registerVirtualObject(QStringLiteral("/org/freedesktop/ScreenSaver"), m_service.get()))
            return nullptr;
        return m_service.get();
    }

private:
    QProcess m_daemon;
    QString m_address;
    QThread m_thread;
    std::unique_ptr<ScreenSaverService> m_service;
};
