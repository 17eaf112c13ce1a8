// SPDX-License-Identifier: MIT
#include "ui/DeviceTheme.h"

#include <QGuiApplication>
#include <QStyleHints>
#include <QtGlobal>

#include <atomic>

namespace ui {

namespace {

struct Colours {
    QColor window, windowText, buttonFace, buttonText, highlight, highlightText, inactiveCaption, grayText,
        barTop, barBottom, border, chooserFace, picturePlate;
};

const Colours& Light()
{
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

const Colours& Current() { return g_scheme.load() == DeviceTheme::Scheme::Dark ? Dark() : Light(); }

} // namespace

DeviceTheme::Scheme DeviceTheme::CurrentScheme() { return g_scheme.load(); }

void DeviceTheme::SetScheme(Scheme scheme) { g_scheme.store(scheme); }

DeviceTheme::Scheme DeviceTheme::SchemeFor(const QString& setting, Scheme desktop)
{
    if (setting.compare(QLatin1String("light"), Qt::CaseInsensitive) == 0)
        return Scheme::Light;
    if (setting.compare(QLatin1String("dark"), Qt::CaseInsensitive) == 0)
        return Scheme::Dark;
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
    default:
        break;
    }
#endif
    return QGuiApplication::palette().color(QPalette::Window).lightness() < 128 ? Scheme::Dark
                                                                                : Scheme::Light;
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
QColor DeviceTheme::PicturePlate() { return Current().picturePlate; }

QPalette DeviceTheme::Palette()
{
    const Colours& c = Current();
    QPalette pal;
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

QFont DeviceTheme::SystemFont()
{
    // A fixed face and pixel size keep text metrics, and so every layout
    // figure, the same on any desktop the program runs on.
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(PixelsForPoints(9));
    font.setWeight(QFont::Normal);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

} // namespace ui
