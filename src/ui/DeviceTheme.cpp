// SPDX-License-Identifier: MIT
#include "ui/DeviceTheme.h"

#include <QApplication>
#include <QStyleHints>
#include <QWidget>

#include <QtGlobal>
#include <algorithm>

#include <atomic>
#include <optional>

namespace ui {

namespace {

// Holds the light and the dark colour set and switches the running program between them. The
// current scheme is one atomic value that the colour getters and palette builders read at each
// call, so a colour kept by a caller goes stale after a switch. Apply() stores the scheme, swaps
// the application palette while saving the desktop's, then translates the colours widgets set
// themselves by finding each one's role in the old set and taking that role from the new.
// NoteDesktopPalette() has to be told when the desktop changes its palette, or a later return to
// light restores an outdated one.
struct Colours {
    // Light() and Dark() fill these by position, so a field added or moved here must be added or
    // moved in both lists too.
    QColor window, windowText, buttonFace, buttonText, highlight, highlightText, inactiveCaption, grayText,
        barTop, barBottom, border, chooserFace, picturePlate;
};

const Colours& Light()
{
    // The last value, picturePlate, is an invalid colour: the light scheme has no plate, and
    // Translate() passes over it when searching this set.
    static const Colours c {QColor(255, 255, 255), QColor(0, 0, 0), QColor(214, 222, 232), QColor(0, 0, 0),
        QColor(36, 104, 178), QColor(255, 255, 255), QColor(168, 184, 204), QColor(128, 128, 128),
        QColor(44, 82, 128), QColor(18, 44, 78), QColor(0, 0, 0), QColor(192, 192, 192), QColor()};
    return c;
}

// Text at least 7:1 against the window, grey text at least 4.5:1; the
// selection keeps the light scheme's hue.
const Colours& Dark()
{
    static const Colours c {QColor(30, 32, 36), QColor(230, 232, 236), QColor(52, 60, 72),
        QColor(230, 232, 236), QColor(38, 98, 168), QColor(255, 255, 255), QColor(70, 84, 104),
        QColor(150, 154, 162), QColor(30, 52, 82), QColor(12, 24, 42), QColor(150, 154, 162),
        QColor(72, 76, 84), QColor(214, 218, 224)};
    return c;
}

std::atomic<DeviceTheme::Scheme> g_scheme {DeviceTheme::Scheme::Light};

const Colours& Of(DeviceTheme::Scheme scheme)
{
    return scheme == DeviceTheme::Scheme::Dark ? Dark() : Light();
}
const Colours& Current() { return Of(g_scheme.load()); }

// The roles a colour can be found under, by use, first match wins.
constexpr QColor Colours::*kSurfaces[] = {&Colours::window, &Colours::chooserFace, &Colours::buttonFace,
    &Colours::highlight, &Colours::inactiveCaption, &Colours::barTop, &Colours::barBottom, &Colours::border,
    &Colours::picturePlate};
// Kept apart from the surfaces because one colour can serve both uses: light black is windowText
// as a text, giving (230, 232, 236) in dark, but border as a surface, giving (150, 154, 162).
constexpr QColor Colours::*kTexts[]
    = {&Colours::windowText, &Colours::buttonText, &Colours::highlightText, &Colours::grayText};

constexpr QPalette::ColorRole kTextRoles[] = {QPalette::WindowText, QPalette::Text, QPalette::ButtonText,
    QPalette::HighlightedText, QPalette::BrightText, QPalette::PlaceholderText, QPalette::ToolTipText};

// The desktop's own application palette while the dark scheme has put its
// own in place; none while the desktop's is the one in force.
std::optional<QPalette> g_desktopPalette;
// True only while SetApplicationPalette() runs, so that a palette change noticed during that call
// can be told from one made by the desktop.
bool g_settingPalette = false;

void SetApplicationPalette(const QPalette& palette)
{
    g_settingPalette = true;
    QApplication::setPalette(palette);
    g_settingPalette = false;
}

QPalette TranslatedPalette(QPalette pal, DeviceTheme::Scheme from, DeviceTheme::Scheme to)
{
    for (int g = 0; g < QPalette::NColorGroups; ++g) {
        const auto group = QPalette::ColorGroup(g);
        for (int r = 0; r < QPalette::NColorRoles; ++r) {
            const auto role = QPalette::ColorRole(r);
            // The mask has one bit for each group and role, the groups following one another:
            // Button (1) of the Disabled group (1) is bit NColorRoles + 1.
            if (!(pal.resolveMask() & (QPalette::ResolveMask(1) << (g * QPalette::NColorRoles + r))))
                continue; // inherited: the parent's translation brings it
            const bool text
                = std::find(std::begin(kTextRoles), std::end(kTextRoles), role) != std::end(kTextRoles);
            pal.setColor(group, role,
                DeviceTheme::Translate(pal.color(group, role), from, to,
                    text ? DeviceTheme::Use::Text : DeviceTheme::Use::Surface));
        }
    }
    return pal;
}

} // namespace

DeviceTheme::Scheme DeviceTheme::CurrentScheme() { return g_scheme.load(); }

// Stores the value without touching palettes or widgets. An Apply() of the same scheme afterwards
// sees no change and so translates no widget colours.
void DeviceTheme::SetScheme(Scheme scheme) { g_scheme.store(scheme); }

QColor DeviceTheme::Translate(const QColor& colour, Scheme from, Scheme to, Use use)
{
    const Colours& a = Of(from);
    const Colours& b = Of(to);
    const auto translate = [&](const auto& roles) {
        for (QColor Colours::*role : roles) {
            // The comparison is exact, alpha included, so a colour outside the scheme comes back
            // unchanged. So does one whose role has no colour in the target: the dark plate (214,
            // 218, 224) stays as it is in light.
            if ((a.*role).isValid() && a.*role == colour)
                return (b.*role).isValid() ? b.*role : colour;
        }
        return colour;
    };
    return use == Use::Text ? translate(kTexts) : translate(kSurfaces);
}

void DeviceTheme::Apply(Scheme scheme)
{
    // Exchanged first, because WindowPalette() below reads the current scheme; the old value is
    // needed to translate from.
    const Scheme was = g_scheme.exchange(scheme);
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    // Tested before the check for an unchanged scheme: after NoteDesktopPalette() has dropped the
    // saved palette, a repeated Apply(Dark) must still save the new desktop palette and cover it.
    if (scheme == Scheme::Dark && !g_desktopPalette) {
        g_desktopPalette = QApplication::palette();
        SetApplicationPalette(WindowPalette());
    } else if (scheme == Scheme::Light && g_desktopPalette) {
        // The exchange empties the saved palette, which marks the desktop's as the one in force
        // again.
        SetApplicationPalette(*std::exchange(g_desktopPalette, std::nullopt));
    }
    // Translating again with equal schemes would change no colour, so the walk over the widgets is
    // skipped.
    if (was == scheme)
        return;
    // Only the roles a widget set itself: the inherited ones follow its parent.
    const QWidgetList widgets = QApplication::allWidgets();
    for (QWidget* widget : widgets) {
        if (widget->testAttribute(Qt::WA_SetPalette))
            widget->setPalette(TranslatedPalette(widget->palette(), was, scheme));
    }
    // Colours read while painting (lists, bars, pictures' plates) too.
    for (QWidget* widget : widgets)
        widget->update();
}

void DeviceTheme::NoteDesktopPalette()
{
    // Without this, a notice caused by installing the dark palette would drop the saved desktop
    // palette, and light would have nothing to restore.
    if (g_settingPalette)
        return;
    // The desktop replaced the application palette, the dark one included:
    // the next Apply() puts the dark one back over the new one.
    g_desktopPalette.reset();
}

bool DeviceTheme::SettingOwnPalette() { return g_settingPalette; }

DeviceTheme::Scheme DeviceTheme::SchemeFor(const QString& setting, Scheme desktop)
{
    if (setting.compare(QLatin1String("light"), Qt::CaseInsensitive) == 0)
        return Scheme::Light;
    if (setting.compare(QLatin1String("dark"), Qt::CaseInsensitive) == 0)
        return Scheme::Dark;
    // Any other setting, an empty one included, follows the desktop.
    return desktop;
}

DeviceTheme::Scheme DeviceTheme::DesktopScheme()
{
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return Scheme::Light;
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
    switch (QGuiApplication::styleHints()->colorScheme()) {
    case Qt::ColorScheme::Dark:
        return Scheme::Dark;
    case Qt::ColorScheme::Light:
        return Scheme::Light;
    // The platform does not know its scheme, so the palette decides below.
    default:
        break;
    }
#endif
    // While the dark palette is in place the application's own would report dark whatever the
    // desktop uses, so the saved one is asked first.
    const QPalette desktop = g_desktopPalette.value_or(QGuiApplication::palette());
    // Lightness runs from 0 to 255: a window of (30, 32, 36) has 33 and counts as dark, white has
    // 255 and counts as light.
    return desktop.color(QPalette::Window).lightness() < 128 ? Scheme::Dark : Scheme::Light;
}

QColor DeviceTheme::Window() { return Current().window; }
QColor DeviceTheme::WindowText() { return Current().windowText; }
QColor DeviceTheme::ButtonFace() { return Current().buttonFace; }
QColor DeviceTheme::ButtonText() { return Current().buttonText; }
QColor DeviceTheme::Highlight() { return Current().highlight; }
QColor DeviceTheme::HighlightText() { return Current().highlightText; }
QColor DeviceTheme::InactiveCaption() { return Current().inactiveCaption; }
QColor DeviceTheme::GrayText() { return Current().grayText; }
QColor DeviceTheme::BarTop() { return Current().barTop; }
QColor DeviceTheme::BarBottom() { return Current().barBottom; }
QColor DeviceTheme::Border() { return Current().border; }
QColor DeviceTheme::ChooserFace() { return Current().chooserFace; }
// Invalid in the light scheme, so a caller must be ready for a colour that is not valid.
QColor DeviceTheme::PicturePlate() { return Current().picturePlate; }

QPalette DeviceTheme::Palette()
{
    const Colours& c = Current();
    QPalette pal;
    // Both groups get the same colours, so a selection looks no different when its window loses
    // the focus.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        pal.setColor(group, QPalette::Window, c.window);
        pal.setColor(group, QPalette::WindowText, c.windowText);
        pal.setColor(group, QPalette::Base, c.window);
        pal.setColor(group, QPalette::AlternateBase, c.buttonFace);
        pal.setColor(group, QPalette::Text, c.windowText);
        pal.setColor(group, QPalette::Button, c.buttonFace);
        pal.setColor(group, QPalette::ButtonText, c.buttonText);
        pal.setColor(group, QPalette::Highlight, c.highlight);
        pal.setColor(group, QPalette::HighlightedText, c.highlightText);
        pal.setColor(group, QPalette::PlaceholderText, c.grayText);
        pal.setColor(group, QPalette::BrightText, c.highlightText);
    }
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        pal.setColor(QPalette::Disabled, role, c.grayText);
    pal.setColor(QPalette::Disabled, QPalette::Window, c.window);
    pal.setColor(QPalette::Disabled, QPalette::Base, c.window);
    pal.setColor(QPalette::Disabled, QPalette::Button, c.buttonFace);
    return pal;
}

