// SPDX-License-Identifier: MIT
#include "PictureButton.h"

#include "screens/frame/TouchFeedback.h"
#include "ui/ControlHelpers.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

PictureButton::PictureButton(int controlId, int bitmapNumber, TouchFeedback& feedback, QWidget* parent)
    : QAbstractButton(parent)
    , m_id(controlId)
    , m_feedback(feedback)
{
    ui::ControlHelpers::SetControlId(this, controlId);
    m_images.Load(bitmapNumber, kWidth);
    setFocusPolicy(Qt::StrongFocus);
    resize(kWidth, kHeight);
    connect(this, &QAbstractButton::clicked, this, [this]() {
        // A click is sent to the screen, so the screen's whole response runs
        // inside it, as the standard button does.
        platform::Messages::Send(
            ui::ControlHelpers::ScreenHandleOf(this), platform::WM_COMMAND, platform::WPARAM(m_id), 0);
    });
}

int PictureButton::ShownImage() const
{
    if (m_state & kPressed)
        return 2;
    if (m_state & kFocused)
        return 1;
    return 0;
}

void PictureButton::paintEvent(QPaintEvent*)
{
    // The pictures carry their own transparent corners, so what lies below
    // the button shows through as it did on the device's copy of the screen.
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    m_images.Draw(p, ShownImage(), QPoint(0, 0));
}

void PictureButton::focusInEvent(QFocusEvent* event)
{
    m_state |= kFocused;
    update();
    QAbstractButton::focusInEvent(event);
}

void PictureButton::focusOutEvent(QFocusEvent* event)
{
    m_state &= ~kFocused;
    update();
    QAbstractButton::focusOutEvent(event);
}

void PictureButton::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Space && !event->isAutoRepeat() && !(m_state & kPressed)) {
        m_state |= kPressed;
        update();
    }
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Right:
        // The screen moves the focus among its buttons.
        event->ignore();
        return;
    default:
        break;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // The action key on a focused button clicks it.
        event->accept();
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void PictureButton::keyReleaseEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Space && !event->isAutoRepeat() && (m_state & kPressed)) {
        m_state &= ~kPressed;
        update();
    }
    QAbstractButton::keyReleaseEvent(event);
}

void PictureButton::mousePressEvent(QMouseEvent* event)
{
    QAbstractButton::mousePressEvent(event);
    if (event->button() == Qt::LeftButton && isDown()) {
        m_capture = true;
        m_feedback.PlayPress();
        m_state |= kPressed;
        update();
    }
}

void PictureButton::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && m_capture && (m_state & kPressed))
        m_feedback.PlayRelease();
    // The click comes from here, and only when released over the button.
    QAbstractButton::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && m_capture)
        ReleaseCapture();
}

void PictureButton::mouseDoubleClickEvent(QMouseEvent* event)
{
    QAbstractButton::mousePressEvent(event);
    if (event->button() == Qt::LeftButton) {
        m_capture = true;
        m_state |= kPressed;
        update();
    }
}

void PictureButton::ReleaseCapture()
{
    m_capture = false;
    // Losing the capture is where the pressed look ends.
    if (m_state & kPressed) {
        m_state &= ~kPressed;
        update();
    }
}

void PictureButton::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::EnabledChange)
        update();
    QAbstractButton::changeEvent(event);
}
