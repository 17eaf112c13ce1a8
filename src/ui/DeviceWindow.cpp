// SPDX-License-Identifier: MIT
#include "ui/DeviceWindow.h"

#include "ui/Accessibility.h"
#include "ui/ControlHelpers.h"
#include "ui/DeviceTheme.h"
#include "ui/ListViewControl.h"
#include "ui/SoftKeyBar.h"
#include "ui/WaitCursorDisplay.h"

#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleHints>
#include <QtMath>

namespace ui {

namespace {

const char* const kModalLayer = "ui.modalLayer";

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

// Draws the device screen scaled into the window, centred on the theme's
// background. It never scrolls: the scene is always scaled to fit.
class ScreenView : public QGraphicsView {
public:
    ScreenView(QGraphicsScene* scene, QWidget* parent)
        : QGraphicsView(scene, parent)
    {
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setAlignment(Qt::AlignCenter);
        setBackgroundBrush(DeviceTheme::BarBottom());
        setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
        // The embedded screen repaints small parts often (progress, list rows).
        setViewportUpdateMode(QGraphicsView::MinimalViewportUpdate);
        setFocusPolicy(Qt::StrongFocus);
    }
};

// The device screen's logical size in a window: as many pixels as the
// window holds at the zoom, so that a larger window shows more rather than
// the same bigger. Below the smallest screen at the zoom, the smallest screen
// scaled down to fit. `scale` is set to the window pixels per screen pixel.
QSize LogicalSize(const QSize& window, const QSize& smallest, int zoom, bool keepShape, qreal& scale)
{
    scale = qMin(qreal(zoom),
        qMin(qreal(window.width()) / smallest.width(), qreal(window.height()) / smallest.height()));
    if (scale <= 0)
        scale = 1;
    QSize size(qMax(smallest.width(), int(window.width() / scale)),
        qMax(smallest.height(), int(window.height() / scale)));
    if (keepShape) {
        // Turned inside a window of the other shape: the screen keeps the
        // proportions of its orientation rather than filling the window.
        if (smallest.height() > smallest.width())
            size.setWidth(qMax(
                smallest.width(), qMin(size.width(), size.height() * smallest.width() / smallest.height())));
        else
            size.setHeight(qMax(
                smallest.height(), qMin(size.height(), size.width() * smallest.height() / smallest.width())));
    }
    return size;
}

} // namespace

DeviceWindow::DeviceWindow(QWidget* parent)
    : QWidget(parent)
    , m_scene(new QGraphicsScene(this))
    , m_view(new ScreenView(m_scene, this))
    // The top of its own tree: the view draws it at the window's scale.
    , m_screen(new QWidget)
    , m_titleStrip(new TitleStrip(m_screen))
    , m_area(new QWidget(m_screen))
    , m_barArea(new QWidget(m_screen))
    , m_popups(this,
          {[this]() { return Scale(); }, [this]() { return GlobalScreenRect(); }, [this]() { EnterModal(); },
              [this]() { LeaveModal(); }})
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    Accessibility::Install();
    // The toolkit's own controls (fields, buttons) take the scheme from here.
    m_screen->setPalette(DeviceTheme::Palette());
    m_area->setAutoFillBackground(true);
    QPalette pal = m_area->palette();
    pal.setColor(QPalette::Window, DeviceTheme::Window());
    m_area->setPalette(pal);
    m_barArea->setAutoFillBackground(true);
    pal.setColor(QPalette::Window, DeviceTheme::BarBottom());
    m_barArea->setPalette(pal);
    setFont(DeviceTheme::SystemFont());
    m_screen->setFont(DeviceTheme::SystemFont());
    m_screen->setObjectName(QStringLiteral("DeviceScreen"));
    m_screen->resize(ScreenSize(false));
    m_proxy = m_scene->addWidget(m_screen);
    // Keys reach the screen's controls through the proxy only while it has
    // the scene's focus.
    m_proxy->setFlag(QGraphicsItem::ItemIsFocusable);
    m_scene->setFocusItem(m_proxy);
    setMinimumSize(SmallestSize(false));
    resize(ScreenSize(false));
    m_holdTimer.setSingleShot(true);
    connect(&m_holdTimer, &QTimer::timeout, this, &DeviceWindow::OnHoldTimeout);
    Devices().append(this);
    qApp->installEventFilter(this);
    // Long operations raise the wait-cursor count; on the desktop it shows
    // as the application's cursor.
    WaitCursorDisplay::Install();
}

