// SPDX-License-Identifier: MIT
#include "helpers/MessageRecorder.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

// Appends each message its window receives to a list and answers it with 0. WaitFor runs the event
// loop until Count finds enough of them.
MessageRecorder::MessageRecorder()
    : m_window([this](std::uint32_t m, platform::WPARAM w, platform::LPARAM l) {
        m_messages.append(Message {m, w, l});
        return platform::LRESULT(0);
    })
{
}

bool MessageRecorder::WaitFor(std::uint32_t message, int timeoutMs, int count)
{
    QDeadlineTimer deadline(timeoutMs);
    // The count is checked before the deadline, so messages already recorded satisfy even a
    // time-out of 0.
    while (Count(message) < count) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

int MessageRecorder::Count(std::uint32_t message) const
{
    int n = 0;
    for (const Message& m : m_messages)
        n += m.message == message ? 1 : 0;
    return n;
}
