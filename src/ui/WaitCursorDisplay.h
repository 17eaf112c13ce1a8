// SPDX-License-Identifier: MIT
// Shows the desktop's wait cursor while the process-wide wait-cursor count is
// above 0.
#pragma once

namespace ui {

class WaitCursorDisplay {
public:
    /// Makes the count drive the application's cursor from now on. A change
    /// made on another thread reaches the cursor through the UI thread's
    /// event loop.
    static void Install();
};

} // namespace ui
