// SPDX-License-Identifier: MIT
// What a screen reader reads of the controls this toolkit draws itself: the
// list with its rows, the soft keys, the headers and labels, the message box.
// The toolkit's own widgets (fields, buttons, menus) bring theirs.
#pragma once

namespace ui {

class Accessibility {
public:
    /// Registers the interfaces once per process; each window calls it.
    static void Install();
};

} // namespace ui
