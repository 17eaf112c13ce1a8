// SPDX-License-Identifier: MIT
#include "ui/TextLabel.h"

#include "ui/ControlHelpers.h"
#include "ui/DeviceTheme.h"
#include "ui/ImageResource.h"
#include "ui/TextDrawing.h"
#include "ui/WindowConstants.h"

#include <QPainter>

namespace ui {

// Paints a label in layers: border, window colour, background picture, then the text, either by
// its format flags or as a shortened path. The text is m_text, or the window title while m_text is
// empty. Painting must cover the whole widget, since it is marked opaque and Qt does not erase it
// first. The text area is worked out on resize as well as on paint, so the displayed text can be
// asked for in between. Measuring serves both callers that size the label and the vertical
// centring in paintEvent.
TextLabel::TextLabel(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    // A new label starts with the system font at normal weight.
    SetFont(0, 400);
}

bool TextLabel::Attach(QWidget* control)
{
    if (!control || !control->parentWidget())
        return false;
    setParent(control->parentWidget());
    setGeometry(control->geometry());
    ControlHelpers::SetControlId(this, ControlHelpers::ControlId(control));
    // Only the title is taken over; an m_text set earlier stays and is shown in its place.
    setWindowTitle(ControlHelpers::WindowText(control));
    setVisible(control->isVisibleTo(control->parentWidget()));
    stackUnder(control);
    control->hide();
    control->deleteLater();
    return true;
}

bool TextLabel::Create(QWidget* parent, const QRect& rect, const QString& text, std::uint32_t style)
{
    if (!parent)
        return false;
    if (style == 0)
        style = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
    setParent(parent);
    setGeometry(rect);
    setWindowTitle(text);
    SetBorder((style & WS_BORDER) != 0);
    setVisible((style & WS_VISIBLE) != 0);
    return true;
}

void TextLabel::SetBorder(bool on)
{
    m_border = on;
    update();
}

bool TextLabel::SetBackground(int bitmapNumber, int placement, bool stretch, bool repaint)
{
    // Cleared first, so a missing picture number removes the old background; placement and stretch
    // are stored all the same.
    m_background = 0;
    m_placement = placement;
    m_stretch = stretch;
    if (ImageResource::Exists(bitmapNumber))
        m_background = bitmapNumber;
    if (repaint)
        update();
    return m_background != 0;
}

void TextLabel::SetFont(int points, int weight, const QString& face)
{
    m_font = ControlHelpers::CreateUiFont(points, weight, face);
    setFont(m_font);
    update();
}

void TextLabel::SetText(const QString& text, std::uint32_t format)
{
    m_text = text;
    // The title is kept in step because MeasureHeight reads the text back from it.
    setWindowTitle(text);
    if (format != 0) {
        m_format = format;
        if (m_format & DT_WORDBREAK)
            m_format |= DT_EDITCONTROL;
    }
    update();
}

QRect TextLabel::Client() const { return m_border ? rect().adjusted(1, 1, -1, -1) : rect(); }

// An empty text returns the rectangle's own height. With margins of 3, a width of 100 leaves 96
// for the text, and a text height of 16 gives 16 + 6 + 4 = 26.
int TextLabel::MeasureText(const QRect& rect) const
{
    const QString text = m_text.isEmpty() ? windowTitle() : m_text;
    if (text.isEmpty())
        return rect.height();
    const QRect r
        = rect.adjusted(m_leftMargin - 1, m_verticalMargin, -(m_rightMargin - 1), -m_verticalMargin);
    const int h = TextDrawing::MeasureHeight(m_font, text, r, m_format | DT_CALCRECT | DT_EXTERNALLEADING);
    return h + 2 * m_verticalMargin + 4;
}

int TextLabel::MeasureHeight(const QRect& rect)
{
    // This changes the label, not just measures it: m_text is replaced by the title, which still
    // has any trailing backslashes that painting removed from m_text.
    m_text = windowTitle();
    return MeasureText(rect);
}

void TextLabel::resizeEvent(QResizeEvent*)
{
    // DisplayText shortens paths to this area's width, so it must be right before the first paint.
    m_textArea = Client();
    m_textArea.setLeft(Client().left() + m_textOffset);
}

void TextLabel::PaintBackground(QPainter& p, const QRect& client) const
{
    if (!m_background)
        return;
    const QSize size = ImageResource::Size(m_background);
    const int w = size.width();
    const int h = size.height();
    const int W = client.width();
    const int H = client.height();
    QRect dest;
    // The first matching bit wins: centre, then vertical centre, then bottom; with none the
    // picture gets the whole client area. Positions are relative to the client area until the
    // translate below.
    if (m_placement & kCentre) {
        // A picture larger than the client area starts at 0 instead of a negative offset, so its
        // top-left part stays visible: W = 100 gives x = 30 for w = 40, and 0 for w = 120.
        const int x = W < w ? 0 : (W - w) / 2;
        const int y = H < h ? 0 : (H - h) / 2;
        dest = QRect(x, y, w, h);
    } else if (m_placement & kVerticalCentre) {
        const int top = qMax(0, H / 2 - h / 2);
        // The height is trimmed to the client area: H = 50 and h = 20 give top 15 and height 20; H
        // = 20 and h = 30 give top 0 and height 20.
        dest = QRect(0, top, W, qMin(top + h, H) - top);
    } else if (m_placement & kBottom) {
        dest = QRect(0, H - h, W, h);
    } else {
        dest = QRect(0, 0, W, H);
    }
    dest.translate(client.topLeft());
    // A centred picture (a logo, an icon) was drawn for a white screen: on a
    // dark one it keeps a light plate under it so that it stays readable.
    if (const QColor plate = DeviceTheme::PicturePlate(); plate.isValid() && (m_placement & kCentre)) {
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(plate);
        p.drawRoundedRect(QRectF(dest.adjusted(-4, -4, 4, 4)), 6, 6);
        p.restore();
    }
    if (m_stretch) {
        ImageResource::Draw(p, m_background, dest, QRectF(QPointF(0, 0), QSizeF(size)));
    } else {
        // Pixel for pixel from the picture's top-left corner.
        const QRect part(0, 0, qMin(dest.width(), w), qMin(dest.height(), h));
        // Source and target have the same size, the smaller of picture and destination, so nothing
        // is scaled or read past the picture's edge.
        ImageResource::Draw(p, m_background, QRect(dest.topLeft(), part.size()), part);
    }
}

QString TextLabel::PathText() const
{
    QString text = m_text.isEmpty() ? windowTitle() : m_text;
    if (text.size() > 1) {
        // A lone backslash is kept, so the root does not become an empty text.
        while (text.size() > 1 && text.endsWith(QLatin1Char('\\')))
            text.chop(1);
    }
    return text;
}

QString TextLabel::DisplayText() const
{
    if (m_mode == Path) {
        const QFontMetrics fm(m_font);
        return TextDrawing::ShortenPath(
            PathText(), m_textArea.width(), [&fm](const QString& s) { return fm.horizontalAdvance(s); });
    }
    return m_text.isEmpty() ? windowTitle() : m_text;
}

void TextLabel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setFont(m_font);
    const QRect client = Client();
    // Filled, not outlined: a zoomed window has more device pixels per
    // logical one, and an outline would leave some of them unpainted.
    if (m_border)
        p.fillRect(rect(), DeviceTheme::Border());
    p.fillRect(client, DeviceTheme::Window());
    // Worked out again here because SetBorder changes the client area without a resize.
    m_textArea = client;
    m_textArea.setLeft(client.left() + m_textOffset);
    PaintBackground(p, client);
    // This shortens m_text itself, not the title; a single backslash stays.
    if (m_mode == Path && m_text.size() > 1) {
        // A folder path is shown, and kept, without its trailing backslash.
        while (m_text.size() > 1 && m_text.endsWith(QLatin1Char('\\')))
            m_text.chop(1);
    }
    const QString text = m_text.isEmpty() ? windowTitle() : m_text;
    if (text.isEmpty())
        return;
    p.setPen(isEnabled() ? DeviceTheme::WindowText() : DeviceTheme::GrayText());
    QRect area = m_textArea;
    // Draw centres single lines only, so the whole block is centred here by its measured height:
    // an area of height 40 at top 0 with h = 26 starts at 7, and the plain-text margin of 3 then
    // moves the text to 10.
    if (m_format & DT_VCENTER) {
        const int h = MeasureText(area);
        const int top = area.top() + area.height() / 2 - h / 2;
        area = QRect(area.left(), top, area.width(), h);
    }
    if (m_mode == Plain) {
        area.setTop(area.top() + m_verticalMargin);
        TextDrawing::Draw(&p, m_font, text, area, m_format);
    } else {
        const QFontMetrics fm(m_font);
        const QString shown = TextDrawing::ShortenPath(
            text, area.width(), [&fm](const QString& s) { return fm.horizontalAdvance(s); });
        // The path is already short enough: drawn as one line from the
        // area's top, without another ellipsis.
        TextDrawing::Draw(&p, m_font, shown, area, DT_NOPREFIX | DT_SINGLELINE);
    }
}

} // namespace ui
