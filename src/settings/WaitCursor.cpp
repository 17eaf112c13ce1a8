// SPDX-License-Identifier: MIT
#include "settings/WaitCursor.h"

#include <mutex>

namespace {

// Keeps one process-wide count of wait requests and tells an installed handler whether it is above
// zero. Guards and static calls change the count through Apply, which works under the mutex and
// then calls a copy of the handler. Installing a handler does not call it; it first hears of the
// next change.
struct State {
    std::mutex mutex;
    int count = 0;
    std::function<void(bool)> handler;
};

State& TheState()
{
    static State state;
    return state;
}

template <typename Change> void Apply(Change change)
{
    State& s = TheState();
    std::function<void(bool)> handler;
    bool wait = false;
    {
        std::lock_guard lock(s.mutex);
        s.count = change(s.count);
        // A Lower too many at 0 gives -1, stored as 0, so the next Raise shows the cursor.
        if (s.count < 0)
            s.count = 0;
        wait = s.count > 0;
        handler = s.handler;
    }
    // Called once the lock is released, so a handler that asks for Count does not deadlock on the
    // mutex.
    if (handler)
        handler(wait);
}

} // namespace

WaitCursor::WaitCursor() { Raise(); }

WaitCursor::~WaitCursor() { Release(); }

WaitCursor::WaitCursor(WaitCursor&& other) noexcept
    : m_held(other.m_held)
{
    other.m_held = false;
}

WaitCursor& WaitCursor::operator=(WaitCursor&& other) noexcept
{
    if (this != &other) {
        Release();
        m_held = other.m_held;
        other.m_held = false;
    }
    return *this;
}

void WaitCursor::Release()
{
    if (!m_held)
        return;
    m_held = false;
    Lower();
}

void WaitCursor::Raise()
{
    Apply([](int c) { return c + 1; });
}

void WaitCursor::Lower()
{
    Apply([](int c) { return c - 1; });
}

void WaitCursor::Set(int n)
{
    // Set(2) stores 3 and Set(0) stores 0, whatever the count was before.
    Apply([n](int) { return n != 0 ? n + 1 : 0; });
}

int WaitCursor::Count()
{
    std::lock_guard lock(TheState().mutex);
    return TheState().count;
}

void WaitCursor::SetCursorHandler(std::function<void(bool)> handler)
{
    std::lock_guard lock(TheState().mutex);
    TheState().handler = std::move(handler);
}
