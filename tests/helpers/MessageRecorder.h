// SPDX-License-Identifier: MIT
#pragma once

#include "platform/Messages.h"

#include <QList>

#include <cstdint>

/// A window that records every message it receives, for tests.
class MessageRecorder {
public:
    struct Message {
        std::uint32_t message;
        platform::WPARAM wParam;
        platform::LPARAM lParam;
    };

    MessageRecorder();
    platform::WindowHandle Handle() const { return m_window.Handle(); }
    platform::MessageWindow& Window() { return m_window; }

    /// Runs the event loop until a message with this number arrived (counting
    /// those already received) or the time runs out.
    bool WaitFor(std::uint32_t message, int timeoutMs = 5000, int count = 1);
    int Count(std::uint32_t message) const;
    const QList<Message>& Messages() const { return m_messages; }
    void Clear() { m_messages.clear(); }

private:
    QList<Message> m_messages;
    platform::MessageWindow m_window;
};
