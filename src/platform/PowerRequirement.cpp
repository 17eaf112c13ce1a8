// SPDX-License-Identifier: MIT
#include "platform/PowerRequirement.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMutex>

#include <optional>

namespace platform {

namespace {

const QString kService = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kPath = QStringLiteral("/org/freedesktop/ScreenSaver");
const QString kInterface = QStringLiteral("org.freedesktop.ScreenSaver");
// A desktop that does not answer must not hold up the screen that asked.
constexpr int kCallTimeoutMs = 500;
constexpr qint64 kIdleResetIntervalMs = 1000;

/// The session bus, only when one is there: without an address libdbus
/// would try to launch a bus of its own.
std::optional<QDBusConnection> SessionBus()
{
    QString address = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
    if (address.isEmpty()) {
        const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
        const QString socket = runtime.isEmpty() ? QString() : QDir(runtime).filePath(QStringLiteral("bus"));
        if (socket.isEmpty() || !QFileInfo(socket).exists())
            return std::nullopt;
        address = QStringLiteral("unix:path=") + socket;
    }
    // One named connection per address, so a changed address is honoured.
    QDBusConnection bus = QDBusConnection::connectToBus(address, QStringLiteral("podcasts.power ") + address);
    if (!bus.isConnected())
        return std::nullopt;
    return bus;
}

QDBusMessage Call(const QString& method, const QVariantList& args = {})
{
    QDBusMessage message = QDBusMessage::createMethodCall(kService, kPath, kInterface, method);
    message.setArguments(args);
    message.setAutoStartService(false);
    return message;
}

} // namespace

PowerRequirement::~PowerRequirement() { Release(); }

bool PowerRequirement::Set(const QString& reason)
{
    if (m_cookie != 0)
        return true;
    std::optional<QDBusConnection> bus = SessionBus();
    if (!bus || !bus->interface() || !bus->interface()->isServiceRegistered(kService))
        return false;
    const QDBusMessage reply = bus->call(
        Call(QStringLiteral("Inhibit"), {QStringLiteral("podcasts"), reason}), QDBus::Block, kCallTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return false;
    m_cookie = reply.arguments().first().toUInt();
    // Switch the display on now, as a forced power state would.
    bus->send(Call(QStringLiteral("SimulateUserActivity")));
    return m_cookie != 0;
}

void PowerRequirement::Release()
{
    if (m_cookie == 0)
        return;
    const std::uint32_t cookie = m_cookie;
    m_cookie = 0;
    if (std::optional<QDBusConnection> bus = SessionBus())
        bus->send(Call(QStringLiteral("UnInhibit"), {QVariant::fromValue(uint(cookie))}));
}

void PowerRequirement::ResetIdleTimer()
{
    // The idle timeout counts in minutes; one report a second is plenty and
    // keeps a fast transfer from flooding the bus.
    static QMutex mutex;
    static QElapsedTimer last;
    {
        QMutexLocker lock(&mutex);
        if (last.isValid() && last.elapsed() < kIdleResetIntervalMs)
            return;
        last.start();
    }
    if (std::optional<QDBusConnection> bus = SessionBus())
        bus->send(Call(QStringLiteral("SimulateUserActivity")));
}

} // namespace platform
