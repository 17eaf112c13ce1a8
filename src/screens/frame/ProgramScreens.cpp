// SPDX-License-Identifier: MIT
#include "ProgramScreens.h"

#include "screens/downloads/CDownloadsDlg.h"
#include "screens/episodes/CDownloadFileDlg.h"
#include "screens/episodes/CEpisodeListDlg.h"
#include "screens/frame/CAboutDlg.h"
#include "screens/library/CLastPodcastDlg.h"
#include "screens/library/CLibraryDlg.h"
#include "screens/library/LibraryRows.h"
#include "screens/search/COnlineSearchDlg.h"
#include "screens/search/COpmlImportDlg.h"
#include "screens/settings/COptionsDlg.h"
#include "screens/shared/CKFileDialog.h"
#include "screens/shared/PropertiesScreen.h"
#include "screens/subscriptions/CChannelListDlg.h"
#include "screens/subscriptions/CEditChannelDlg.h"
#include "screens/subscriptions/CEnterUrlDlg.h"
#include "screens/subscriptions/CImportSourceDlg.h"
#include "screens/update/CUpdateFeedDlg.h"
#include "session/Session.h"

// Maps command numbers to newly made screens. The constructor ties the factory to one session and
// starts the channel selection that the list screens share. Create then passes each screen what it
// works on: the session for those that need data, the shared selection for the channel, episode
// and library lists, and the factory itself for screens that open others. The library screen keeps
// references to both the selection and the factory, so this object must outlive the screens it
// makes.
ProgramScreens::ProgramScreens(Session& session)
    : m_session(session)
    , m_current(session.Subscriptions())
{
}

// Nothing is cached: each call builds a new screen that the caller owns, so asking twice for one
// command gives two independent screens. A command without a case yields null, which the caller
// has to test for.
std::unique_ptr<ui::ScreenFrame> ProgramScreens::Create(int command)
{
    switch (command) {
    case ui::ID_PODCAST:
        return std::make_unique<CChannelListDlg>(m_session, m_current, *this);
    case ui::ID_APP_ABOUT:
        return std::make_unique<CAboutDlg>();
    // Unlike ID_UPDATE below, this screen comes from a named maker that already covers all
    // channels, so the caller has none to name.
    case ui::ID_UPDATE_ALL:
        return CUpdateFeedDlg::ForAllChannels(m_session);
    case ui::ID_UPDATE:
        // The caller names the channels.
        return std::make_unique<CUpdateFeedDlg>(m_session);
    case ui::ID_ENTER_URL:
        return std::make_unique<CEnterUrlDlg>(m_session);
    case ui::ID_EDIT_CHANNEL:
        return std::make_unique<CEditChannelDlg>(m_session);
    case ui::ID_ONLINE_SEARCH:
        return std::make_unique<COnlineSearchDlg>(m_session, *this);
    case ui::ID_CHANNEL_PROPERTIES:
        return std::make_unique<ui::PropertiesScreen>();
    case ui::ID_EPISODE_LIST:
        return std::make_unique<CEpisodeListDlg>(m_session, m_current, *this);
    case ui::ID_DOWNLOAD:
        // The caller names the episode.
        return std::make_unique<CDownloadFileDlg>(m_session);
    case ui::ID_DOWNLOADS:
        return std::make_unique<CDownloadsDlg>(m_session);
    case ui::ID_LAST_PODCASTS:
        return std::make_unique<CLastPodcastDlg>(m_session, *this);
    case ui::ID_LIBRARY:
        return std::make_unique<CLibraryDlg>(m_session, m_current, *this);
    case ui::ID_PROPERTIES:
        // A file's properties in the library screens.
        return std::make_unique<ui::PropertiesScreen>();
    case ui::ID_OPTIONS:
        return std::make_unique<COptionsDlg>(m_session);
    case ui::ID_OPML_IMPORT:
        return std::make_unique<CImportSourceDlg>();
    // The two kinds of import source are constants of CImportSourceDlg but share this switch with
    // the ui commands, so their values must differ from every other case or the switch does not
    // compile.
    case CImportSourceDlg::kSelectFile:
    case ui::ID_OPML_EXPORT:
        // The caller sets the chooser up for its file.
        return std::make_unique<CKFileDialog>(m_session.Registry());
    case CImportSourceDlg::kEnterUrl:
        return std::make_unique<COpmlImportDlg>(m_session, *this);
    case ui::ID_RESULT_PROPERTIES:
        return std::make_unique<ui::PropertiesScreen>();
    default:
        return nullptr;
    }
}
