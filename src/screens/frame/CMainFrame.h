// SPDX-License-Identifier: MIT
// The program's one top-level window: it hosts the main view, owns the
// settings for the run, and receives the program-wide events (storage
// changes, network changes, wake-up, a second start's reload request).
#pragma once

#include "episodes/UpdateSchedule.h"
#include "platform/StorageWatcher.h"
#include "screens/frame/CTobrinPlayerView.h"
#include "screens/frame/ProgramScreens.h"
#include "screens/frame/TouchFeedback.h"
#include "settings/DeviceChangeRule.h"
#include "subscriptions/FeedLink.h"
#include "ui/DeviceWindow.h"

#include <deque>
#include <memory>

class QFileSystemWatcher;
class QTimer;

namespace platform {
class MessageWindow;
class SingleInstance;
} // namespace platform

class Session;

class CMainFrame final : public ui::DeviceWindow {
    Q_OBJECT
public:
    /// A link handed to the program is waiting to be opened.
    static constexpr std::uint32_t WM_OPEN_LINK = platform::WM_USER + 201;

    /// Creates and loads the settings store. The screens work on the
    /// session, which must outlive the frame.
    /// The first instance's lock (see ActivatePreviousInstance), when it
    /// holds one, hears a later start's requests once the window exists.
    explicit CMainFrame(Session& session, platform::SingleInstance* instanceLock = nullptr,
        TouchFeedback::DeviceFactory touchDevice = {});
    /// Saves and frees the settings, then the main view goes.
    ~CMainFrame() override;

    /// Creates the window: the creation sequence, the menu bar, the main view.
    bool Create();
    platform::WindowHandle Handle() const;
    CTobrinPlayerView& View() { return *m_view; }
    bool IsConnected() const { return m_connected; }

    /// Handles one message as the frame's window procedure.
    platform::LRESULT Dispatch(std::uint32_t message, platform::WPARAM wParam, platform::LPARAM lParam);

    /// A later start's request over the single-instance channel ("activate",
    /// "reload", or a link's open request); true when it was carried out.
    bool OnInstanceRequest(const QByteArray& request);
    /// Comes forward and opens the link as soon as the screen in front allows.
    void OpenLink(const FeedLink& link);

    /// 0: no other instance, this one may start; 1: another instance was
    /// brought forward, asked to reload or handed the open request;
    /// negative: failure (SingleInstance::kEAbort: another instance was
    /// reached and did not take the request). The lock is the caller's: the
    /// first instance keeps it for the whole run.
    static int ActivatePreviousInstance(std::unique_ptr<platform::SingleInstance>& lock,
        const QString& commandLine, const QByteArray& openRequest = {});
    /// Why ActivatePreviousInstance failed, in words for the user.
    static QString InstanceProblem(const platform::SingleInstance* lock);

    /// Takes what another program (podcasts-cli) saved to the settings store
    /// or the subscription file, when the screens in front allow it; false
    /// when it has to wait (a job or a message box is in front) or nothing
    /// changed. The screens that show channels or settings are told to
    /// refresh.
    bool PickUpOutsideChanges();

    /// The clock of the update every UpdateIntervalMinutes (tests set their own).
    void SetUpdateClock(UpdateSchedule::Clock clock);
    /// One look at the interval update, as its timer makes every half minute;
    /// true when it ran.
    bool TickIntervalUpdate();

protected:
    void OnCloseRequested() override;
    void OnScreenAreaResized() override;
    void changeEvent(QEvent* event) override;

private:
    void OnCreate();
    void DestroyWindow();
    platform::LRESULT OnDisconnected(platform::WPARAM status);
    void OnChannelRefresh();
    void OnOpenLink();
    bool BringToFront();
    /// Sends to every open screen, foremost first. A handler may end screens
    /// (a nested loop runs), so each is sent to only while it is still open.
    void SendToOpenScreens(std::uint32_t message, platform::WPARAM wParam, platform::LPARAM lParam);
    /// Watches the store and the subscription file, and their folders: a
    /// save replaces the file by a rename, which drops the file's own watch.
    void WatchOutsideFiles();
    /// Every channel updated by the window itself: the quiet update screen,
    /// then the subscriptions saved and the new episodes queued.
    void RunIntervalUpdate();
    void OnOutsideFilesChanged();
    /// Only the main view, the channel list, the episode list and Options
    /// are open, with nothing over them: no job holds values or channels of
    /// its start that a reload would change.
    bool OutsideChangesMayApply() const;

    Session& m_session;
    platform::SingleInstance* m_instanceLock;
    /// The screens the view opens; it outlives the view.
    ProgramScreens m_screens;
    /// The main view's buttons play it; it outlives the view.
    TouchFeedback m_touch;
    std::unique_ptr<CTobrinPlayerView> m_view;
    std::unique_ptr<platform::MessageWindow> m_window;
    DeviceChangeRule m_deviceRule;
    std::unique_ptr<platform::StorageWatcher> m_storageWatcher;
    std::deque<FeedLink> m_links;
    std::unique_ptr<QFileSystemWatcher> m_outsideWatch;
    QTimer* m_outsideSettle = nullptr;
    UpdateSchedule::Clock m_updateClock;
    std::unique_ptr<UpdateSchedule> m_updateSchedule;
    QTimer* m_updateTimer = nullptr;
    bool m_busy = false;
    bool m_connected = false;
    bool m_destroyed = false;
};
