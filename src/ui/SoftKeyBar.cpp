// SPDX-License-Identifier: MIT
#include "ui/SoftKeyBar.h"

#include "ui/ControlHelpers.h"
#include "ui/DeviceTheme.h"
#include "ui/PopupHost.h"

#include <QGuiApplication>
#include <QInputMethod>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>

namespace ui {

namespace {

constexpr int kSipButton = 2;
constexpr int kSipButtonWidth = 32;

SoftKeyBar::PopupHook& Hook()
{
    static SoftKeyBar::PopupHook hook;
    return hook;
}

// Keeps a menu and its submenus inside the device screen: a submenu that
// would leave it on the right opens on the left of its parent instead.
class KeepInsideDevice : public QObject {
public:
    KeepInsideDevice(PopupHost* host, QObject* parent)
        : QObject(parent)
        , m_host(host)
        , m_hostWidget(host->PopupHostWidget())
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show) {
            if (auto* menu = qobject_cast<QMenu*>(watched))
                Place(menu);
        }
        return false;
    }

private:
    void Place(QMenu* menu) const
    {
        if (!m_hostWidget)
            return;
        const QRect bounds = m_host->PopupBounds();
        QRect g = menu->geometry();
        auto* parentMenu = qobject_cast<QMenu*>(menu->parentWidget());
        if (parentMenu && g.right() > bounds.right())
            g.moveLeft(parentMenu->geometry().left() - g.width());
        g.moveLeft(qBound(bounds.left(), g.left(), bounds.right() + 1 - g.width()));
        g.moveTop(qBound(bounds.top(), g.top(), bounds.bottom() + 1 - g.height()));
        if (g.topLeft() != menu->pos())
            menu->move(g.topLeft());
    }

    PopupHost* m_host;
    QPointer<QWidget> m_hostWidget;
};

// Makes a menu opened from a key start on its first enabled item, so that
// Return chooses at once and the arrows start from the top. The menu is
// given the Down key it would otherwise wait for, once it has opened: an item
// made current before that, or directly, would open at once were it a
// submenu, where a keyboard user expects it only highlighted.
class FirstItemCurrent : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* menu = qobject_cast<QMenu*>(watched);
        if (menu && event->type() == QEvent::Show && !menu->activeAction()) {
            QTimer::singleShot(0, menu, [menu]() {
                // The pointer may have chosen one meanwhile.
                if (menu->activeAction())
                    return;
                QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
                QCoreApplication::sendEvent(menu, &down);
            });
        }
        return false;
    }
};

void Fill(QMenu* menu, MenuItem& popup, const SoftKeyBar::PopupInit& init, QObject* keepInside)
{
    menu->clear();
    // A pop-up is a window of its own: it takes the device's scheme, not the desktop's.
    menu->setPalette(DeviceTheme::Palette());
    for (MenuItem& item : popup.items) {
        if (item.separator) {
            menu->addSeparator();
        } else if (item.popup) {
            QMenu* sub = menu->addMenu(item.text);
            sub->setFont(menu->font());
            sub->setEnabled(item.enabled);
            if (keepInside)
                sub->installEventFilter(keepInside);
            MenuItem* subItem = &item;
            QPointer<QObject> keep(keepInside);
            QObject::connect(sub, &QMenu::aboutToShow, sub, [sub, subItem, init, keep]() {
                if (init)
                    init(*subItem);
                Fill(sub, *subItem, init, keep);
            });
            Fill(sub, item, SoftKeyBar::PopupInit(), keepInside);
        } else {
            QAction* action = menu->addAction(item.text);
            action->setData(item.command);
            action->setEnabled(item.enabled);
            action->setCheckable(item.checked);
            action->setChecked(item.checked);
        }
    }
}

} // namespace

SoftKeyBar::SoftKeyBar(
    int menuNumber, const MenuItem& menu, QWidget* window, QWidget* parent, PopupHost* host)
    : QWidget(parent)
    , m_number(menuNumber)
    , m_menu(menu)
    , m_window(window)
    , m_host(host)
    , m_hostWidget(host ? host->PopupHostWidget() : nullptr)
{
    for (int i = 0; i < 2; ++i) {
        const MenuItem* item = Key(i);
        m_enabled[i] = item && item->enabled;
    }
    setAttribute(Qt::WA_OpaquePaintEvent);
}

