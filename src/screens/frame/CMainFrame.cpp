// SPDX-License-Identifier: MIT
#include "CMainFrame.h"

#include "net/CConnectionManager.h"
#include "platform/Device.h"
#include "platform/MessageLoop.h"
#include "platform/Messages.h"
#include "platform/Registry.h"
#include "platform/SingleInstance.h"
#include "platform/StringIds.h"
#include "platform/Strings.h"
#include "platform/Trace.h"
#include "screens/downloads/ExitWhileDownloading.h"
#include "screens/episodes/CEpisodeListDlg.h"
#include "screens/settings/COptionsDlg.h"
#include "screens/subscriptions/CChannelListDlg.h"
#include "screens/update/CUpdateFeedDlg.h"
#include "session/Session.h"
#include "settings/CSettings.h"
#include "settings/StorageLocations.h"
#include "settings/StorageProfileTable.h"
#include "ui/ControlHelpers.h"
#include "ui/SoftKeyBar.h"
#include "ui/WindowConstants.h"

#include <QEvent>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <algorithm>

using namespace ui;
using platform::Trace;

namespace {

constexpr int kFrameMenu = platform::MenuId::Frame;
constexpr int kAttempts = 25;
constexpr int kAttemptWaitMs = 100;
// How often a waiting link asks again whether the screen in front lets it open.
constexpr int kLinkRetryMs = 250;
// An outside save is a burst of changes (temporary file, previous copy,
// rename): it is looked at once the files have been quiet this long.
constexpr int kOutsideSettleMs = 300;
// How often a change that came while a job runs asks again.
constexpr int kOutsideRetryMs = 500;

bool ShowsChannelsOrSettings(const QWidget* screen)
{
    return qobject_cast<const CTobrinPlayerView*>(screen) || qobject_cast<const CChannelListDlg*>(screen)
        || qobject_cast<const CEpisodeListDlg*>(screen) || qobject_cast<const COptionsDlg*>(screen);
}

} // namespace

CMainFrame::CMainFrame(
    Session& session, platform::SingleInstance* instanceLock, TouchFeedback::DeviceFactory touchDevice)
    : m_session(session)
    , m_instanceLock(instanceLock)
    , m_screens(session)
    , m_touch(session.Registry(), std::move(touchDevice))
    , m_deviceRule(session.Settings())
{
    m_session.Settings().Load();
    m_view = std::make_unique<CTobrinPlayerView>(session, m_screens, m_touch);
}

CMainFrame::~CMainFrame()
{
    DestroyWindow();
    m_session.Settings().Save();
    m_view.reset();
}

platform::WindowHandle CMainFrame::Handle() const { return m_window ? m_window->Handle() : 0; }

bool CMainFrame::Create()
{
    if (m_window)
        return false;
    // The instance name is the window's title and the name the first
    // instance is found by.
    setWindowTitle(platform::Strings::Get(platform::StringId::AppTitle).left(255));
    m_window = std::make_unique<platform::MessageWindow>(
        [this](std::uint32_t m, platform::WPARAM w, platform::LPARAM l) { return Dispatch(m, w, l); });
    m_window->SetTopLevel(true);
    ControlHelpers::SetHandleOf(this, m_window->Handle());
    OnCreate();
    if (m_instanceLock && m_instanceLock->IsOwner()) {
        m_instanceLock->Listen([this](const QByteArray& request) { return OnInstanceRequest(request); });
    }
    return true;
}

bool CMainFrame::OnInstanceRequest(const QByteArray& request)
{
    if (request == "reload")
        return platform::Messages::Post(Handle(), platform::WM_RELOAD_REQUEST, 0, 0);
    if (request == "activate")
        return BringToFront();
    const FeedLink link = FeedLink::FromRequest(request);
    if (link.kind == FeedLink::Kind::None)
        return false;
    OpenLink(link);
    return true;
}

void CMainFrame::OpenLink(const FeedLink& link)
{
    if (link.kind == FeedLink::Kind::None || m_destroyed)
        return;
    BringToFront();
    // Opened from the message loop, never from inside the request's socket
    // handler: the screen it opens runs a loop of its own.
    m_links.push_back(link);
    platform::Messages::Post(Handle(), WM_OPEN_LINK, 0, 0);
}

