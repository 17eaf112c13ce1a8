// SPDX-License-Identifier: MIT
// The process-wide count behind the wait cursor, shared by every screen that
// starts a long operation. The UI installs the handler that shows the cursor.
#pragma once

#include <functional>

class WaitCursor {
public:
    static void Raise();
    static void Lower();
    /// n + 1 when n is not 0, else 0.
    static void Set(int n);
    static int Count();

    /// Called after every change with whether the wait cursor should show.
    static void SetCursorHandler(std::function<void(bool wait)> handler);
};