const MenuItem* SoftKeyBar::Key(int index) const
{
    if (index < 0 || index >= m_menu.items.size())
        return nullptr;
    return &m_menu.items[index];
}

QString SoftKeyBar::KeyText(int index) const
{
    const MenuItem* item = Key(index);
    return item ? item->text : QString();
}

bool SoftKeyBar::IsKeyEnabled(int index) const
{
    return index >= 0 && index < 2 && Key(index) && m_enabled[index];
}

void SoftKeyBar::EnableKey(int index, bool enabled)
{
    if (index < 0 || index > 1)
        return;
    m_enabled[index] = enabled;
    update();
}

void SoftKeyBar::SetInputPanelButton(bool shown)
{
    m_sipButton = shown;
    update();
}

QRect SoftKeyBar::InputPanelButtonRect() const
{
    if (!m_sipButton)
        return QRect();
    return QRect(width() / 2 - kSipButtonWidth / 2, 0, kSipButtonWidth, height());
}

void SoftKeyBar::PressInputPanelButton()
{
    if (!m_sipButton)
        return;
    if (QInputMethod* im = QGuiApplication::inputMethod())
        im->setVisible(!im->isVisible());
}

void SoftKeyBar::Press(int index, PressedBy by)
{
    if (!IsKeyEnabled(index))
        return;
    MenuItem& item = m_menu.items[index];
    const platform::WindowHandle target = ControlHelpers::HandleOf(m_window);
    if (!item.popup) {
        if (!item.separator)
            platform::Messages::Post(target, platform::WM_COMMAND, platform::WPARAM(item.command), 0);
        return;
    }
    const QRect key = KeyRect(index);
    const QPoint at = mapToGlobal(index == 0 ? key.topLeft() : key.topRight());
    // The menu is our child and its items point into our menu: closing it
    // gives the focus back to a control whose screen may replace this bar
    // then and there, so until the menu has returned the bar only retires.
    ++m_popupDepth;
    const int command
        = TrackPopup(item, at, this, m_popupInit, m_hostWidget ? m_host : nullptr, by == PressedBy::Key);
    --m_popupDepth;
    if (command != 0)
        platform::Messages::Post(target, platform::WM_COMMAND, platform::WPARAM(command), 0);
    // Later rather than now: the tap or key that pressed this key is still
    // being delivered, to this bar or through the window's key filter.
    if (m_retired && m_popupDepth == 0)
        deleteLater();
}

void SoftKeyBar::Retire()
{
    hide();
    if (m_popupDepth > 0) {
        m_retired = true;
        return;
    }
    delete this;
}

int SoftKeyBar::TrackPopup(MenuItem& popup, const QPoint& globalPos, QWidget* parent, const PopupInit& init,
    PopupHost* host, bool firstCurrent)
{
    if (init)
        init(popup);
    if (Hook())
        return Hook()(popup);
    // A window of its own over the device window rather than drawn inside
    // the device screen: it grabs the keyboard and mouse as a desktop pop-up
    // does. The flag must be set before it gets its parent, which would
    // otherwise draw it inside. It takes the screen's scale through its font.
    QMenu menu;
    menu.setWindowFlag(Qt::BypassGraphicsProxyWidget);
    menu.setParent(parent, menu.windowFlags());
    const QPointer<QWidget> hostAlive = host ? host->PopupHostWidget() : nullptr;
    if (host && !qFuzzyCompare(host->PopupScale(), 1.0)) {
        QFont font = menu.font();
        if (font.pixelSize() > 0)
            font.setPixelSize(qMax(1, qRound(font.pixelSize() * host->PopupScale())));
        else
            font.setPointSizeF(font.pointSizeF() * host->PopupScale());
        menu.setFont(font);
    }
    auto* keepInside = host ? new KeepInsideDevice(host, &menu) : nullptr;
    if (keepInside)
        menu.installEventFilter(keepInside);
    Fill(&menu, popup, init, keepInside);
    if (host)
        host->PopupOpened();
    // The menu opens upwards from the key, as on the handheld.
    const QSize size = menu.sizeHint();
    QPoint at(globalPos.x(), globalPos.y() - size.height());
    if (parent && globalPos.x() > parent->mapToGlobal(QPoint(parent->width() / 2, 0)).x())
        at.setX(globalPos.x() - size.width());
    if (firstCurrent)
        menu.installEventFilter(new FirstItemCurrent(&menu));
    QAction* chosen = menu.exec(at);
    if (host && hostAlive)
        host->PopupClosed();
    return chosen ? chosen->data().toInt() : 0;
}

