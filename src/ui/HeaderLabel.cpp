// SPDX-License-Identifier: MIT
#include "ui/HeaderLabel.h"

#include "ui/ControlHelpers.h"
#include "ui/DeviceTheme.h"
#include "ui/TextDrawing.h"
#include "ui/WindowConstants.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>

namespace ui {

// Paints a picture, a text and a drop-down arrow side by side, and reports a tap to the screen
// that holds the label. ComputeAreas splits the client rectangle into the three areas, which the
// painting then reads. Mouse presses and the activation keys both end in Tap, which sends the
// message; the label itself opens nothing.
HeaderLabel::HeaderLabel(QWidget* parent)
    : TextLabel(parent)
    , m_backgroundColor(DeviceTheme::ButtonFace())
{
    m_format = 0x48024;
    // Reached with Tab, so that the chooser opens from the keyboard too; a
    // tap leaves the focus where it is (on the open chooser, which the tap
    // closes).
    setFocusPolicy(Qt::TabFocus);
}

void HeaderLabel::SetImageList(const ImageList& images)
{
    m_images = images;
    // The text starts after the picture, so a new image width moves the text area too.
    ComputeAreas();
    update();
}

void HeaderLabel::SetImageIndex(int index)
{
    // Not range-checked here: ImageList::Draw paints nothing for an index outside the strip.
    m_imageIndex = index;
    update();
}

void HeaderLabel::SetBackgroundColor(const QColor& color)
{
    m_backgroundColor = color;
    update();
}

void HeaderLabel::ComputeAreas()
{
    const QRect client = Client();
    const int margin = 3;
    const int pictureWidth = m_images.IsValid() ? m_images.ImageSize().width() : 0;
    m_pictureArea = QRect(client.left() + margin, client.top(), pictureWidth, client.height());
    // QRect::right() is the last pixel inside, hence the + 1. With a client 100 wide from 0, the
    // arrow area starts at 99 + 1 - 3 - 16 = 81 and ends at pixel 96, leaving the 3 pixel margin.
    m_dropDownArea = QRect(client.right() + 1 - margin - 16, client.top(), 16, client.height());
    const int textLeft = client.left() + margin + pictureWidth + 2;
    const int textRight = m_dropDownArea.left() - 2;
    // In that client, a 16 pixel picture gives text from 21 to 79, so 58 wide. In a label too
    // narrow for all three parts the width stops at 0 instead of going negative.
    m_headerTextArea = QRect(textLeft, client.top(), qMax(0, textRight - textLeft), client.height());
}

void HeaderLabel::resizeEvent(QResizeEvent*) { ComputeAreas(); }

void HeaderLabel::paintEvent(QPaintEvent*)
{
    ComputeAreas();
    QPainter p(this);
    const QRect client = Client();
    if (m_border) {
        p.setPen(DeviceTheme::Border());
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
    p.fillRect(client, m_backgroundColor);
    PaintBackground(p, client);
    if (m_images.IsValid()) {
        const QSize s = m_images.ImageSize();
        m_images.Draw(p, m_imageIndex,
            QPoint(m_pictureArea.left(), m_pictureArea.top() + (m_pictureArea.height() - s.height()) / 2));
    }
    const QString text = m_text.isEmpty() ? windowTitle() : m_text;
    p.setPen(isEnabled() ? DeviceTheme::WindowText() : DeviceTheme::GrayText());
    TextDrawing::Draw(&p, m_font, text, m_headerTextArea, m_format);
    // The drop-down arrow: a filled triangle in a 7 x 6 box.
    const QRect box(m_dropDownArea.left() + (m_dropDownArea.width() - 7) / 2,
        m_dropDownArea.top() + (m_dropDownArea.height() - 6) / 2, 7, 6);
    QPolygon arrow;
    arrow << box.topLeft() << QPoint(box.right(), box.top()) << QPoint(box.left() + 3, box.bottom());
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(DeviceTheme::Border(), 1));
    p.setBrush(DeviceTheme::WindowText());
    p.drawPolygon(arrow);
    if (hasFocus()) {
        // Smoothing was switched on for the arrow; it goes off again so that the one-pixel dots
        // stay sharp.
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(DeviceTheme::WindowText(), 1, Qt::DotLine));
        p.drawRect(client.adjusted(1, 1, -2, -2));
    }
}

void HeaderLabel::focusInEvent(QFocusEvent* event)
{
    TextLabel::focusInEvent(event);
    update();
}

void HeaderLabel::focusOutEvent(QFocusEvent* event)
{
    TextLabel::focusOutEvent(event);
    update();
}

void HeaderLabel::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        // Enter on the number pad arrives with KeypadModifier, so that counts as a plain key.
        // Other modifier combinations go on to TextLabel.
        if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier) {
            event->accept();
            Tap();
            return;
        }
        break;
    default:
        break;
    }
    TextLabel::keyPressEvent(event);
}

void HeaderLabel::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    if (rect().contains(event->position().toPoint()))
        Tap();
}

void HeaderLabel::Tap()
{
    const platform::WindowHandle screen = ControlHelpers::ScreenHandleOf(this);
    if (!screen)
        return;
    const int id = ControlHelpers::ControlId(this);
    NMHDR header;
    // The header lives on this stack frame, so the pointer sent in LPARAM is good only until Tap
    // returns; a receiver must not keep it.
    header.hwndFrom = this;
    header.idFrom = std::uintptr_t(id);
    header.code = NM_HEADER_TAP;
    platform::Messages::Send(
        screen, platform::WM_NOTIFY, platform::WPARAM(id), reinterpret_cast<platform::LPARAM>(&header));
}

} // namespace ui
