// SPDX-License-Identifier: MIT
// Keeps the display on and the machine awake while a long transfer runs: the
// desktop's screensaver is inhibited where the session offers that service,
// else nothing happens.
#pragma once

#include <QString>

#include <cstdint>

namespace platform {

class PowerRequirement {
public:
    PowerRequirement() = default;
    /// Releases the hold if this object still has one.
    ~PowerRequirement();
    PowerRequirement(const PowerRequirement&) = delete;
    PowerRequirement& operator=(const PowerRequirement&) = delete;

    /// Holds the display on and wakes it, unless this object holds it
    /// already. False when the desktop offers no way to do so.
    bool Set(const QString& reason);
    void Release();
    bool IsHeld() const { return m_cookie != 0; }

    /// Tells the desktop the user is active, so the machine does not go idle
    /// during a transfer. Cheap enough to call for every block received.
    static void ResetIdleTimer();

private:
    std::uint32_t m_cookie = 0;
};

} // namespace platform