QPalette DeviceTheme::WindowPalette()
{
    QPalette pal = Palette();
    // The light scheme leaves the bevel, tool tip and link roles unset, with their mask bits
    // clear.
    if (g_scheme.load() != Scheme::Dark)
        return pal;
    const Colours& c = Current();
    // The bevels and grooves the style draws scroll bars, frames and check
    // boxes with, shaded from the button face as the style does itself.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        // The factors are percentages of the HSV value: the dark button face has 72, so 150 gives
        // 108 here, and darker(160) below divides it to 45.
        pal.setColor(group, QPalette::Light, c.buttonFace.lighter(150));
        pal.setColor(group, QPalette::Midlight, c.buttonFace.lighter(125));
        pal.setColor(group, QPalette::Mid, c.buttonFace.darker(130));
        pal.setColor(group, QPalette::Dark, c.buttonFace.darker(160));
        pal.setColor(group, QPalette::Shadow, QColor(0, 0, 0));
        pal.setColor(group, QPalette::ToolTipBase, c.buttonFace);
        pal.setColor(group, QPalette::ToolTipText, c.buttonText);
        // The value 168 times 1.6 passes 255, so Qt caps it and takes the excess from the
        // saturation, making the link paler; 130 stays below the cap.
        pal.setColor(group, QPalette::Link, c.highlight.lighter(160));
        pal.setColor(group, QPalette::LinkVisited, c.highlight.lighter(130));
    }
    // Palette() sets no disabled selection colours, so they are added here.
    pal.setColor(QPalette::Disabled, QPalette::Highlight, c.inactiveCaption);
    pal.setColor(QPalette::Disabled, QPalette::HighlightedText, c.grayText);
    return pal;
}

QFont DeviceTheme::SystemFont()
{
    // A fixed face and pixel size keep text metrics, and so every layout
    // figure, the same on any desktop the program runs on.
    QFont font(QStringLiteral("DejaVu Sans"));
    // The size CreateUiFont() keeps when asked for 0 points; other sizes go through the same
    // conversion.
    font.setPixelSize(PixelsForPoints(9));
    font.setWeight(QFont::Normal);
    // Steers the choice of a substitute when the named face is not installed.
    font.setStyleHint(QFont::SansSerif);
    return font;
}

} // namespace ui
