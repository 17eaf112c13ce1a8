// SPDX-License-Identifier: MIT
// Posted window messages: any thread posts (message, wParam, lParam) to a
// window handle; the window's thread receives it in its event loop.
#pragma once

#include "platform/MessageTypes.h"

#include <QObject>

#include <cstdint>
#include <functional>

namespace platform {

// Window system messages the program handles.
inline constexpr std::uint32_t WM_DESTROY = 0x0002;
inline constexpr std::uint32_t WM_SIZE = 0x0005;
inline constexpr std::uint32_t WM_ACTIVATE = 0x0006;
inline constexpr std::uint32_t WM_CLOSE = 0x0010;
inline constexpr std::uint32_t WM_QUIT = 0x0012;
inline constexpr std::uint32_t WM_SETTINGCHANGE = 0x001A;
inline constexpr std::uint32_t WM_NEXTDLGCTL = 0x0028;
inline constexpr std::uint32_t WM_NOTIFY = 0x004E;
inline constexpr std::uint32_t WM_INITDIALOG = 0x0110;
inline constexpr std::uint32_t WM_COMMAND = 0x0111;
inline constexpr std::uint32_t WM_TIMER = 0x0113;
inline constexpr std::uint32_t WM_VSCROLL = 0x0115;
inline constexpr std::uint32_t WM_INITMENUPOPUP = 0x0117;
inline constexpr std::uint32_t WM_LBUTTONDOWN = 0x0201;
inline constexpr std::uint32_t WM_DEVICECHANGE = 0x0219;
inline constexpr std::uint32_t WM_HOTKEY = 0x0312;
inline constexpr std::uint32_t WM_USER = 0x0400;

inline constexpr WPARAM DBT_DEVICEARRIVAL = 0x8000;
inline constexpr WPARAM DBT_DEVICEREMOVECOMPLETE = 0x8004;

// The program's own messages.
inline constexpr std::uint32_t WM_UPDATE_RUN_FINISHED = WM_USER + 1; // update worker -> update screen
inline constexpr std::uint32_t WM_NETWORK_LOST = WM_USER + 3; // main frame -> foremost screen
inline constexpr std::uint32_t WM_UPDATE_PROGRESS = WM_USER + 5; // update worker -> owner: text or bar moved
inline constexpr std::uint32_t WM_CONNECTED = WM_USER + 100; // watcher -> main frame, wParam 16
inline constexpr std::uint32_t WM_CONNECTION_STATUS = WM_USER + 101; // wParam: a status below
inline constexpr std::uint32_t WM_WAKEUP = WM_USER + 102; // watcher -> main frame
inline constexpr std::uint32_t WM_RELOAD_REQUEST = WM_USER + 200; // second instance -> main frame
inline constexpr std::uint32_t WM_REFRESH_LIST = WM_USER + 301; // main frame -> foremost screen
inline constexpr std::uint32_t WM_DOWNLOAD_DONE = WM_USER + 4000; // transfer -> owner, once
inline constexpr std::uint32_t WM_DOWNLOAD_FEED_STATUS = WM_USER + 4001; // transfer -> owner, per block

// Connection statuses of WM_CONNECTED and WM_CONNECTION_STATUS.
inline constexpr WPARAM CONNECTION_STATUS_CONNECTED = 0x10;
inline constexpr WPARAM CONNECTION_STATUS_SUSPENDED = 0x11;
inline constexpr WPARAM CONNECTION_STATUS_DISCONNECTED = 0x20;
inline constexpr WPARAM CONNECTION_STATUS_CANCELED = 0x22;

/// Receives the messages posted or sent to its handle, on the thread it
/// lives in. A screen or the main frame owns one and routes to its handler.
class MessageWindow : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<LRESULT(std::uint32_t message, WPARAM wParam, LPARAM lParam)>;

    explicit MessageWindow(Handler handler, QObject* parent = nullptr);
    ~MessageWindow() override;

    WindowHandle Handle() const { return m_handle; }
    /// Top-level windows receive broadcasts (the device-change message).
    void SetTopLevel(bool topLevel);
    bool IsTopLevel() const;

protected:
    bool event(QEvent* event) override;

private:
    friend class Messages;
    Handler m_handler;
    WindowHandle m_handle;
};

class Messages {
public:
    /// Queues the message for the window; false when there is no such window.
    static bool Post(WindowHandle window, std::uint32_t message, WPARAM wParam = 0, LPARAM lParam = 0);
    /// Runs the window's handler and returns its result: directly on the
    /// window's thread, else waiting for that thread. 0 when there is no window.
    static LRESULT Send(WindowHandle window, std::uint32_t message, WPARAM wParam = 0, LPARAM lParam = 0);
    /// Posts to every top-level window.
    static void Broadcast(std::uint32_t message, WPARAM wParam = 0, LPARAM lParam = 0);
    static bool IsWindow(WindowHandle window);
};

} // namespace platform
