// SPDX-License-Identifier: MIT
#include "platform/MessageLoop.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEvent>
#include <QThread>

namespace platform {

namespace {

// Runs the idle handlers when the thread's event dispatcher is about to wait, as long as idle work
// is armed. The constructor hooks the dispatcher's signal and an application-wide event filter; an
// event that counts as work arms the handlers again and restarts their counter at 0. A pass in
// which no handler asks for more disarms them until the next such event.
thread_local MessageLoop* t_current = nullptr;

} // namespace

MessageLoop::MessageLoop()
{
    t_current = this;
    if (QAbstractEventDispatcher* d = QAbstractEventDispatcher::instance())
        connect(d, &QAbstractEventDispatcher::aboutToBlock, this, &MessageLoop::OnAboutToBlock);
    if (QCoreApplication::instance())
        QCoreApplication::instance()->installEventFilter(this);
}

MessageLoop::~MessageLoop()
{
    if (QCoreApplication::instance()) {
        QCoreApplication::instance()->removeEventFilter(this);
        for (QObject* f : std::as_const(m_filters))
            QCoreApplication::instance()->removeEventFilter(f);
    }
    // A loop created later on the same thread may have taken the slot, and its entry must stay.
    if (t_current == this)
        t_current = nullptr;
}

MessageLoop* MessageLoop::Current() { return t_current; }

void MessageLoop::AddIdleHandler(IdleHandler handler) { m_idle.append(std::move(handler)); }

void MessageLoop::AddMessageFilter(QObject* filter)
{
    // Qt offers events to the most recently installed filter first.
    if (filter && QCoreApplication::instance()) {
        QCoreApplication::instance()->installEventFilter(filter);
        m_filters.append(filter);
    }
}

void MessageLoop::OnAboutToBlock()
{
    if (!m_idleArmed)
        return;
    bool more = false;
    for (const IdleHandler& h : std::as_const(m_idle)) {
        ++m_idleCalls;
        // The call stands left of the || so that this handler runs even when an earlier one has
        // already asked for more.
        more = h(m_counter) || more;
    }
    ++m_counter;
    if (!more)
        m_idleArmed = false;
}

bool MessageLoop::eventFilter(QObject*, QEvent* event)
{
    // Paints, timers and pointer moves do not count as work that idle
    // processing should follow.
    switch (event->type()) {
    case QEvent::Paint:
    case QEvent::Timer:
    case QEvent::MouseMove:
    case QEvent::UpdateRequest:
        break;
    default:
        m_idleArmed = true;
        m_counter = 0;
        break;
    }
    // False lets the event go on to its receiver; this filter just watches.
    return false;
}

void MessageLoop::PostQuit(int code)
{
    if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(
            app, [code]() { QCoreApplication::exit(code); }, Qt::QueuedConnection);
}

} // namespace platform
