// SPDX-License-Identifier: MIT
#include "platform/Messages.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHash>
#include <QMutex>
#include <QPointer>
#include <QThread>

namespace platform {

namespace {

// Carries messages to windows by number: one shared table maps each handle to its live
// MessageWindow, and the table's mutex guards it across threads. Post wraps the message in a Qt
// event that the window's event() unpacks for its handler, while Send calls the handler and brings
// back its result. Broadcast posts to the handles marked top-level. A window enters the table in
// its constructor and leaves it in its destructor.
const QEvent::Type kPostedMessage = static_cast<QEvent::Type>(QEvent::registerEventType());

class PostedMessage : public QEvent {
public:
    PostedMessage(std::uint32_t m, WPARAM w, LPARAM l)
        : QEvent(kPostedMessage)
        , message(m)
        , wParam(w)
        , lParam(l)
    {
    }
    std::uint32_t message;
    WPARAM wParam;
    LPARAM lParam;
};

struct WindowTable {
    QMutex mutex;
    QHash<WindowHandle, MessageWindow*> windows;
    // Used as a set: a handle is present while its window is top-level, and the stored bool is not
    // read.
    QHash<WindowHandle, bool> topLevel;
    // Starts at 1 because 0 stands for no window.
    WindowHandle next = 1;
};

WindowTable& Table()
{
    static WindowTable table;
    return table;
}

} // namespace

MessageWindow::MessageWindow(Handler handler, QObject* parent)
    : QObject(parent)
    , m_handler(std::move(handler))
{
    WindowTable& t = Table();
    QMutexLocker lock(&t.mutex);
    m_handle = t.next++;
    t.windows.insert(m_handle, this);
}

MessageWindow::~MessageWindow()
{
    WindowTable& t = Table();
    QMutexLocker lock(&t.mutex);
    t.windows.remove(m_handle);
    t.topLevel.remove(m_handle);
}

void MessageWindow::SetTopLevel(bool topLevel)
{
    WindowTable& t = Table();
    QMutexLocker lock(&t.mutex);
    if (topLevel)
        t.topLevel.insert(m_handle, true);
    else
        t.topLevel.remove(m_handle);
}

bool MessageWindow::IsTopLevel() const
{
    WindowTable& t = Table();
    QMutexLocker lock(&t.mutex);
    return t.topLevel.contains(m_handle);
}

bool MessageWindow::event(QEvent* event)
{
    if (event->type() == kPostedMessage) {
        auto* m = static_cast<PostedMessage*>(event);
        if (m_handler)
            m_handler(m->message, m->wParam, m->lParam);
        return true;
    }
    return QObject::event(event);
}

bool Messages::Post(WindowHandle window, std::uint32_t message, WPARAM wParam, LPARAM lParam)
{
    WindowTable& t = Table();
    // Posting under the table lock keeps the window from being destroyed in
    // between; Qt drops queued events of a deleted receiver.
    QMutexLocker lock(&t.mutex);
    MessageWindow* target = t.windows.value(window);
    if (!target)
        return false;
    // Qt takes ownership of the event and deletes it after delivery.
    QCoreApplication::postEvent(target, new PostedMessage(message, wParam, lParam));
    return true;
}

LRESULT Messages::Send(WindowHandle window, std::uint32_t message, WPARAM wParam, LPARAM lParam)
{
    QPointer<MessageWindow> target;
    {
        // The lock ends with this block: the handler may itself post or create windows, and the
        // mutex is not recursive.
        WindowTable& t = Table();
        QMutexLocker lock(&t.mutex);
        target = t.windows.value(window);
    }
    if (!target)
        return 0;
    // A blocking queued call to the current thread would deadlock, so the handler runs directly
    // here.
    if (target->thread() == QThread::currentThread())
        return target->m_handler ? target->m_handler(message, wParam, lParam) : 0;
    LRESULT result = 0;
    QMetaObject::invokeMethod(
        target.data(),
        [&]() {
            if (target && target->m_handler)
                result = target->m_handler(message, wParam, lParam);
        },
        Qt::BlockingQueuedConnection);
    return result;
}

void Messages::Broadcast(std::uint32_t message, WPARAM wParam, LPARAM lParam)
{
    QList<WindowHandle> handles;
    {
        WindowTable& t = Table();
        QMutexLocker lock(&t.mutex);
        // Copied out because Post takes the same lock; for a window destroyed meanwhile Post
        // returns false and nothing is queued.
        handles = t.topLevel.keys();
    }
    for (WindowHandle h : handles)
        Post(h, message, wParam, lParam);
}

bool Messages::IsWindow(WindowHandle window)
{
    WindowTable& t = Table();
    QMutexLocker lock(&t.mutex);
    return t.windows.contains(window);
}

} // namespace platform
