// SPDX-License-Identifier: MIT
#include "cli/CliSession.h"

#include "cli/CliCommand.h"
#include "platform/DeviceWriteLock.h"
#include "settings/CSettings.h"

CliSession::CliSession() = default;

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
        CliError(QStringLiteral("podcasts-cli: cannot load the settings"));
        return false;
    }
    SubscriptionStore& model = m_core.Subscriptions();
    const bool loaded = model.LoadTree();
    if (!model.LoadNotice().isEmpty())
        CliError(QStringLiteral("podcasts-cli: ") + model.LoadNotice());
    if (!loaded || !model.Tree()) {
        CliError(QStringLiteral("podcasts-cli: cannot read the subscription file %1")
                     .arg(CliEscape(m_core.Settings().GetSubscriptionFilePath())));
        return false;
    }
    return true;
}

bool CliSession::Save()
{
    if (m_core.Subscriptions().SaveTree())
        return true;
    CliError(QStringLiteral("podcasts-cli: cannot write the subscription file %1: %2")
                 .arg(CliEscape(m_core.Settings().GetSubscriptionFilePath()),
                     CliEscape(m_core.Subscriptions().SaveProblem())));
    return false;
}

Channel* CliSession::FindChannel(const QString& titleOrUrl) const
{
    const ChannelIndex& channels = m_core.Channels();
    if (Channel* c = channels.FindChannelByTitle(titleOrUrl))
        return c;
    if (Channel* c = channels.FindChannelByUrl(titleOrUrl))
        return c;
    CliError(QStringLiteral("podcasts-cli: no channel \"%1\"").arg(CliEscape(titleOrUrl)));
    return nullptr;
}

Feed* CliSession::LoadFeed(Channel* channel) const
{
    if (!channel)
        return nullptr;
    if (!channel->feed)
        SubscriptionStore::LoadFeed(channel);
    return channel->feed.get();
}

FeedItem* CliSession::FindEpisode(Feed* feed, const QString& index, int& exitCode) const
{
    bool ok = false;
    const int number = index.toInt(&ok);
    if (!ok) {
        CliError(QStringLiteral("podcasts-cli: \"%1\" is not an episode number").arg(CliEscape(index)));
        exitCode = 2;
        return nullptr;
    }
    const int count = feed ? int(feed->items.size()) : 0;
    if (number < 1 || number > count) {
        CliError(QStringLiteral("podcasts-cli: no episode %1 (the channel has %2)").arg(number).arg(count));
        exitCode = 2;
        return nullptr;
    }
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