void CMainFrame::OnOpenLink()
{
    if (m_links.empty() || m_destroyed)
        return;
    // Taken off first: while the screen it opens runs, the next link may come in.
    const FeedLink link = m_links.front();
    m_links.pop_front();
    if (m_view->OpenLink(link))
        return;
    m_links.push_front(link);
    QTimer::singleShot(
        kLinkRetryMs, this, [this] { platform::Messages::Post(Handle(), WM_OPEN_LINK, 0, 0); });
}

void CMainFrame::OnCreate()
{
    m_session.Library().AddFixedLibraryFolders();
    CSettings::MakePodcastsFolder();
    StorageLocations::StartupStorageCheck(m_session.Settings());
    m_session.Connections().StartWatching(Handle(), platform::WM_CONNECTED, platform::WM_CONNECTION_STATUS);
    // A storage folder coming or going is the card being inserted or removed.
    m_storageWatcher
        = std::make_unique<platform::StorageWatcher>(StorageProfileTable::StorageRoots(m_session.Registry()));
    m_storageWatcher->Start();
    ScreenFrame::ReplaceMenuBar(kFrameMenu, this, false, SHCMBF_HIDESIPBUTTON);
    m_view->CreateModeless(this);
    // After the view's first load, which makes the subscription file's
    // folder on a new device.
    WatchOutsideFiles();
    // Only while the main view is in front (no screen or box over it:
    // nothing the update changes is in use) and no download runs.
    m_updateSchedule = std::make_unique<UpdateSchedule>(
        m_session.Registry(),
        [this] { return m_updateClock ? m_updateClock() : QDateTime::currentDateTimeUtc(); },
        [this] { return !m_destroyed && ModalDepth() == 0 && !m_session.Downloads().IsRunning(); },
        [this] { RunIntervalUpdate(); });
    m_updateSchedule->Start();
    m_updateTimer = new QTimer(this);
    connect(m_updateTimer, &QTimer::timeout, this, [this] { TickIntervalUpdate(); });
    m_updateTimer->start(30000);
    OnScreenAreaResized();
    if (platform::MessageLoop* loop = platform::MessageLoop::Current())
        loop->AddIdleHandler([](int) { return false; });
}

void CMainFrame::OnScreenAreaResized()
{
    if (m_view && m_view->IsRunning()) {
        m_view->setGeometry(ScreenArea()->rect());
        m_view->update();
    }
}

void CMainFrame::WatchOutsideFiles()
{
    if (!m_outsideWatch) {
        m_outsideWatch = std::make_unique<QFileSystemWatcher>();
        m_outsideSettle = new QTimer(this);
        m_outsideSettle->setSingleShot(true);
        connect(m_outsideSettle, &QTimer::timeout, this, [this] { OnOutsideFilesChanged(); });
        const auto settle = [this] { m_outsideSettle->start(kOutsideSettleMs); };
        connect(m_outsideWatch.get(), &QFileSystemWatcher::fileChanged, this, settle);
        connect(m_outsideWatch.get(), &QFileSystemWatcher::directoryChanged, this, settle);
    }
    QStringList wanted;
    for (const QString& file : {m_session.Registry().FilePath(),
             platform::Device::ToHostPath(m_session.Settings().GetSubscriptionFilePath())}) {
        if (!file.isEmpty())
            wanted << file << QFileInfo(file).absolutePath();
    }
    // The subscription file moves with XmlPath.
    const QStringList watched = m_outsideWatch->files() + m_outsideWatch->directories();
    for (const QString& path : watched) {
        if (!wanted.contains(path))
            m_outsideWatch->removePath(path);
    }
    for (const QString& path : wanted) {
        if (!watched.contains(path) && QFileInfo::exists(path))
            m_outsideWatch->addPath(path);
    }
}

void CMainFrame::OnOutsideFilesChanged()
{
    if (m_destroyed)
        return;
    // A replaced file has left the watch; a new folder may be there now.
    WatchOutsideFiles();
    if (!OutsideChangesMayApply()) {
        m_outsideSettle->start(kOutsideRetryMs);
        return;
    }
    PickUpOutsideChanges();
}

bool CMainFrame::OutsideChangesMayApply() const
{
    if (m_destroyed || !m_view || !m_view->IsRunning() || ModalDepth() != ScreenCount())
        return false;
    const QList<QWidget*> screens = OpenScreens();
    return std::all_of(screens.begin(), screens.end(), ShowsChannelsOrSettings);
}

