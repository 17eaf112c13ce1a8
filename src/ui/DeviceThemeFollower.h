// SPDX-License-Identifier: MIT
// Keeps the device screen's scheme on what the "Theme" setting and the
// desktop ask for while the window runs.
#pragma once

#include "ui/DeviceTheme.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>

#include <functional>
#include <optional>

namespace ui {

/// The desktop's scheme comes from its settings portal (the appearance
/// colour scheme, read once and then followed by its change signal) and,
/// where the portal says nothing, from the application palette. The setting
/// is read again whenever the program becomes active, so that a value
/// written by `podcasts-cli config` shows once the user is back.
class DeviceThemeFollower : public QObject {
    Q_OBJECT
public:
    DeviceThemeFollower(std::function<QString()> setting, const QDBusConnection& bus);
    ~DeviceThemeFollower() override;

    /// Chooses the scheme again and applies it.
    void Reconsider();
    /// The desktop's scheme as last seen.
    DeviceTheme::Scheme Desktop() const;

signals:
    void SchemeChanged(ui::DeviceTheme::Scheme scheme);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    void OnSettingChanged(const QDBusMessage& message);

private:
    void TakePortalValue(const QVariant& value);

    std::function<QString()> m_setting;
    QDBusConnection m_bus;
    /// The portal's colour scheme when it gave one: dark or light; none for
    /// "no preference" or no portal.
    std::optional<DeviceTheme::Scheme> m_portal;
};

} // namespace ui
