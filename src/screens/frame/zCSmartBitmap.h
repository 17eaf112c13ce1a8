// SPDX-License-Identifier: MIT
// A small picture holder: a numbered picture, or a copy of part of another
// picture, with its size and whether it holds anything.
#pragma once

#include <QPixmap>
#include <QRect>

class QPainter;

class zCSmartBitmap {
public:
    /// Loads a numbered picture; false (with a trace line) when it is missing.
    bool Create(int bitmapNumber);
    /// A copy of a region of a picture; nothing for a negative origin or an
    /// empty size.
    bool Create(const QPixmap& source, int left, int top, int width, int height);
    void Destroy();

    bool IsValid() const { return m_valid; }
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    /// Draws the part `source` of the picture into `target`.
    void Draw(QPainter& painter, const QRect& target, const QRect& source) const;

private:
    int m_number = 0;
    QPixmap m_copy;
    int m_width = 0;
    int m_height = 0;
    bool m_valid = false;
};
