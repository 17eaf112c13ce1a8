// SPDX-License-Identifier: MIT
#include "cli/CliSession.h"

#include "cli/CliCommand.h"
#include "settings/CSettings.h"
#include "subscriptions/AppModel.h"

CliSession::CliSession() = default;

CliSession::~CliSession() { CSettings::SaveAndDestroy(); }

bool CliSession::Open()
{
    if (!CliOpenDevice())
        return false;
    if (!CSettings::CreateAndLoad()) {
        CliError(QStringLiteral("podcasts-cli: cannot load the settings"));
        return false;
    }
    AppModel& model = AppModel::Instance();
    const bool loaded = model.LoadTree();
    if (!model.LoadNotice().isEmpty())
        CliError(QStringLiteral("podcasts-cli: ") + model.LoadNotice());
    if (!loaded || !model.Tree()) {
        CliError(QStringLiteral("podcasts-cli: cannot read the subscription file %1")
                     .arg(CSettings::GetSubscriptionFilePath()));
        return false;
    }
    return true;
}

bool CliSession::Save()
{
    if (AppModel::Instance().SaveTree())
        return true;
    CliError(QStringLiteral("podcasts-cli: cannot write the subscription file %1")
                 .arg(CSettings::GetSubscriptionFilePath()));
    return false;
}

Channel* CliSession::FindChannel(const QString& titleOrUrl) const
{
    AppModel& model = AppModel::Instance();
    if (Channel* c = model.FindChannelByTitle(titleOrUrl))
        return c;
    if (Channel* c = model.FindChannelByUrl(titleOrUrl))
        return c;
    CliError(QStringLiteral("podcasts-cli: no channel \"%1\"").arg(titleOrUrl));
    return nullptr;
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
