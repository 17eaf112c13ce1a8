// SPDX-License-Identifier: MIT
// A small screen for driving the frame in tests: it records the commands and
// notifications it receives and closes on Done, Cancel and IDCANCEL.
#pragma once

#include "ui/DeviceWindow.h"
#include "ui/MessageBox.h"
#include "ui/ScreenFrame.h"

#include <QApplication>
#include <QList>

#include <functional>
#include <ostream>

// Supplies what the screen tests share: a screen that records what the frame passes to it, guards
// that install a test hook for one scope, and a device window ready for input. While a probe runs,
// the frame calls its protected overrides, which append to public lists that a test reads in its
// start hook or after Run. The hooks are static, so the guard made last is the one in effect, and
// a guard's end clears the hook instead of restoring an earlier one.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

class ScreenProbe : public ui::ScreenFrame {
public:
    explicit ScreenProbe(const ui::ScreenTemplate& t = ui::ScreenTemplate {100, 208, false, 21023})
        : ScreenFrame(t)
    {
    }

    std::function<void(ScreenProbe&)> init;
    QList<int> commands;
    QList<int> notifications;
    // Holds the first command of each menu opened, which identifies the menu in the checks.
    QList<int> popupsOpened;
    struct Message {
        std::uint32_t message;
        platform::WPARAM wParam;
    };
    QList<Message> messages;
    int Count(std::uint32_t message, platform::WPARAM wParam) const
    {
        int n = 0;
        for (const Message& m : messages)
            n += m.message == message && m.wParam == wParam;
        return n;
    }

    using ScreenFrame::ScrollBy;
    using ScreenFrame::UpdateScrollRange;

protected:
    bool OnInitDialog() override
    {
        // An empty std::function throws when called, so a probe without init skips it.
        if (init)
            init(*this);
        return true;
    }
    platform::LRESULT OnMessage(
        std::uint32_t message, platform::WPARAM wParam, platform::LPARAM, bool& handled) override
    {
        messages.append(Message {message, wParam});
        // Left unhandled, so that recording a message does not keep the frame from its own work on
        // it.
        handled = false;
        return 0;
    }
    bool OnCommand(int id, int, platform::LPARAM) override
    {
        // Recorded before the check, so the command that ends the screen is in the list too.
        commands.append(id);
        if (id == ui::ID_DONE || id == ui::ID_CANCEL_KEY || id == ui::IDCANCEL) {
            EndScreen(id);
            return true;
        }
        return false;
    }
    platform::LRESULT OnNotify(const ui::NMHDR& header, bool& handled) override
    {
        notifications.append(header.code);
        handled = false;
        return 0;
    }
    void OnInitMenuPopup(ui::MenuItem& popup) override
    {
        popupsOpened.append(popup.FirstCommand());
        // Disables one item, so a test can see that the menu was adjusted before it came up.
        popup.Enable(32797, false);
    }
};

/// Installs the start hook for one scope.
class ScopedStartHook {
public:
    explicit ScopedStartHook(ui::ScreenFrame::StartHook hook)
    {
        ui::ScreenFrame::SetStartHookForTest(std::move(hook));
    }
    ~ScopedStartHook() { ui::ScreenFrame::SetStartHookForTest(nullptr); }
};

/// Answers message boxes for one scope and keeps what they showed.
class ScopedMessageBoxes {
public:
    struct Box {
        QString text;
        QString caption;
        unsigned style;
    };
    explicit ScopedMessageBoxes(int answer = ui::IDOK)
    {
        // The hook holds this, so the object must stay in place until its destructor clears the
        // hook.
        ui::MessageBox::SetHookForTest([this, answer](const QString& t, const QString& c, unsigned s) {
            boxes.append(Box {t, c, s});
            return answer;
        });
    }
    ~ScopedMessageBoxes() { ui::MessageBox::SetHookForTest(nullptr); }
    QList<Box> boxes;
};

/// A shown device screen that has the desktop's focus.
class ShownDevice : public ui::DeviceWindow {
public:
    ShownDevice()
    {
        show();
        activateWindow();
        // Qt gives keyboard focus to widgets of the active window, which the key tests depend on.
        QApplication::setActiveWindow(this);
        QApplication::processEvents();
    }
};
