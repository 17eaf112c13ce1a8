// SPDX-License-Identifier: MIT
#include "PictureButton.h"

#include "screens/frame/TouchFeedback.h"
#include "ui/ControlHelpers.h"
#include "ui/DeviceTheme.h"
#include "ui/ImageResource.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace {

// The label's colour on each picture (normal, focused, pressed): the
// pictures keep their own faces in every scheme, so their text does too.
const QColor kLabelColours[3]
    = {QColor(0x1E, 0x3A, 0x5F), QColor(0xFF, 0xFF, 0xFF), QColor(0xE4, 0xEE, 0xFA)};
// The pressed picture shows its face this much lower.
constexpr int kPressedDrop = 2;
// The middle of the face, where a label is centred.
constexpr qreal kLabelMiddle = 35.5;

QFont LabelFont(int pixelSize)
{
    QFont font = ui::DeviceTheme::SystemFont();
    font.setBold(true);
    font.setPixelSize(pixelSize);
    return font;
}

/// The words as two lines, broken where the longer line is shortest; one
/// line for a single word.
QStringList BalancedLines(const QStringList& words, const QFontMetrics& fm)
{
    if (words.size() < 2)
        return words;
    QStringList best;
    int bestWidth = 0;
    for (int split = 1; split < words.size(); ++split) {
        const QStringList lines {
            words.mid(0, split).join(QLatin1Char(' ')), words.mid(split).join(QLatin1Char(' '))};
        const int width = qMax(fm.horizontalAdvance(lines[0]), fm.horizontalAdvance(lines[1]));
        if (best.isEmpty() || width < bestWidth) {
            best = lines;
            bestWidth = width;
        }
    }
    return best;
}

int WidestLine(const QStringList& lines, const QFontMetrics& fm)
{
    int widest = 0;
    for (const QString& line : lines)
        widest = qMax(widest, fm.horizontalAdvance(line));
    return widest;
}

} // namespace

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

PictureButton::LabelLayout PictureButton::LayOutLabel(const QString& text)
{
    LabelLayout layout;
    const QStringList words = text.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.isEmpty())
        return layout;
    const int width = kLabelArea.width();
    const QString oneLine = words.join(QLatin1Char(' '));
    if (QFontMetrics(LabelFont(kOneLinePixels)).horizontalAdvance(oneLine) <= width) {
        layout.lines = QStringList {oneLine};
        layout.pixelSize = kOneLinePixels;
    }
    // Too long for one line: two lines (as the pictures were drawn), smaller
    // until both fit.
    for (int size = kTwoLinePixels; layout.lines.isEmpty() && size >= kSmallestPixels; --size) {
        const QFontMetrics fm(LabelFont(size));
        const QStringList lines = BalancedLines(words, fm);
        if (WidestLine(lines, fm) <= width) {
            layout.lines = lines;
            layout.pixelSize = size;
        }
    }
    if (layout.lines.isEmpty()) {
        // Nothing fits whole even at the smallest size: each line is cut where it must be.
        const QFontMetrics fm(LabelFont(kSmallestPixels));
        layout.pixelSize = kSmallestPixels;
        for (const QString& line : BalancedLines(words, fm))
            layout.lines << fm.elidedText(line, Qt::ElideRight, width);
    }
    const QFontMetrics fm(LabelFont(layout.pixelSize));
    const int middle = qRound(kLabelMiddle + fm.capHeight() / 2.0);
    if (layout.lines.size() == 1) {
        layout.baselines << middle;
    } else {
        const int spacing = qRound(layout.pixelSize * 1.2);
        layout.baselines << middle - spacing / 2 << middle + (spacing + 1) / 2;
    }
    return layout;
}

void PictureButton::SetLabel(const QString& text)
{
    m_label = text;
    m_layout = LayOutLabel(text);
    update();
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
    const int shown = ShownImage();
    // A larger main view makes its buttons larger: the picture and its label
    // are drawn at the button's size, the picture from a copy rendered at it.
    const qreal sx = qreal(width()) / kWidth;
    const qreal sy = qreal(height()) / kHeight;
    if (qFuzzyCompare(sx, 1.0) && qFuzzyCompare(sy, 1.0)) {
        m_images.Draw(p, shown, QPoint(0, 0));
    } else {
        const qreal ratio = std::ceil(devicePixelRatioF() * qMax(sx, sy) * 4) / 4;
        const QPixmap strip = ui::ImageResource::Pixmap(m_images.Bitmap(), ratio);
        p.drawPixmap(
            QRectF(rect()), strip, QRectF(shown * kWidth * ratio, 0, kWidth * ratio, kHeight * ratio));
    }
    p.scale(sx, sy);
    if (m_layout.lines.isEmpty())
        return;
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(LabelFont(m_layout.pixelSize));
    p.setPen(kLabelColours[shown]);
    const int drop = shown == 2 ? kPressedDrop : 0;
    for (int i = 0; i < m_layout.lines.size(); ++i)
        p.drawText(QPoint(kLabelArea.left(), m_layout.baselines[i] + drop), m_layout.lines[i]);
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
