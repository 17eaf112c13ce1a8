// SPDX-License-Identifier: MIT
// The window system's vocabulary that screens and controls share: message-box
// results and styles, the commands every screen knows, window styles, scroll
// and notification codes, and the four constants that describe a screen.
#pragma once

#include "platform/CommandIds.h"

#include <cstdint>

class QWidget;

namespace ui {

// Results of a message box and the standard commands.
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDABORT = 3;
inline constexpr int IDRETRY = 4;
inline constexpr int IDIGNORE = 5;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

// Message box styles.
inline constexpr unsigned MB_OK = 0x0;
inline constexpr unsigned MB_OKCANCEL = 0x1;
inline constexpr unsigned MB_ABORTRETRYIGNORE = 0x2;
inline constexpr unsigned MB_YESNOCANCEL = 0x3;
inline constexpr unsigned MB_YESNO = 0x4;
inline constexpr unsigned MB_RETRYCANCEL = 0x5;
inline constexpr unsigned MB_ICONERROR = 0x10;
inline constexpr unsigned MB_ICONQUESTION = 0x20;
inline constexpr unsigned MB_ICONWARNING = 0x30;
inline constexpr unsigned MB_ICONINFORMATION = 0x40;
inline constexpr unsigned MB_DEFBUTTON2 = 0x100;
inline constexpr unsigned MB_SETFOREGROUND = 0x10000;
inline constexpr unsigned MB_TOPMOST = 0x40000;

// Menu bar flags: the bar shows no input-panel button.
inline constexpr unsigned SHCMBF_HIDESIPBUTTON = 0x4;

// The command and menu numbers, named in the menus they come from; ui::ID_MAIN
// and the like read as before.
using namespace platform::CommandId;

// Window styles the screens pass to controls they create.
inline constexpr std::uint32_t WS_CHILD = 0x40000000;
inline constexpr std::uint32_t WS_VISIBLE = 0x10000000;
inline constexpr std::uint32_t WS_BORDER = 0x00800000;
inline constexpr std::uint32_t WS_CLIPSIBLINGS = 0x04000000;
inline constexpr std::uint32_t WS_CLIPCHILDREN = 0x02000000;

// Scroll codes of WM_VSCROLL (low word of wParam).
inline constexpr int SB_LINEUP = 0;
inline constexpr int SB_LINEDOWN = 1;
inline constexpr int SB_THUMBTRACK = 5;

// Notification codes.
inline constexpr int NM_CLICK = -2;
inline constexpr int NM_DBLCLK = -3;
inline constexpr int NM_RETURN = -4;
inline constexpr int NM_SETFOCUS = -7;
inline constexpr int NM_KILLFOCUS = -8;
inline constexpr int NM_RECOGNIZEGESTURE = -16;
inline constexpr int NM_GESTURE_OTHER = -50;
inline constexpr int NM_HEADER_TAP = -710;

/// The header of a WM_NOTIFY; lParam points at it while the message is sent.
struct NMHDR {
    QWidget* hwndFrom = nullptr;
    std::uintptr_t idFrom = 0;
    int code = 0;
};

/// The four constants that describe a screen.
struct ScreenTemplate {
    int dialog = 0; ///< dialog template number
    int menu = 0; ///< menu at start; 0 = none (the main view)
    bool sipButton = false; ///< input-panel button shown on the bar
    int title = 0; ///< default title string; 0 = none
};

} // namespace ui