DeviceWindow::~DeviceWindow()
{
    qApp->removeEventFilter(this);
    m_holdTimer.stop();
    // The scene's proxy owns the device screen. The screens go while this
    // window can still answer them, and find it through the screen.
    delete m_scene;
    m_scene = nullptr;
    m_proxy = nullptr;
    m_screen = nullptr;
    Devices().removeAll(QPointer<DeviceWindow>(this));
    Devices().removeAll(QPointer<DeviceWindow>());
}

DeviceWindow* DeviceWindow::Of(const QWidget* widget)
{
    const QWidget* top = nullptr;
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        if (auto* device = qobject_cast<DeviceWindow*>(const_cast<QWidget*>(w)))
            return device;
        top = w;
    }
    if (top) {
        for (const QPointer<DeviceWindow>& device : std::as_const(Devices())) {
            if (device && device->m_screen == top)
                return device;
        }
    }
    for (qsizetype i = Devices().size() - 1; i >= 0; --i) {
        if (Devices()[i])
            return Devices()[i];
    }
    return nullptr;
}

QSize DeviceWindow::ScreenSize(bool landscape)
{
    const int bars = DeviceTheme::kTitleHeight + DeviceTheme::kSoftKeyHeight;
    return landscape ? QSize(DeviceTheme::kLandscapeWidth, DeviceTheme::kLandscapeHeight + bars)
                     : QSize(DeviceTheme::kPortraitWidth, DeviceTheme::kPortraitHeight + bars);
}

bool DeviceWindow::IsLandscape() const { return (width() > height()) != m_turned; }

void DeviceWindow::SetOrientation(bool landscape)
{
    if (landscape == IsLandscape())
        return;
    if (isMaximized() || isFullScreen()) {
        // The window keeps its shape: the screen turns inside it.
        m_turned = !m_turned;
        Relayout();
        return;
    }
    // Both orientations allowed while turning: the minimum of the old one
    // would hold the window in its shape. The resize event lays the screen
    // out; on a desktop it comes when the window manager has agreed.
    setMinimumSize(SmallestSize(false).boundedTo(SmallestSize(true)));
    // The smallest screen turns into the other smallest; a larger window
    // swaps its sides, and grows to hold the other smallest at the scale.
    const QSizeF other = QSizeF(ScreenSize(landscape)) * m_scale;
    const QSize smallest(qRound(other.width()), qRound(other.height()));
    resize(m_screen->size() == ScreenSize(!landscape) ? smallest
                                                      : QSize(height(), width()).expandedTo(smallest));
}

void DeviceWindow::SetZoom(int zoom)
{
    zoom = qBound(1, zoom, kMaxZoom);
    if (zoom == m_zoom)
        return;
    m_zoom = zoom;
    if (!isMaximized() && !isFullScreen()) {
        // A normal window grows to hold the smallest screen at the new zoom.
        const QSize needed = ScreenSize(IsLandscape()) * zoom;
        if (width() < needed.width() || height() < needed.height()) {
            resize(size().expandedTo(needed));
            return; // the resize lays the screen out
        }
    }
    Relayout();
}

