// SPDX-License-Identifier: MIT
#include "zCSmartBitmap.h"

#include "platform/Trace.h"
#include "ui/ImageResource.h"

#include <QPainter>

namespace {

// Holds either the number of a picture resource or its own copy of some pixels, and draws from
// whichever is set. Both Create overloads empty the holder first and mark it valid last, so a
// failed call leaves it empty rather than showing the old picture. Draw tells the two kinds apart
// by m_number, where 0 means the copy.
const QString kWhere = QStringLiteral("zCSmartBitmap::Create");

} // namespace

bool zCSmartBitmap::Create(int bitmapNumber)
{
    Destroy();
    const QSize size = ui::ImageResource::Size(bitmapNumber);
    if (size.isEmpty()) {
        platform::Trace::Tob(kWhere, QStringLiteral("LoadBitmap Error"));
        return false;
    }
    m_number = bitmapNumber;
    m_width = qAbs(size.width());
    m_height = qAbs(size.height());
    m_valid = true;
    return true;
}

bool zCSmartBitmap::Create(const QPixmap& source, int left, int top, int width, int height)
{
    Destroy();
    if (left < 0 || top < 0 || width <= 0 || height <= 0)
        return false;
    const qreal ratio = source.devicePixelRatio();
    // Callers give logical units while copy counts device pixels: at a ratio of 2, left 10 and
    // width 24 become 20 and 48.
    m_copy = source.copy(
        QRect(qRound(left * ratio), qRound(top * ratio), qRound(width * ratio), qRound(height * ratio)));
    if (m_copy.isNull()) {
        platform::Trace::Tob(kWhere, QStringLiteral("CreateBitmap Fail "));
        return false;
    }
    m_copy.setDevicePixelRatio(ratio);
    m_width = width;
    m_height = height;
    m_valid = true;
    return true;
}

void zCSmartBitmap::Destroy()
{
    m_number = 0;
    m_copy = QPixmap();
    m_width = m_height = 0;
    m_valid = false;
}

void zCSmartBitmap::Draw(QPainter& painter, const QRect& target, const QRect& source) const
{
    if (!m_valid)
        return;
    if (m_number != 0) {
        ui::ImageResource::Draw(painter, m_number, target, source);
        return;
    }
    // The source part is scaled back to the copy's device pixels, as drawPixmap expects; the
    // target stays in the painter's units.
    const qreal r = m_copy.devicePixelRatio();
    painter.drawPixmap(QRectF(target), m_copy,
        QRectF(source.x() * r, source.y() * r, source.width() * r, source.height() * r));
}
