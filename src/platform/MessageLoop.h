// SPDX-License-Identifier: MIT
// The UI thread's message loop as the program sees it: idle handlers called
// while no message waits, and the quit message that ends the run.
#pragma once

#include <QObject>

#include <functional>

namespace platform {

class MessageLoop : public QObject {
    Q_OBJECT
public:
    /// Called with a counter from 0 while the queue is empty; false when it
    /// wants no more idle calls until the next message.
    using IdleHandler = std::function<bool(int count)>;

    /// Registers itself as the loop of the calling thread.
    MessageLoop();
    ~MessageLoop() override;
    static MessageLoop* Current();

    void AddIdleHandler(IdleHandler handler);
    /// A filter sees every message of the thread before it is dispatched;
    /// the most recently added first.
    void AddMessageFilter(QObject* filter);
    int IdleCalls() const { return m_idleCalls; }

    /// Ends the run with this code once the current message is handled.
    static void PostQuit(int code);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OnAboutToBlock();

    QList<IdleHandler> m_idle;
    QList<QObject*> m_filters;
    int m_counter = 0;
    bool m_idleArmed = true;
    int m_idleCalls = 0;
};

} // namespace platform
