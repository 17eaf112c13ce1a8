// SPDX-License-Identifier: MIT
// A strip of equally wide pictures cut from one numbered picture, as the
// lists, headers and buttons use them. Transparent parts of the picture stand
// for the mask colour of the strip.
#pragma once

#include <QPoint>
#include <QSize>

class QPainter;

namespace ui {

class ImageList {
public:
    ImageList() = default;
    /// False when the picture is missing or narrower than one image.
    bool Load(int bitmapNumber, int imageWidth);
    bool IsValid() const { return m_bitmap != 0; }
    int Count() const { return m_count; }
    QSize ImageSize() const { return m_imageSize; }
    int Bitmap() const { return m_bitmap; }
    /// Draws image `index` with its top-left corner at `at`; nothing for a bad index.
    bool Draw(QPainter& painter, int index, const QPoint& at) const;

private:
    int m_bitmap = 0;
    int m_count = 0;
    QSize m_imageSize;
};

} // namespace ui
