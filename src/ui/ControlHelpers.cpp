// SPDX-License-Identifier: MIT
#include "ui/ControlHelpers.h"

#include "platform/Clock.h"
#include "platform/Strings.h"
#include "ui/DeviceTheme.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVariant>
#include <QWidget>

namespace ui {

namespace {

// Keeps a message handle, an id and a screen mark on widgets as dynamic properties, passes control
// text in and out, finds the focused control and builds fonts. MarkAsScreen and SetHandleOf
// prepare a screen; ScreenHandleOf then climbs from a control to that mark and returns the handle
// stored there. Setter and getter meet only through these property names, so both must use the
// same constant. With a null widget the setters do nothing and the getters give 0 or an empty
// string.
constexpr char kHandleProperty[] = "podcasts.hwnd";
constexpr char kIdProperty[] = "podcasts.id";
constexpr char kScreenProperty[] = "podcasts.screen";

// An id of "0804" reads as 804 and matches; one with a letter, such as "040C", does not parse,
// gives 0 and does not match.
bool ChineseSystemLanguage()
{
    // The language id is four hexadecimal digits, but the check has always
    // read them as a decimal number.
    return platform::Strings::LanguageId(platform::Clock::Locale()).toInt(nullptr, 10) == 804;
}

} // namespace

platform::WindowHandle ControlHelpers::HandleOf(const QWidget* window)
{
    // A property that was never set converts to 0, the same answer as for a null window.
    return window ? window->property(kHandleProperty).toULongLong() : 0;
}

void ControlHelpers::SetHandleOf(QWidget* window, platform::WindowHandle handle)
{
    if (window)
        window->setProperty(kHandleProperty, QVariant::fromValue<qulonglong>(handle));
}

void ControlHelpers::MarkAsScreen(QWidget* screen)
{
    if (screen)
        screen->setProperty(kScreenProperty, true);
}

platform::WindowHandle ControlHelpers::ScreenHandleOf(const QWidget* control)
{
    // The climb starts at the parent, so a screen is not its own answer; the nearest mark ends it
    // even when that screen's handle is still 0.
    for (const QWidget* w = control ? control->parentWidget() : nullptr; w; w = w->parentWidget()) {
        if (w->property(kScreenProperty).toBool())
            return HandleOf(w);
    }
    return 0;
}

void ControlHelpers::SetControlId(QWidget* control, int id)
{
    if (control)
        control->setProperty(kIdProperty, id);
}

int ControlHelpers::ControlId(const QWidget* control)
{
    return control ? control->property(kIdProperty).toInt() : 0;
}

QWidget* ControlHelpers::FocusWidget()
{
    QWidget* focus = QApplication::focusWidget();
    auto* view = qobject_cast<QGraphicsView*>(focus);
    if (!view || !view->scene())
        return focus;
    auto* proxy = dynamic_cast<QGraphicsProxyWidget*>(view->scene()->focusItem());
    if (!proxy || !proxy->widget())
        return focus;
    // An embedded screen may have no focus child yet; the screen itself is then the answer.
    QWidget* inner = proxy->widget()->focusWidget();
    return inner ? inner : proxy->widget();
}

QString ControlHelpers::WindowText(const QWidget* window)
{
    if (!window)
        return QString();
    if (auto* e = qobject_cast<const QLineEdit*>(window))
        return e->text();
    if (auto* l = qobject_cast<const QLabel*>(window))
        return l->text();
    if (auto* b = qobject_cast<const QAbstractButton*>(window))
        return b->text();
    if (auto* t = qobject_cast<const QPlainTextEdit*>(window))
        return t->toPlainText();
    return window->windowTitle();
}

void ControlHelpers::SetWindowText(QWidget* window, const QString& text)
{
    if (!window)
        return;
    if (auto* e = qobject_cast<QLineEdit*>(window))
        e->setText(text);
    else if (auto* l = qobject_cast<QLabel*>(window))
        l->setText(text);
    else if (auto* b = qobject_cast<QAbstractButton*>(window))
        b->setText(text);
    else if (auto* t = qobject_cast<QPlainTextEdit*>(window))
        t->setPlainText(text);
    else
        window->setWindowTitle(text);
}

void ControlHelpers::SetControlText(QWidget* control, int stringId)
{
    if (control)
        SetWindowText(control, platform::Strings::Get(stringId));
}

QFont ControlHelpers::CreateUiFont(int points, int weight, const QString& face)
{
    QFont font = DeviceTheme::SystemFont();
    // Must come before setWeight below: 700 becomes 400 under that language, while another weight,
    // such as 600, passes unchanged.
    if (weight == 700 && ChineseSystemLanguage())
        weight = 400;
    if (points != 0)
        font.setPixelSize(qMax(1, DeviceTheme::PixelsForPoints(points)));
    // Zero or a negative weight keeps the system font's; the upper bound is the largest weight Qt
    // accepts.
    if (weight > 0)
        font.setWeight(static_cast<QFont::Weight>(qBound(1, weight, 1000)));
    if (!face.isEmpty())
        font.setFamily(face);
    return font;
}

} // namespace ui
