// SPDX-License-Identifier: MIT
#include "ui/DeviceThemeFollower.h"

#include <QApplication>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QtGui/qevent.h>

namespace ui {

namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kGroup = QStringLiteral("org.freedesktop.appearance");
const QString kKey = QStringLiteral("color-scheme");

// Read answers a variant that holds the value's variant; the signal carries
// the value's variant itself. Either way down to the plain value.
QVariant Unwrap(QVariant value)
{
    for (int depth = 0; depth < 4; ++depth) {
        if (value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>())
            value = qvariant_cast<QDBusVariant>(value).variant();
        else if (value.userType() == qMetaTypeId<QDBusArgument>())
            value = qvariant_cast<QDBusArgument>(value).asVariant();
        else
            break;
    }
    return value;
}

} // namespace

DeviceThemeFollower::DeviceThemeFollower(std::function<QString()> setting, const QDBusConnection& bus)
    : m_setting(std::move(setting))
    , m_bus(bus)
{
    qApp->installEventFilter(this);
    if (m_bus.isConnected()) {
        m_bus.connect(QString(), kPath, kInterface, QStringLiteral("SettingChanged"), this,
            SLOT(OnSettingChanged(QDBusMessage)));
        // Asked without waiting: a desktop without the portal must not hold
        // up the start, and the answer recolours when it comes.
        QDBusMessage read
            = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Read"));
        read << kGroup << kKey;
        auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(read, 2000), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
            w->deleteLater();
            const QDBusMessage reply = w->reply();
            if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
                TakePortalValue(reply.arguments().first());
                Reconsider();
            }
        });
    }
    Reconsider();
}

DeviceThemeFollower::~DeviceThemeFollower()
{
    if (qApp)
        qApp->removeEventFilter(this);
}

DeviceTheme::Scheme DeviceThemeFollower::Desktop() const
{
    return m_portal.value_or(DeviceTheme::DesktopScheme());
}

void DeviceThemeFollower::Reconsider()
{
    const DeviceTheme::Scheme scheme = DeviceTheme::SchemeFor(m_setting(), Desktop());
    const bool changed = scheme != DeviceTheme::CurrentScheme();
    DeviceTheme::Apply(scheme);
    if (changed)
        emit SchemeChanged(scheme);
}

bool DeviceThemeFollower::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == qApp) {
        if (event->type() == QEvent::ApplicationPaletteChange && !DeviceTheme::SettingOwnPalette()) {
            DeviceTheme::NoteDesktopPalette();
            // Once the toolkit has handed the new palette to every widget:
            // the dark one goes over it, not under it.
            QMetaObject::invokeMethod(this, &DeviceThemeFollower::Reconsider, Qt::QueuedConnection);
        } else if (event->type() == QEvent::ApplicationStateChange
            && static_cast<QApplicationStateChangeEvent*>(event)->applicationState()
                == Qt::ApplicationActive) {
            Reconsider();
        }
    }
    return QObject::eventFilter(watched, event);
}

void DeviceThemeFollower::OnSettingChanged(const QDBusMessage& message)
{
    // Taken as a whole message: a slot of typed arguments is matched only
    // once the bus types are registered, which a first signal may precede.
    const QVariantList a = message.arguments();
    if (a.size() != 3 || a[0].toString() != kGroup || a[1].toString() != kKey)
        return;
    TakePortalValue(a[2]);
    Reconsider();
}

void DeviceThemeFollower::TakePortalValue(const QVariant& value)
{
    bool ok = false;
    const uint scheme = Unwrap(value).toUInt(&ok);
    // 1 prefers dark, 2 prefers light, 0 (no preference) leaves it to the palette.
    if (ok && scheme == 1)
        m_portal = DeviceTheme::Scheme::Dark;
    else if (ok && scheme == 2)
        m_portal = DeviceTheme::Scheme::Light;
    else
        m_portal.reset();
}

} // namespace ui
