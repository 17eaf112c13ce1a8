// SPDX-License-Identifier: MIT
#include "platform/DesktopNotifier.h"

#include "platform/Strings.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QVariantMap>

namespace platform {

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
// A service that does not answer this soon is taken to read plain text.
constexpr int kAnswerMs = 500;

} // namespace

DesktopNotifier::DesktopNotifier()
    : m_bus(QDBusConnection::sessionBus())
{
}

DesktopNotifier::DesktopNotifier(const QDBusConnection& bus)
    : m_bus(bus)
{
}

bool DesktopNotifier::IsAvailable() const
{
    if (!m_bus.isConnected() || !m_bus.interface())
        return false;
    if (m_bus.interface()->isServiceRegistered(kService))
        return true;
    const QDBusReply<QStringList> activatable
        = m_bus.interface()->call(QStringLiteral("ListActivatableNames"));
    return activatable.isValid() && activatable.value().contains(kService);
}

bool DesktopNotifier::Notify(const QString& summary, const QString& body) const
{
    if (!IsAvailable())
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(
        kService, QStringLiteral("/org/freedesktop/Notifications"), kService, QStringLiteral("Notify"));
    QString text = body;
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    // A service that reads markup must not take a title's "<" or "&" for it.
    QDBusMessage capabilities = QDBusMessage::createMethodCall(kService,
        QStringLiteral("/org/freedesktop/Notifications"), kService, QStringLiteral("GetCapabilities"));
    const QDBusReply<QStringList> caps = m_bus.call(capabilities, QDBus::Block, kAnswerMs);
    if (caps.isValid() && caps.value().contains(QStringLiteral("body-markup"))) {
        text.replace(QLatin1Char('&'), QLatin1String("&amp;"));
        text.replace(QLatin1Char('<'), QLatin1String("&lt;"));
        text.replace(QLatin1Char('>'), QLatin1String("&gt;"));
    }
    call << Strings::Get(128) << uint(0) << QString() << summary << text << QStringList() << QVariantMap()
         << int(-1);
    // No reply is awaited: a slow service never holds the window up.
    return m_bus.send(call);
}

} // namespace platform
