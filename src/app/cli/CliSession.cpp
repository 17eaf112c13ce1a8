// SPDX-License-Identifier: MIT
#include "cli/CliSession.h"

#include "cli/CliCommand.h"
#include "cli/CliText.h"
#include "platform/DeviceWriteLock.h"
#include "settings/CSettings.h"

// Loads the device's settings and subscription tree for one command and looks up channels, feeds
// and episodes in them. Open comes first, as it fills the session that the lookups and Save work
// on; Save writes the tree and the destructor the settings. Failed loads, saves and lookups by
// title or number are told on standard error here, so a command has only its exit code left to
// choose.
CliSession::CliSession() = default;

// The body runs before the members are destroyed, so a write lock taken by Open is still held
// while the settings are written.
CliSession::~CliSession() { m_core.Settings().Save(); }

bool CliSession::Open(Access access)
{
    if (!CliOpenDevice(m_core))
        return false;
    if (access == Access::Write) {
        m_lock = std::make_unique<platform::DeviceWriteLock>();
        if (!m_lock->IsHeld()) {
            CliError(QStringLiteral("podcasts-cli: ") + CliEscape(m_lock->Problem()));
            return false;
        }
    }
    if (!m_core.Settings().Load()) {
        CliError(QStringLiteral("podcasts-cli: ") + CliText(platform::StringId::CliCannotLoadSettings));
        return false;
    }
    SubscriptionStore& model = m_core.Subscriptions();
    const bool loaded = model.LoadTree();
    // A notice can come with a load that succeeded, so it is printed apart from the check that
    // ends the command.
    if (!model.LoadNotice().isEmpty())
        CliError(QStringLiteral("podcasts-cli: ") + model.LoadNotice());
    if (!loaded || !model.Tree()) {
        CliError(QStringLiteral("podcasts-cli: ")
            + CliText(platform::StringId::CliCannotReadSubscriptionFile,
                {CliEscape(m_core.Settings().GetSubscriptionFilePath())}));
        return false;
    }
    return true;
}

bool CliSession::Save()
{
    if (m_core.Subscriptions().SaveTree())
        return true;
    CliError(QStringLiteral("podcasts-cli: ")
        + CliText(platform::StringId::CliCannotWriteSubscriptionFile,
            {CliEscape(m_core.Settings().GetSubscriptionFilePath()),
                CliEscape(m_core.Subscriptions().SaveProblem())}));
    return false;
}

Channel* CliSession::FindChannel(const QString& titleOrUrl) const
{
    const ChannelIndex& channels = m_core.Channels();
    // The title wins: the address is compared only when no title matches.
    if (Channel* c = channels.FindChannelByTitle(titleOrUrl))
        return c;
    if (Channel* c = channels.FindChannelByUrl(titleOrUrl))
        return c;
    CliError(QStringLiteral("podcasts-cli: ")
        + CliText(platform::StringId::CliNoChannel, {CliEscape(titleOrUrl)}));
    return nullptr;
}

Feed* CliSession::LoadFeed(Channel* channel) const
{
    if (!channel)
        return nullptr;
    // A feed already in memory is kept, so item pointers handed out earlier are not replaced by a
    // second load. The channel goes on owning it.
    if (!channel->feed)
        SubscriptionStore::LoadFeed(channel);
    return channel->feed.get();
}

FeedItem* CliSession::FindEpisode(Feed* feed, const QString& index, int& exitCode) const
{
    bool ok = false;
    const int number = index.toInt(&ok);
    if (!ok) {
        CliError(QStringLiteral("podcasts-cli: ")
            + CliText(platform::StringId::CliNotAnEpisodeNumber, {CliEscape(index)}));
        exitCode = 2;
        return nullptr;
    }
    // A null feed counts as having no episodes, so every number is refused before the pointer is
    // used.
    const int count = feed ? int(feed->items.size()) : 0;
    if (number < 1 || number > count) {
        CliError(QStringLiteral("podcasts-cli: ")
            + CliText(
                platform::StringId::CliNoEpisodeNumber, {QString::number(number), QString::number(count)}));
        exitCode = 2;
        return nullptr;
    }
    // With 3 items, "3" passes the range check and gives items[2].
    return feed->items[size_t(number - 1)].get();
}

QString ChannelStatusName(int status)
{
    switch (status) {
    case ChannelStatusAvailable:
        return QStringLiteral("available");
    case ChannelStatusSync:
        return QStringLiteral("sync");
    case ChannelStatusInvalid:
        return QStringLiteral("invalid");
    case ChannelStatusNeverFetched:
        return QStringLiteral("new");
    default:
        return QStringLiteral("none");
    }
}