void SoftKeyBar::SetPopupHookForTest(PopupHook hook) { Hook() = std::move(hook); }

QRect SoftKeyBar::KeyRect(int index) const
{
    // The input-panel button takes the middle of the bar from both keys.
    const QRect sip = InputPanelButtonRect();
    const int leftEnd = sip.isEmpty() ? width() / 2 : sip.left();
    const int rightStart = sip.isEmpty() ? width() / 2 : sip.left() + sip.width();
    return index == 0 ? QRect(0, 0, leftEnd, height()) : QRect(rightStart, 0, width() - rightStart, height());
}

int SoftKeyBar::PartAt(const QPoint& pos) const
{
    if (InputPanelButtonRect().contains(pos))
        return kSipButton;
    for (int i = 0; i < 2; ++i) {
        if (KeyRect(i).contains(pos))
            return i;
    }
    return -1;
}

void SoftKeyBar::PaintInputPanelButton(QPainter& p) const
{
    const QRect r = InputPanelButtonRect();
    if (m_pressed == kSipButton)
        p.fillRect(r.adjusted(2, 3, -2, -3), QColor(255, 255, 255, 50));
    // A small keyboard: an outline with two rows of keys and a space bar.
    const QRect board(r.center().x() - 9, r.center().y() - 6, 18, 12);
    p.setPen(QColor(255, 255, 255));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(board, 2, 2);
    for (int row = 0; row < 2; ++row) {
        for (int col = 0; col < 4; ++col)
            p.fillRect(board.left() + 3 + col * 4, board.top() + 3 + row * 3, 2, 2, QColor(255, 255, 255));
    }
    p.drawLine(board.left() + 5, board.bottom() - 2, board.right() - 5, board.bottom() - 2);
}

void SoftKeyBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    QLinearGradient g(0, 0, 0, height());
    g.setColorAt(0, DeviceTheme::BarTop());
    g.setColorAt(1, DeviceTheme::BarBottom());
    p.fillRect(rect(), g);
    p.setPen(QColor(255, 255, 255, 60));
    p.drawLine(0, 0, width(), 0);
    if (m_sipButton) {
        const QRect sip = InputPanelButtonRect();
        p.drawLine(sip.left(), 5, sip.left(), height() - 5);
        p.drawLine(sip.left() + sip.width(), 5, sip.left() + sip.width(), height() - 5);
    } else {
        p.drawLine(width() / 2, 5, width() / 2, height() - 5);
    }
    QFont font = DeviceTheme::SystemFont();
    font.setBold(true);
    p.setFont(font);
    for (int i = 0; i < 2; ++i) {
        const MenuItem* item = Key(i);
        if (!item)
            continue;
        const QRect r = KeyRect(i);
        if (m_pressed == i && IsKeyEnabled(i))
            p.fillRect(r.adjusted(2, 3, -2, -3), QColor(255, 255, 255, 50));
        p.setPen(IsKeyEnabled(i) ? QColor(255, 255, 255) : QColor(255, 255, 255, 90));
        QString text = item->text;
        if (item->popup)
            text += QStringLiteral(" \u25B4");
        p.drawText(r.adjusted(4, 0, -4, 0), Qt::AlignCenter | Qt::TextSingleLine,
            p.fontMetrics().elidedText(text, Qt::ElideRight, r.width() - 8));
    }
    if (m_sipButton)
        PaintInputPanelButton(p);
}

void SoftKeyBar::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_pressed = PartAt(event->position().toPoint());
    update();
}

void SoftKeyBar::mouseReleaseEvent(QMouseEvent* event)
{
    const int pressed = m_pressed;
    m_pressed = -1;
    update();
    if (event->button() != Qt::LeftButton || pressed < 0)
        return;
    if (PartAt(event->position().toPoint()) != pressed)
        return;
    if (pressed == kSipButton)
        PressInputPanelButton();
    else
        Press(pressed, PressedBy::Tap);
}

} // namespace ui
