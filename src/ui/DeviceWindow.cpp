// SPDX-License-Identifier: MIT
#include "ui/DeviceWindow.h"

#include "ui/ControlHelpers.h"
#include "ui/DeviceTheme.h"
#include "ui/SoftKeyBar.h"
#include "ui/WaitCursorDisplay.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QPainter>

namespace ui {

namespace {

QList<QPointer<DeviceWindow>>& Devices()
{
    static QList<QPointer<DeviceWindow>> devices;
    return devices;
}

// The strip at the top where the shell shows the title of the window in front.
class TitleStrip : public QWidget {
public:
    explicit TitleStrip(QWidget* parent)
        : QWidget(parent)
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
    }
    void SetText(const QString& text)
    {
        m_text = text;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        QLinearGradient g(0, 0, 0, height());
        g.setColorAt(0, DeviceTheme::BarTop());
        g.setColorAt(1, DeviceTheme::BarBottom());
        p.fillRect(rect(), g);
        p.setPen(QColor(255, 255, 255, 50));
        p.drawLine(0, height() - 1, width(), height() - 1);
        QFont font = DeviceTheme::SystemFont();
        font.setPixelSize(DeviceTheme::PixelsForPoints(10));
        font.setBold(true);
        p.setFont(font);
        p.setPen(Qt::white);
        const QRect r = rect().adjusted(8, 0, -8, 0);
        p.drawText(r, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
            p.fontMetrics().elidedText(m_text, Qt::ElideRight, r.width()));
    }

private:
    QString m_text;
};

} // namespace

DeviceWindow::DeviceWindow(QWidget* parent)
    : QWidget(parent)
    , m_titleStrip(new TitleStrip(this))
    , m_area(new QWidget(this))
    , m_barArea(new QWidget(this))
{
    m_area->setAutoFillBackground(true);
    QPalette pal = m_area->palette();
    pal.setColor(QPalette::Window, DeviceTheme::Window());
    m_area->setPalette(pal);
    m_barArea->setAutoFillBackground(true);
    pal.setColor(QPalette::Window, DeviceTheme::BarBottom());
    m_barArea->setPalette(pal);
    setFont(DeviceTheme::SystemFont());
    setMinimumSize(DeviceTheme::kPortraitWidth,
        DeviceTheme::kTitleHeight + DeviceTheme::kLandscapeHeight / 2 + DeviceTheme::kSoftKeyHeight);
    resize(DeviceTheme::kPortraitWidth,
        DeviceTheme::kTitleHeight + DeviceTheme::kPortraitHeight + DeviceTheme::kSoftKeyHeight);
    Devices().append(this);
    qApp->installEventFilter(this);
    // Long operations raise the wait-cursor count; on the desktop it shows
    // as the application's cursor.
    WaitCursorDisplay::Install();
}

DeviceWindow::~DeviceWindow()
{
    qApp->removeEventFilter(this);
    Devices().removeAll(QPointer<DeviceWindow>(this));
    Devices().removeAll(QPointer<DeviceWindow>());
}

DeviceWindow* DeviceWindow::Of(const QWidget* widget)
{
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        if (auto* device = qobject_cast<DeviceWindow*>(const_cast<QWidget*>(w)))
            return device;
    }
    for (qsizetype i = Devices().size() - 1; i >= 0; --i) {
        if (Devices()[i])
            return Devices()[i];
    }
    return nullptr;
}

void DeviceWindow::SetOrientation(bool landscape)
{
    const int bars = DeviceTheme::kTitleHeight + DeviceTheme::kSoftKeyHeight;
    if (landscape)
        resize(DeviceTheme::kLandscapeWidth, DeviceTheme::kLandscapeHeight + bars);
    else
        resize(DeviceTheme::kPortraitWidth, DeviceTheme::kPortraitHeight + bars);
}

void DeviceWindow::PushScreen(QWidget* screen)
{
    m_screens.removeAll(screen);
    m_screens.append(screen);
    ShowForemostBar();
}

void DeviceWindow::RemoveScreen(QWidget* screen)
{
    m_screens.removeAll(screen);
    ShowForemostBar();
}

QWidget* DeviceWindow::TopScreen() const { return m_screens.isEmpty() ? nullptr : m_screens.last(); }

