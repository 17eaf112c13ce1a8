// SPDX-License-Identifier: MIT
#include "ui/ImageList.h"

#include "ui/ImageResource.h"

#include <QPainter>

namespace ui {

// Cuts one wide picture into equal cells: Load measures the strip, and Draw turns an index into a
// source rectangle. A failed Load leaves the list empty, not with its former strip.
bool ImageList::Load(int bitmapNumber, int imageWidth)
{
    const QSize size = ImageResource::Size(bitmapNumber);
    if (size.isEmpty() || imageWidth <= 0 || size.width() < imageWidth) {
        *this = ImageList();
        return false;
    }
    m_bitmap = bitmapNumber;
    // Whole cells only: 70 pixels at 16 each give 4.
    m_count = size.width() / imageWidth;
    m_imageSize = QSize(imageWidth, size.height());
    return true;
}

bool ImageList::Draw(QPainter& painter, int index, const QPoint& at) const
{
    if (!IsValid() || index < 0 || index >= m_count)
        return false;
    const QRectF source(index * m_imageSize.width(), 0, m_imageSize.width(), m_imageSize.height());
    return ImageResource::Draw(painter, m_bitmap, QRectF(at, m_imageSize), source);
}

} // namespace ui
