// SPDX-License-Identifier: MIT
#include "helpers/TestSession.h"

#include "settings/CSettings.h"
#include "subscriptions/Channel.h"
#include "subscriptions/SubscriptionStore.h"

// Opens a session on the device's root and subscribes channels in it directly, without a download.
// Only a reference to the device is kept, so the device must outlive the session.
TestSession::TestSession(const TempDevice& device)
    : m_device(device)
{
    Open(device.Root());
}

Channel* TestSession::AddChannel(const QString& title, const QString& url, const QByteArray& cachedFeed)
{
    auto entry = std::make_unique<ChannelEntry>();
    entry->title = entry->text = title;
    entry->xmlUrl = url.isEmpty() ? QStringLiteral("http://127.0.0.1/") + title : url;
    entry->kind = EntryKindChannel;
    std::unique_ptr<Channel> record = Channel::ForNewEntry(std::move(entry), Settings().GetXmlPath());
    // The record decides the cache path, so it is made first; the file is there before the store
    // gets the channel.
    if (!cachedFeed.isEmpty())
        m_device.WriteFile(record->CachePath(), cachedFeed);
    return Subscriptions().AddChannel(record);
}