bool DeviceWindow::ZoomKey(const QKeyEvent* key)
{
    // Ctrl with "+" (shifted "=" on most layouts, or the keypad's), "-" and "0".
    if (!(key->modifiers() & Qt::ControlModifier)
        || (key->modifiers() & ~(Qt::ControlModifier | Qt::ShiftModifier | Qt::KeypadModifier)))
        return false;
    int zoom = m_zoom;
    switch (key->key()) {
    case Qt::Key_Plus:
    case Qt::Key_Equal:
        zoom = m_zoom + 1;
        break;
    case Qt::Key_Minus:
        zoom = m_zoom - 1;
        break;
    case Qt::Key_0:
        zoom = m_defaultZoom;
        break;
    default:
        return false;
    }
    if (key->type() == QEvent::KeyPress) {
        const int before = m_zoom;
        SetZoom(zoom);
        if (m_zoom != before)
            emit ZoomChanged(m_zoom);
    }
    return true;
}

QSize DeviceWindow::SmallestSize(bool landscape) const
{
    // Down to half size, but never below one desktop pixel per device pixel.
    const qreal smallest = qMax(0.5, 1.0 / qMax(1.0, devicePixelRatioF()));
    const QSize screen = ScreenSize(landscape);
    return QSize(qCeil(screen.width() * smallest), qCeil(screen.height() * smallest));
}

QRect DeviceWindow::GlobalScreenRect() const
{
    const QPoint topLeft = m_screen->mapToGlobal(QPoint(0, 0));
    const QPoint bottomRight = m_screen->mapToGlobal(QPoint(m_screen->width(), m_screen->height()));
    return QRect(topLeft, bottomRight - QPoint(1, 1));
}

bool DeviceWindow::Hosts(const QWidget* widget) const
{
    if (!widget)
        return false;
    const QWidget* top = widget->window();
    return top == this || (m_screen && top == m_screen);
}

bool DeviceWindow::IsViewPart(const QWidget* widget) const
{
    return widget == m_view || widget == m_view->viewport();
}

void DeviceWindow::MarkAsModalLayer(QWidget* layer)
{
    if (layer)
        layer->setProperty(kModalLayer, true);
}

bool DeviceWindow::IsInModalLayer(const QWidget* widget)
{
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        if (w->property(kModalLayer).toBool())
            return true;
        if (w->isWindow())
            break;
    }
    return false;
}

QList<QWidget*> DeviceWindow::OpenScreens() const
{
    QList<QWidget*> out;
    for (qsizetype i = m_screens.size() - 1; i >= 0; --i)
        out.append(m_screens[i]);
    for (QObject* o : m_area->children()) {
        auto* w = qobject_cast<QWidget*>(o);
        if (w && !out.contains(w) && ControlHelpers::HandleOf(w) != 0)
            out.append(w);
    }
    return out;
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
    auto* bar = new SoftKeyBar(menuNumber, menu, window, m_barArea, &m_popups);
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
        bar->Retire();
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

void DeviceWindow::MenuKey()
{
    // The focused control's context menu, as a tap and hold on it would open
    // it (a list's at its selected row).
    QWidget* focus = ControlHelpers::FocusWidget();
    if (focus && m_screen && focus->window() == m_screen && focus->isVisible()) {
        QPoint at = focus->rect().center();
        if (auto* list = qobject_cast<ListViewControl*>(focus); list && list->SelectedRow() >= 0) {
            const QRect row = list->RowRect(list->SelectedRow());
            if (list->rect().intersects(row))
                at = list->rect().intersected(row).center();
        }
        QContextMenuEvent menu(QContextMenuEvent::Keyboard, at, focus->mapToGlobal(at));
        menu.ignore();
        QApplication::sendEvent(focus, &menu);
        if (menu.isAccepted())
            return;
    }
    // Else the menu of the soft keys, right one first, as its key opens it.
    SoftKeyBar* bar = VisibleMenuBar();
    if (!bar)
        return;
    for (int index : {1, 0}) {
        if (index < bar->Menu().items.size() && bar->Menu().items[index].popup && bar->IsKeyEnabled(index)) {
            bar->Press(index, SoftKeyBar::PressedBy::Key);
            return;
        }
    }
}

void DeviceWindow::BackKey(bool keyUp)
{
    SoftKeyBar* bar = VisibleMenuBar();
    // A modal screen is left with Back whether or not its bar claims the
    // key: there is no shell behind it to take the key instead.
    if (!bar || (!bar->BackKeyOverride() && !TopScreen()))
        return;
    const platform::LPARAM lParam = platform::LPARAM((0x1B << 16) | (keyUp ? 0x1000 : 0));
    platform::Messages::Send(ForemostHandle(), platform::WM_HOTKEY, 27, lParam);
}

bool DeviceWindow::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseMove:
        break;
    case QEvent::ContextMenu:
        // The Menu key opens the menu where the key press reaches the screen;
        // the copy the window makes of it would reach the view, not the screen.
        return static_cast<QContextMenuEvent*>(event)->reason() == QContextMenuEvent::Keyboard
            && (watched == this || IsViewPart(qobject_cast<QWidget*>(watched)));
    default:
        return false;
    }
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget)
        return false;
    if (IsViewPart(widget)) {
        // The view hands input on to the device screen's controls, where it
        // is looked at; a key needs the screen to hold the scene's focus.
        if (m_scene->focusItem() != m_proxy)
            m_scene->setFocusItem(m_proxy, Qt::OtherFocusReason);
        return false;
    }
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease)
        return FilterKey(widget, static_cast<QKeyEvent*>(event));
    return FilterMouse(widget, event);
}

