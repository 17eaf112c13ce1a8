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

class CSettings;

class CardArrivalWait final {
public:
    static constexpr int kTries = 10;

    /// Brings the card's path of the settings up to date at each try.
    CardArrivalWait(CSettings& settings, int pauseMs);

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

    CSettings& m_settings;
    QTimer m_timer;
    std::optional<WaitCursor> m_wait;
    platform::WindowHandle m_screen = 0;
    int m_command = 0;
    int m_tries = 0;
};
