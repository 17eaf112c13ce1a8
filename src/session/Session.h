// SPDX-License-Identifier: MIT
// What one run of a program works with, built once: the device's registry
// store, the settings, the subscriptions of the device, its media library,
// the connection manager and the few parsed feeds the screens hold. The
// window and every command-line run build one and hand it, or the parts of
// it they need, to screens and jobs.
#pragma once

#include "episodes/DownloadQueue.h"
#include "episodes/AutoDownload.h"
#include "episodes/EpisodeStateStore.h"
#include "library/MediaLibrary.h"
#include "net/CConnectionManager.h"
#include "platform/Registry.h"
#include "session/HeldFeeds.h"
#include "settings/CSettings.h"
#include "subscriptions/SubscriptionStore.h"

#include <QString>

class Session {
public:
    Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    /// Opens the device at the host root (empty: the one the environment
    /// names), loads its registry store and maps the folders the store names.
    /// Until then no device path maps to a host path and the store is empty
    /// and saves nowhere. False when the root folder cannot be made. The
    /// settings are loaded apart (CSettings::Load), when the program is ready
    /// for a first start's defaults.
    bool Open(const QString& hostRoot = QString());

    platform::Registry& Registry() { return m_registry; }
    CSettings& Settings() { return m_settings; }
    SubscriptionStore& Subscriptions() { return m_subscriptions; }
    const ChannelIndex& Channels() const { return m_subscriptions.Index(); }
    MediaLibrary& Library() { return m_library; }
    /// A channel's whole feed for a screen that shows it: read from the
    /// cache when needed, kept only for the channels shown last.
    HeldFeeds& Feeds() { return m_feeds; }
    CConnectionManager& Connections() { return m_connections; }
    DownloadQueue& Downloads() { return m_downloads; }
    /// Read on first use: ReloadIfChanged before looking at states.
    EpisodeStateStore& EpisodeStates() { return m_episodeStates; }
    /// Where an update in the window sends the new episodes: the download queue.
    AutoDownload& AutoDownloads() { return m_autoDownload; }

private:
    // First, so that everything built on the store goes before it.
    platform::Registry m_registry;
    CSettings m_settings;
    CConnectionManager m_connections;
    SubscriptionStore m_subscriptions;
    HeldFeeds m_feeds {m_subscriptions};
    EpisodeStateStore m_episodeStates {m_settings};
    AutoDownload m_autoDownload;
    // Before the settings and connections it downloads with go.
    DownloadQueue m_downloads;
    // Last, so that the library goes first at exit.
    MediaLibrary m_library;
};
