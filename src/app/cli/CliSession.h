// SPDX-License-Identifier: MIT
// What every subscription command needs: the settings and the subscriptions
// of the same device the window uses, loaded for the command and saved after.
#pragma once

#include "session/Session.h"

#include <QString>

#include <memory>

namespace platform {
class DeviceWriteLock;
}

struct Channel;
struct Feed;
struct FeedItem;

class CliSession {
public:
    CliSession();
    /// Saves the settings (the subscription file is saved by the commands
    /// that change it).
    ~CliSession();
    CliSession(const CliSession&) = delete;
    CliSession& operator=(const CliSession&) = delete;

    /// Whether the command changes the subscription file.
    enum class Access { Read, Write };
    /// False (with the reason on standard error) when the subscriptions
    /// cannot be loaded. A writing command holds the device's write lock from
    /// here to its end, so no other writer saves between its load and its save.
    bool Open(Access access);
    bool Save();
    /// The channel with this exact title, or its feed address; none with a
    /// message on standard error, and the command then ends with 2: a name
    /// the user typed was not understood.
    Channel* FindChannel(const QString& titleOrUrl) const;
    /// The channel's feed, read from its cached file when it is not in
    /// memory yet; none when the channel has no readable cached feed.
    Feed* LoadFeed(Channel* channel) const;
    /// Episode INDEX (1-based) of the feed; none with a message on standard
    /// error and `exitCode` 2 (a usage error, whether the text is no number or
    /// a number out of range).
    FeedItem* FindEpisode(Feed* feed, const QString& index, int& exitCode) const;

    /// What the command works on.
    Session& Core() { return m_core; }
    SubscriptionStore& Subscriptions() { return m_core.Subscriptions(); }

private:
    Session m_core;
    std::unique_ptr<platform::DeviceWriteLock> m_lock;
};

/// "available", "sync", "invalid" or "new" for a channel's status picture.
QString ChannelStatusName(int status);
