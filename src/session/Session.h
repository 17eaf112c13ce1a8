// SPDX-License-Identifier: MIT
// What one run of a program works with, built once: the subscriptions of
// the device, its media library and the connection manager. The window and every command-line run
// build one and hand it, or the parts of it they need, to screens and jobs.
#pragma once

#include "library/MediaLibrary.h"
#include "net/CConnectionManager.h"
#include "subscriptions/SubscriptionStore.h"

class Session {
public:
    Session() = default;
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    SubscriptionStore& Subscriptions() { return m_subscriptions; }
    const ChannelIndex& Channels() const { return m_subscriptions.Index(); }
    MediaLibrary& Library() { return m_library; }
    CConnectionManager& Connections() { return m_connections; }

private:
    CConnectionManager m_connections;
    SubscriptionStore m_subscriptions;
    // Last, so that the library goes first at exit.
    MediaLibrary m_library;
};
