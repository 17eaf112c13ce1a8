// SPDX-License-Identifier: MIT
#include "ui/FinishNotice.h"

#include "platform/DesktopNotifier.h"
#include "ui/DeviceWindow.h"

#include <QApplication>

namespace ui {

namespace {

// Sends a notification only while the device window is inactive. SetBusForTest fills the one
// optional bus kept here, and Post reads it on each call.
std::optional<QDBusConnection>& TestBus()
{
    static std::optional<QDBusConnection> bus;
    return bus;
}

} // namespace

bool FinishNotice::Post(const QWidget* screen, const QString& summary, const QString& body)
{
    const QWidget* window = screen ? DeviceWindow::Of(screen) : nullptr;
    // A null screen stops here, because DeviceWindow::Of would otherwise fall back to another open
    // window.
    if (!window || window->isActiveWindow())
        return false;
    const platform::DesktopNotifier notifier
        = TestBus() ? platform::DesktopNotifier(*TestBus()) : platform::DesktopNotifier();
    return notifier.Notify(summary, body);
}

void FinishNotice::SetBusForTest(std::optional<QDBusConnection> bus) { TestBus() = std::move(bus); }

} // namespace ui