bool CMainFrame::PickUpOutsideChanges()
{
    if (!OutsideChangesMayApply())
        return false;
    const QString xmlPath = m_session.Settings().GetXmlPath();
    const bool settings = m_session.Settings().Reload();
    bool channels = false;
    if (m_session.Settings().GetXmlPath() != xmlPath) {
        // Another subscription file: read as at a start, keeping the channel
        // the screens had by its address.
        m_screens.Current().Reload();
        channels = true;
        WatchOutsideFiles();
    } else {
        channels = m_screens.Current().ReloadIfChanged();
    }
    if (!settings && !channels)
        return false; // this program's own save, or nothing that it keeps
    SendToOpenScreens(platform::WM_REFRESH_LIST, 0, 0);
    return true;
}

void CMainFrame::changeEvent(QEvent* event)
{
    DeviceWindow::changeEvent(event);
    // A change the watch missed (a full watch table, a file edited in
    // place elsewhere) shows when the user comes back.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && m_outsideSettle)
        m_outsideSettle->start(kOutsideSettleMs);
}

void CMainFrame::OnCloseRequested() { platform::Messages::Post(Handle(), platform::WM_CLOSE, 0, 0); }

void CMainFrame::SendToOpenScreens(std::uint32_t message, platform::WPARAM wParam, platform::LPARAM lParam)
{
    QList<QPointer<QWidget>> screens;
    for (QWidget* screen : OpenScreens())
        screens.append(screen);
    for (const QPointer<QWidget>& screen : screens) {
        const platform::WindowHandle handle = screen ? ControlHelpers::HandleOf(screen) : 0;
        if (handle != 0)
            platform::Messages::Send(handle, message, wParam, lParam);
    }
}

bool CMainFrame::BringToFront()
{
    if (isMinimized())
        showNormal();
    show();
    raise();
    activateWindow();
    return isVisible();
}

platform::LRESULT CMainFrame::Dispatch(
    std::uint32_t message, platform::WPARAM wParam, platform::LPARAM lParam)
{
    switch (message) {
    case platform::WM_CLOSE:
        // A download in progress asks first; No keeps the window.
        if (!ExitWhileDownloading::Confirm(this, m_session, OpenScreens()))
            return 0;
        DestroyWindow();
        return 0;
    case platform::WM_COMMAND: {
        const int id = int(wParam & 0xFFFF);
        if (id == ID_APP_EXIT) {
            Trace::Tob(QStringLiteral("CMainFrame::OnFileExit"), QStringLiteral("Quit"));
            platform::Messages::Post(Handle(), platform::WM_CLOSE, 0, 0);
            return 0;
        }
        if (id == ID_FILE_NEW)
            return 0; // consumed: the frame has no new document
        if (id == ID_APP_ABOUT || id == ID_OPTIONS)
            return platform::Messages::Send(m_view->Handle(), platform::WM_COMMAND, platform::WPARAM(id), 0);
        // Everything else, the update-all command among it, is the view's.
        return platform::Messages::Send(m_view->Handle(), platform::WM_COMMAND, wParam, lParam);
    }
    case platform::WM_DEVICECHANGE:
        // The frame's rule first, so that the screens see the storage choice
        // it leaves; then every open screen applies its own, foremost first.
        m_deviceRule.OnDeviceChanged(wParam);
        SendToOpenScreens(message, wParam, lParam);
        return 0;
    case platform::WM_CONNECTED:
        m_connected = true;
        return 0;
    case platform::WM_CONNECTION_STATUS:
        return OnDisconnected(wParam);
    case platform::WM_WAKEUP:
        m_deviceRule.OnWakeUp();
        return 0;
    case platform::WM_RELOAD_REQUEST:
        OnChannelRefresh();
        return 0;
    case WM_OPEN_LINK:
        OnOpenLink();
        return 0;
    default:
        return 0;
    }
}

platform::LRESULT CMainFrame::OnDisconnected(platform::WPARAM status)
{
    if (m_busy)
        return 0;
    m_busy = true;
    const platform::WindowHandle front = ForemostHandle();
    if (front != 0) {
        if (status == platform::CONNECTION_STATUS_DISCONNECTED
            || status == platform::CONNECTION_STATUS_CANCELED) {
            platform::Messages::Send(front, platform::WM_NETWORK_LOST, 0, 0);
            m_session.Connections().Release();
        } else if (status == platform::CONNECTION_STATUS_SUSPENDED) {
            m_session.Connections().Release();
        }
    }
    m_busy = false;
    m_connected = false;
    return 0;
}

