// SPDX-License-Identifier: MIT
// The channel the screens treat as selected: the episode list opens on it,
// and the channel list comes back to it.
#pragma once

#include <QString>

class SubscriptionStore;
struct Channel;

class ChannelSelection {
public:
    /// Follows the store's list: a record that leaves it is current no more.
    explicit ChannelSelection(SubscriptionStore& store);
    ~ChannelSelection();
    ChannelSelection(const ChannelSelection&) = delete;
    ChannelSelection& operator=(const ChannelSelection&) = delete;

    /// The given record when listed, else the first record, else none.
    void Set(Channel* record);
    /// The current record while it is listed, else the first (which becomes
    /// current), else none.
    Channel* Get();

    /// Reads the subscription file again when it changed on disk, keeping
    /// the current channel by its address; true when it did.
    bool ReloadIfChanged();
    /// Reads the subscription file as at a start (another file now), keeping
    /// the current channel by its address.
    void Reload();

private:
    QString CurrentUrl();
    void Refind(const QString& url);

    SubscriptionStore& m_store;
    Channel* m_current = nullptr;
};
