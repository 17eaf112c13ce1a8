// SPDX-License-Identifier: MIT
#include "ProgramScreens.h"

#include "screens/CAboutDlg.h"
#include "screens/CChannelListDlg.h"
#include "screens/CEnterUrlDlg.h"
#include "screens/COnlineSearchDlg.h"
#include "screens/CUpdateFeedDlg.h"
#include "screens/PropertiesScreen.h"

std::unique_ptr<ui::ScreenFrame> ProgramScreens::Create(int command)
{
    switch (command) {
    case ui::ID_PODCAST:
        return std::make_unique<CChannelListDlg>(*this);
    case ui::ID_APP_ABOUT:
        return std::make_unique<CAboutDlg>();
    case ui::ID_UPDATE_ALL:
        return CUpdateFeedDlg::ForAllChannels();
    case CChannelListDlg::ID_UPDATE:
        // The caller names the channels.
        return std::make_unique<CUpdateFeedDlg>();
    case CChannelListDlg::ID_ENTER_URL:
        return std::make_unique<CEnterUrlDlg>();
    case CChannelListDlg::ID_ONLINE_SEARCH:
        return std::make_unique<COnlineSearchDlg>(*this);
    case CChannelListDlg::ID_PROPERTIES:
        return std::make_unique<ui::PropertiesScreen>();
    default:
        // The episode list, recent downloads, library, options, online search
        // and OPML import and export join here as they are built.
        return nullptr;
    }
}
