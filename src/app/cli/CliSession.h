// SPDX-License-Identifier: MIT
// What every subscription command needs: the settings and the subscriptions
// of the same device the window uses, loaded for the command and saved after.
#pragma once

#include <QString>

struct Channel;

class CliSession {
public:
    CliSession();
    /// Saves the settings (the subscription file is saved by the commands
    /// that change it).
    ~CliSession();
    CliSession(const CliSession&) = delete;
    CliSession& operator=(const CliSession&) = delete;

    /// False (with the reason on standard error) when the subscriptions
    /// cannot be loaded.
    bool Open();
    bool Save();
    /// The channel with this exact title, or its feed address; none with a
    /// message on standard error.
    Channel* FindChannel(const QString& titleOrUrl) const;
};

/// "available", "sync", "invalid" or "new" for a channel's status picture.
QString ChannelStatusName(int status);
