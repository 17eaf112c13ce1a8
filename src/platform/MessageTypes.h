// SPDX-License-Identifier: MIT
// The types a posted message is made of, for code that names a window or
// passes a message's parameters on without posting anything itself.
#pragma once

#include <cstdint>

namespace platform {

using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;
/// A window handle: 0 is no window. Handles are never reused in a run.
using WindowHandle = std::uint64_t;

} // namespace platform