bool DeviceWindow::FilterKey(QWidget* widget, QKeyEvent* key)
{
    const bool press = key->type() == QEvent::KeyPress;
    const int code = key->key();
    if (!Hosts(widget)) {
        // A pop-up (menu) took the press: its release is the pop-up's too.
        if (press)
            m_pressedKeys.remove(code);
        return false;
    }
    if (IsInModalLayer(widget)) {
        if (press)
            m_pressedKeys.remove(code);
        return false;
    }
    if (press) {
        m_pressedKeys.insert(code);
    } else if (!key->isAutoRepeat() && !m_pressedKeys.remove(code)) {
        // The press went to a pop-up or a message box that is gone now (it
        // closed on that press): the release must not act on the screen.
        switch (code) {
        case Qt::Key_Escape:
        case Qt::Key_Back:
        case Qt::Key_F1:
        case Qt::Key_F2:
        case Qt::Key_Context1:
        case Qt::Key_Context2:
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Menu:
            return true;
        default:
            break;
        }
    }
    switch (code) {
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
    case Qt::Key_F3:
        // The screen's chooser key, wherever the focus was left (an empty
        // list leaves it outside the screen).
        // The copy that the screen does not take travels up to its parents,
        // which are outside it: it is not sent again.
        if (QWidget* top = TopScreen();
            top && !m_forwardingKey && widget != top && !top->isAncestorOf(widget)) {
            QKeyEvent copy(key->type(), key->key(), key->modifiers(), key->text(), key->isAutoRepeat());
            m_forwardingKey = true;
            QApplication::sendEvent(top, &copy);
            m_forwardingKey = false;
            return true;
        }
        return false;
    case Qt::Key_Menu:
        if (press && !key->isAutoRepeat() && key->modifiers() == Qt::NoModifier)
            MenuKey();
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
        return ZoomKey(key);
    }
}