void CMainFrame::SetUpdateClock(UpdateSchedule::Clock clock)
{
    m_updateClock = std::move(clock);
    if (m_updateSchedule)
        m_updateSchedule->Start();
}

bool CMainFrame::TickIntervalUpdate() { return m_updateSchedule && m_updateSchedule->Tick(); }

void CMainFrame::RunIntervalUpdate()
{
    std::unique_ptr<CUpdateFeedDlg> update = CUpdateFeedDlg::ForAllChannels(m_session);
    update->SetQuiet(true);
    update->Run(this);
    const bool ran = update->Update().IsFinished() && update->Update().Total() > 0;
    update.reset();
    if (!ran)
        return;
    // A failed save is tried again by the next update; nothing to ask here.
    m_session.Subscriptions().SaveTree();
    std::vector<Channel*> all;
    for (const auto& record : m_session.Subscriptions().Channels())
        all.push_back(record.get());
    m_session.AutoDownloads().AfterUpdate(m_session.Settings(), m_session.EpisodeStates(), all);
    OnChannelRefresh();
}

void CMainFrame::OnChannelRefresh()
{
    const QString where = QStringLiteral("CMainFrame::OnChannelRefresh");
    Trace::Tob(where, QStringLiteral("Reload Episode List ========[Step 2]"));
    // What another program saved is read first, when the screens allow it.
    PickUpOutsideChanges();
    platform::Messages::Post(ForemostHandle(), platform::WM_REFRESH_LIST, 0, 0);
    Trace::Tob(where, QStringLiteral("Reload Episode List ========[Step 3]"));
}

void CMainFrame::DestroyWindow()
{
    if (m_destroyed || !m_window)
        return;
    m_destroyed = true;
    // The frame goes first, then its child, the main view, whose end ends the run.
    Trace::Tob(QStringLiteral("CMainFrame::OnDestroy"), QStringLiteral("Quit"));
    m_view->DestroyWindow();
    m_storageWatcher.reset();
    m_outsideWatch.reset();
    if (m_outsideSettle)
        m_outsideSettle->stop();
    RemoveMenuBar(this);
    hide();
    m_window.reset();
    ControlHelpers::SetHandleOf(this, 0);
}

QString CMainFrame::InstanceProblem(const platform::SingleInstance* lock)
{
    return lock ? lock->Problem() : QString();
}

int CMainFrame::ActivatePreviousInstance(std::unique_ptr<platform::SingleInstance>& lock,
    const QString& commandLine, const QByteArray& openRequest)
{
    const QString name = platform::Strings::Get(platform::StringId::AppTitle).left(259);
    if (name.isEmpty())
        return platform::SingleInstance::kEFail;
    const bool reload = commandLine.compare(QLatin1String("-reload"), Qt::CaseInsensitive) == 0;
    // At start the device is not open yet: the root is the one it will open.
    const QString root = platform::Device::Root().isEmpty() ? platform::Device::RootFromEnvironment()
                                                            : platform::Device::Root();
    lock = std::make_unique<platform::SingleInstance>(name, root);
    bool refused = false;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        const int acquired = lock->TryAcquire();
        if (acquired < 0)
            return acquired;
        if (acquired == 1)
            return 0; // the first instance: the lock stays held for the run
        if (reload) {
            const auto sent = lock->Send("reload", false);
            if (sent == platform::SingleInstance::SendResult::Sent) {
                Trace::Tob(QStringLiteral("CMainFrame::ActivatePreviousInstance"),
                    QStringLiteral("Reload Episode List ========[Step 1]"));
                return 1;
            }
        } else {
            const auto sent = lock->Send(openRequest.isEmpty() ? QByteArray("activate") : openRequest, true);
            if (sent == platform::SingleInstance::SendResult::Sent)
                return 1;
            if (sent == platform::SingleInstance::SendResult::TooLong)
                return platform::SingleInstance::kEAbort;
            if (sent == platform::SingleInstance::SendResult::Failed) {
                refused = true;
                continue; // found but not brought forward: try again at once
            }
        }
        // The other instance is still starting: its window is not there yet.
        QThread::msleep(kAttemptWaitMs);
    }
    // A window that was reached and did not take the request is running on
    // this device: a second one beside it would write the same files.
    return refused ? platform::SingleInstance::kEAbort : 0;
}