QWidget* DeviceWindow::ForemostWindow() const
{
    if (QWidget* top = TopScreen())
        return top;
    return const_cast<DeviceWindow*>(this);
}

platform::WindowHandle DeviceWindow::ForemostHandle() const
{
    return ControlHelpers::HandleOf(ForemostWindow());
}

bool DeviceWindow::IsForeground(const QWidget* window) const
{
    return window && window == ForemostWindow() && isActiveWindow();
}

SoftKeyBar* DeviceWindow::MenuBarOf(const QWidget* window) const { return m_bars.value(window); }

SoftKeyBar* DeviceWindow::SetMenuBar(QWidget* window, int menuNumber, const MenuItem& menu)
{
    RemoveMenuBar(window);
    auto* bar = new SoftKeyBar(menuNumber, menu, window, m_barArea);
    bar->setGeometry(m_barArea->rect());
    bar->hide();
    m_bars.insert(window, bar);
    connect(window, &QObject::destroyed, bar, [this, window]() { RemoveMenuBar(window); });
    ShowForemostBar();
    return bar;
}

void DeviceWindow::RemoveMenuBar(const QWidget* window)
{
    if (SoftKeyBar* bar = m_bars.take(window))
        delete bar;
    ShowForemostBar();
}

SoftKeyBar* DeviceWindow::VisibleMenuBar() const { return m_bars.value(ForemostWindow()); }

void DeviceWindow::ShowForemostBar()
{
    SoftKeyBar* visible = VisibleMenuBar();
    for (SoftKeyBar* bar : std::as_const(m_bars)) {
        if (bar != visible)
            bar->hide();
    }
    if (visible) {
        visible->setGeometry(m_barArea->rect());
        visible->show();
        visible->raise();
    }
}

void DeviceWindow::ShowTitle(const QString& title)
{
    m_title = title;
    static_cast<TitleStrip*>(m_titleStrip)->SetText(title);
}

void DeviceWindow::PressSoftKey(int index)
{
    if (SoftKeyBar* bar = VisibleMenuBar())
        bar->Press(index);
}

void DeviceWindow::BackKey(bool keyUp)
{
    SoftKeyBar* bar = VisibleMenuBar();
    if (!bar || !bar->BackKeyOverride())
        return;
    const platform::LPARAM lParam = platform::LPARAM((0x1B << 16) | (keyUp ? 0x1000 : 0));
    platform::Messages::Send(ForemostHandle(), platform::WM_HOTKEY, 27, lParam);
}

bool DeviceWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease)
        return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || widget->window() != this)
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    const bool press = event->type() == QEvent::KeyPress;
    switch (key->key()) {
    case Qt::Key_Escape:
    case Qt::Key_Back:
        BackKey(!press);
        return true;
    case Qt::Key_F1:
    case Qt::Key_Context1:
        if (press && !key->isAutoRepeat())
            PressSoftKey(0);
        return true;
    case Qt::Key_F2:
    case Qt::Key_Context2:
        if (press && !key->isAutoRepeat())
            PressSoftKey(1);
        return true;
    case Qt::Key_F4:
    case Qt::Key_Hangup:
        // The handheld's End key: the screens claim it so that it does nothing.
        return true;
    case Qt::Key_R:
        if (press && key->modifiers() == Qt::ControlModifier && !key->isAutoRepeat()) {
            SetOrientation(!IsLandscape());
            return true;
        }
        return false;
    default:
        return false;
    }
}

void DeviceWindow::resizeEvent(QResizeEvent*) { Relayout(); }

void DeviceWindow::Relayout()
{
    const int top = DeviceTheme::kTitleHeight;
    const int bar = DeviceTheme::kSoftKeyHeight;
    m_titleStrip->setGeometry(0, 0, width(), top);
    m_area->setGeometry(0, top, width(), qMax(0, height() - top - bar));
    m_barArea->setGeometry(0, height() - bar, width(), bar);
    for (SoftKeyBar* b : std::as_const(m_bars))
        b->setGeometry(m_barArea->rect());
    emit ScreenAreaResized();
    OnScreenAreaResized();
}

void DeviceWindow::closeEvent(QCloseEvent* event)
{
    event->ignore();
    OnCloseRequested();
}

void DeviceWindow::OnCloseRequested() { hide(); }

} // namespace ui
