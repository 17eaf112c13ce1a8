// SPDX-License-Identifier: MIT
// Numbered pictures, drawn as SVG (resources/images/<number>-<name>.svg) and
// compiled in. They are rendered at the painter's device pixel ratio, so they
// stay sharp however far the device window is scaled.
#pragma once

#include <QPixmap>
#include <QRectF>
#include <QSize>

class QPainter;

namespace ui {

class ImageResource {
public:
    static bool Exists(int number);
    /// The picture's size in logical pixels; empty when there is no such picture.
    static QSize Size(int number);
    /// The whole picture at this pixel ratio (cached); null when missing.
    static QPixmap Pixmap(int number, qreal devicePixelRatio);
    /// Draws the part `source` of the picture (logical pixels) into `target`.
    static bool Draw(QPainter& painter, int number, const QRectF& target, const QRectF& source);
};

} // namespace ui
