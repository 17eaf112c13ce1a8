// SPDX-License-Identifier: MIT
// The process-wide count behind the wait cursor, shared by every screen that
// starts a long operation, and the scope guard that holds it. The UI installs
// the handler that shows the cursor.
#pragma once

#include <functional>

/// Holds the wait cursor while it lives: the count goes up in the
/// constructor and down exactly once, at Release or in the destructor. A
/// guard that was moved from holds nothing.
class WaitCursor {
public:
    WaitCursor();
    ~WaitCursor();
    WaitCursor(WaitCursor&& other) noexcept;
    WaitCursor& operator=(WaitCursor&& other) noexcept;
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

    /// Lowers the count now; later calls and the destructor do nothing.
    void Release();
    bool IsHeld() const { return m_held; }

    static void Raise();
    static void Lower();
    /// n + 1 when n is not 0, else 0.
    static void Set(int n);
    static int Count();

    /// Called after every change with whether the wait cursor should show,
    /// on the thread that made the change.
    static void SetCursorHandler(std::function<void(bool wait)> handler);

private:
    bool m_held = true;
};
