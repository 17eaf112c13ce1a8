// SPDX-License-Identifier: MIT
// What a list screen does when a storage card arrives: it looks for the
// card's storage profile up to ten times, a pause apart, under the wait
// cursor, and then tells itself to refresh. The pauses are timer ticks, so
// the window keeps drawing and answering while the card settles.
#pragma once

#include "platform/Messages.h"
#include "settings/WaitCursor.h"

#include <QTimer>

#include <optional>

namespace platform {
class Registry;
}

class CardArrivalWait final {
public:
    static constexpr int kTries = 10;

    /// Asks the storages this registry store names.
    CardArrivalWait(const platform::Registry& registry, int pauseMs);

    /// Starts looking (again, when it already is); once the profile is there
    /// or the tries are used up, WM_COMMAND `refreshCommand` is posted to
    /// `screen`.
    void Start(platform::WindowHandle screen, int refreshCommand);
    /// Stops without posting (the screen ends).
    void Stop();
    bool IsWaiting() const { return m_wait.has_value(); }
    int Tries() const { return m_tries; }

private:
    void Try();

    const platform::Registry& m_registry;
    QTimer m_timer;
    std::optional<WaitCursor> m_wait;
    platform::WindowHandle m_screen = 0;
    int m_command = 0;
    int m_tries = 0;
};
