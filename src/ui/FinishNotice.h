// SPDX-License-Identifier: MIT
// Tells the desktop that a long job (a download, an update) has finished
// when the user is looking elsewhere: the device window is not active.
#pragma once

#include <QDBusConnection>
#include <QString>

#include <optional>

class QWidget;

namespace ui {

class FinishNotice {
public:
    /// A desktop notification of `summary` and `body` when the window
    /// showing `screen` is not the active one; true when one was sent.
    static bool Post(const QWidget* screen, const QString& summary, const QString& body);
    /// The bus notifications go over: the session bus unless a test gives one.
    static void SetBusForTest(std::optional<QDBusConnection> bus);
};

} // namespace ui
