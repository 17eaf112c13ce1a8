// SPDX-License-Identifier: MIT
#include "session/Session.h"

#include "platform/Device.h"

Session::Session()
    : m_settings(m_registry)
    , m_connections(m_registry)
    , m_subscriptions(m_settings)
    , m_downloads(m_settings, m_connections)
    , m_library(m_settings)
{
    // New episodes found by an update in the window join the download queue.
    m_autoDownload.SetEnqueue([this](std::uint64_t channelId, FeedItem& episode) {
        if (const Channel* channel = Channel::Find(m_subscriptions.Channels(), channelId))
            m_downloads.Enqueue(channel->fileName, episode);
    });
}

bool Session::Open(const QString& hostRoot)
{
    const bool made = platform::Device::Open(hostRoot);
    m_registry.LoadFrom(platform::Device::RegistryFile());
    platform::Device::MapFoldersFrom(m_registry);
    return made;
}
