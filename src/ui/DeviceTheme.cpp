// SPDX-License-Identifier: MIT
#include "ui/DeviceTheme.h"

namespace ui {

QFont DeviceTheme::SystemFont()
{
    // A fixed face and pixel size keep text metrics, and so every layout
    // figure, the same on any desktop the program runs on.
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(PixelsForPoints(9));
    font.setWeight(QFont::Normal);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

} // namespace ui
