// SPDX-License-Identifier: MIT
// The device's system colours and metrics. Screens are laid out in logical
// pixels of a 96-dpi handheld screen; the device window scales the whole.
#pragma once

#include <QColor>
#include <QFont>

namespace ui {

class DeviceTheme {
public:
    static constexpr int kLogicalDpi = 96;
    static constexpr int kTitleHeight = 26;
    static constexpr int kSoftKeyHeight = 26;
    static constexpr int kScrollBarWidth = 13;
    static constexpr int kPortraitWidth = 240;
    static constexpr int kPortraitHeight = 320;
    static constexpr int kLandscapeWidth = 400;
    static constexpr int kLandscapeHeight = 240;

    static QColor Window() { return QColor(255, 255, 255); }
    static QColor WindowText() { return QColor(0, 0, 0); }
    static QColor ButtonFace() { return QColor(214, 222, 232); }
    static QColor ButtonText() { return QColor(0, 0, 0); }
    static QColor Highlight() { return QColor(36, 104, 178); }
    static QColor HighlightText() { return QColor(255, 255, 255); }
    static QColor InactiveCaption() { return QColor(168, 184, 204); }
    static QColor GrayText() { return QColor(128, 128, 128); }
    static QColor BarTop() { return QColor(44, 82, 128); }
    static QColor BarBottom() { return QColor(18, 44, 78); }

    /// The system font: the face and size every control starts from.
    static QFont SystemFont();
    /// Pixel height of a font of `points` on the logical screen (truncated).
    static int PixelsForPoints(int points) { return points * kLogicalDpi / 72; }
};

} // namespace ui