bool DeviceWindow::FilterMouse(QWidget* widget, QEvent* event)
{
    auto* mouse = static_cast<QMouseEvent*>(event);
    const bool ours = Hosts(widget) && !IsInModalLayer(widget) && widget != this;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        // The same press travelling up to the parents of the widget it hit.
        if (m_holdTimer.isActive() && m_holdWidget && widget->isAncestorOf(m_holdWidget)
            && mouse->globalPosition().toPoint() == m_holdGlobal)
            return false;
        m_holdTimer.stop();
        m_holdFired = false;
        if (!ours || mouse->button() != Qt::LeftButton)
            return false;
        m_holdWidget = widget;
        m_holdGlobal = mouse->globalPosition().toPoint();
        m_holdTimer.start(QGuiApplication::styleHints()->mousePressAndHoldInterval());
        return false;
    case QEvent::MouseMove:
        if (m_holdTimer.isActive()
            && (mouse->globalPosition().toPoint() - m_holdGlobal).manhattanLength()
                > QGuiApplication::styleHints()->startDragDistance())
            m_holdTimer.stop();
        return false;
    case QEvent::MouseButtonRelease:
        m_holdTimer.stop();
        if (m_holdFired && mouse->button() == Qt::LeftButton) {
            // The release that ends a tap and hold is no tap.
            m_holdFired = false;
            return ours;
        }
        return false;
    default:
        return false;
    }
}

void DeviceWindow::OnHoldTimeout()
{
    QWidget* target = m_holdWidget;
    if (!target || !target->isVisible() || !Hosts(target) || QApplication::activePopupWidget())
        return;
    // The same event a right-click makes: each screen applies its own
    // gesture rules in its context-menu handler. When a menu showed, the
    // release that ends the hold is no tap.
    QContextMenuEvent menu(QContextMenuEvent::Mouse, target->mapFromGlobal(m_holdGlobal), m_holdGlobal);
    menu.ignore();
    QApplication::sendEvent(target, &menu);
    m_holdFired = menu.isAccepted();
}

void DeviceWindow::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && m_turned && !isMaximized() && !isFullScreen()) {
        // Restored: the window's own shape says the orientation again.
        m_turned = false;
        Relayout();
    }
    if (event->type() != QEvent::ActivationChange)
        return;
    const bool active = isActiveWindow();
    if (active == m_wasActive)
        return;
    m_wasActive = active;
    if (!active) {
        m_holdTimer.stop();
        m_pressedKeys.clear();
    }
    // The screen in front learns that the program's window became active or
    // inactive, as it does when a screen over it closes.
    QWidget* front = TopScreen();
    if (!front) {
        const QList<QWidget*> screens = OpenScreens();
        front = screens.isEmpty() ? nullptr : screens.first();
    }
    const platform::WindowHandle handle = ControlHelpers::HandleOf(front);
    if (handle != 0)
        platform::Messages::Send(handle, platform::WM_ACTIVATE, active ? 1 : 0, 0);
}

void DeviceWindow::paintEvent(QPaintEvent*)
{
    // Under the view, which covers the window: only seen while it resizes.
    QPainter p(this);
    p.fillRect(rect(), DeviceTheme::BarBottom());
}

void DeviceWindow::resizeEvent(QResizeEvent*) { Relayout(); }

void DeviceWindow::Relayout()
{
    if (!m_screen)
        return;
    const bool landscape = IsLandscape();
    const QSize smallest = ScreenSize(landscape);
    // A window narrower than its orientation allows turns the screen back.
    if (!m_turned && minimumSize() != SmallestSize(landscape))
        setMinimumSize(SmallestSize(landscape));
    m_view->setGeometry(rect());
    const QSize size = LogicalSize(this->size(), smallest, m_zoom, m_turned, m_scale);
    if (m_screen->size() != size)
        m_screen->resize(size);
    m_scene->setSceneRect(QRectF(QPointF(0, 0), QSizeF(size)));
    m_view->setTransform(QTransform::fromScale(m_scale, m_scale));
    m_view->centerOn(m_scene->sceneRect().center());
    const int w = size.width();
    const int h = size.height();
    const int top = DeviceTheme::kTitleHeight;
    const int bar = DeviceTheme::kSoftKeyHeight;
    m_titleStrip->setGeometry(0, 0, w, top);
    m_area->setGeometry(0, top, w, qMax(0, h - top - bar));
    m_barArea->setGeometry(0, h - bar, w, bar);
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
