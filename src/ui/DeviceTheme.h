// SPDX-License-Identifier: MIT
// The device's system colours and metrics. Screens are laid out in logical
// pixels of a 96-dpi handheld screen; the device window scales the whole.
// The colours come in a light and a dark scheme, picked by the "Theme"
// setting and the desktop's own scheme, and changed while the window runs.
#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QString>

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

    enum class Scheme { Light, Dark };
    /// The scheme every colour below is taken from (light until set).
    static Scheme CurrentScheme();
    static void SetScheme(Scheme scheme);
    /// Sets the scheme and, when that changes it, recolours every open
    /// widget: a palette of its own has each colour of the old scheme
    /// replaced by the same role's colour of the new one, and every window
    /// is drawn again. The UI thread only.
    static void Apply(Scheme scheme);
    /// Tells that the desktop has just set the application palette, so that
    /// the next Apply() of the dark scheme puts its own back over it and the
    /// desktop's scheme is read from the new one. The palette Apply() itself
    /// sets is not the desktop's (SettingOwnPalette() while it does).
    static void NoteDesktopPalette();
    static bool SettingOwnPalette();
    /// What a colour is used for: the two sets are searched apart, as the
    /// light scheme's white is both its window and its selected text.
    enum class Use { Surface, Text };
    /// The colour that has the role of `colour` among `from`'s colours of
    /// `use`, taken from `to`; `colour` itself when it is none of them.
    static QColor Translate(const QColor& colour, Scheme from, Scheme to, Use use = Use::Surface);
    /// The scheme a "Theme" setting asks for: "light", "dark", or "auto"
    /// (and anything else), which follows `desktop`.
    static Scheme SchemeFor(const QString& setting, Scheme desktop);
    /// The desktop's scheme: its colour-scheme hint where the toolkit has one,
    /// else dark when the application palette's window colour is dark.
    static Scheme DesktopScheme();

    static QColor Window();
    static QColor WindowText();
    static QColor ButtonFace();
    static QColor ButtonText();
    static QColor Highlight();
    static QColor HighlightText();
    static QColor InactiveCaption();
    static QColor GrayText();
    static QColor BarTop();
    static QColor BarBottom();
    /// Frame lines and the drop-down arrow.
    static QColor Border();
    /// The face of a header chooser that is not the screen's own header.
    static QColor ChooserFace();
    /// The plate under a picture drawn on the window colour, so that pictures
    /// drawn for a light screen stay readable on a dark one; invalid (no
    /// plate) in the light scheme.
    static QColor PicturePlate();

    /// A widget palette of the current scheme, for the controls the toolkit
    /// draws itself (fields, buttons, labels).
    static QPalette Palette();
    /// Dark only: the palette of the application's top-level windows (the
    /// scroll bars, fields, boxes and choosers the toolkit draws itself).
    /// The light scheme leaves the desktop's palette as it is.
    static QPalette WindowPalette();

    /// The system font: the face and size every control starts from.
    static QFont SystemFont();
    /// Pixel height of a font of `points` on the logical screen (truncated).
    static int PixelsForPoints(int points) { return points * kLogicalDpi / 72; }
};

} // namespace ui
