// SPDX-License-Identifier: MIT
#include "CardArrivalWait.h"

#include "settings/CSettings.h"
#include "settings/StorageLocations.h"

// Polls for an arrived storage card with a single-shot timer. Start makes the first try at once,
// and a try that finds no card arms the timer for the next one, until the card is present or
// kTries is reached; then the refresh command is posted.
CardArrivalWait::CardArrivalWait(CSettings& settings, int pauseMs)
    : m_settings(settings)
{
    m_timer.setSingleShot(true);
    m_timer.setInterval(pauseMs);
    QObject::connect(&m_timer, &QTimer::timeout, [this] { Try(); });
}

void CardArrivalWait::Start(platform::WindowHandle screen, int refreshCommand)
{
    m_timer.stop();
    m_screen = screen;
    m_command = refreshCommand;
    m_tries = 0;
    if (!m_wait)
        m_wait.emplace();
    Try();
}

void CardArrivalWait::Stop()
{
    m_timer.stop();
    m_wait.reset();
}

void CardArrivalWait::Try()
{
    ++m_tries;
    m_settings.UpdateStorageCardPath(false);
    // The tenth try falls through even without a card, so the screen refreshes either way.
    if (!StorageLocations::StorageCardPresent(m_settings.Store()) && m_tries < kTries) {
        m_timer.start();
        return;
    }
    m_wait.reset();
    platform::Messages::Post(m_screen, platform::WM_COMMAND, platform::WPARAM(m_command), 0);
}
