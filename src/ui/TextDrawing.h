// SPDX-License-Identifier: MIT
// Text drawing with the handheld's DrawText format flags, so that labels and
// lists measure and draw exactly the way their layout figures assume.
#pragma once

#include <QFont>
#include <QRect>
#include <QString>

#include <cstdint>
#include <functional>

class QPainter;

namespace ui {

inline constexpr std::uint32_t DT_TOP = 0x0;
inline constexpr std::uint32_t DT_CENTER = 0x1;
inline constexpr std::uint32_t DT_RIGHT = 0x2;
inline constexpr std::uint32_t DT_VCENTER = 0x4;
inline constexpr std::uint32_t DT_BOTTOM = 0x8;
inline constexpr std::uint32_t DT_WORDBREAK = 0x10;
inline constexpr std::uint32_t DT_SINGLELINE = 0x20;
inline constexpr std::uint32_t DT_EXTERNALLEADING = 0x200;
inline constexpr std::uint32_t DT_CALCRECT = 0x400;
inline constexpr std::uint32_t DT_NOPREFIX = 0x800;
inline constexpr std::uint32_t DT_EDITCONTROL = 0x2000;
inline constexpr std::uint32_t DT_END_ELLIPSIS = 0x8000;
inline constexpr std::uint32_t DT_MODIFYSTRING = 0x10000;
inline constexpr std::uint32_t DT_WORD_ELLIPSIS = 0x40000;

class TextDrawing {
public:
    /// Draws (or with DT_CALCRECT only measures) text in a rectangle; returns
    /// the rectangle the text takes: same left, top and width, its height.
    static QRect Draw(
        QPainter* painter, const QFont& font, const QString& text, const QRect& rect, std::uint32_t format);
    /// The height DT_CALCRECT gives for the text at the rectangle's width.
    static int MeasureHeight(const QFont& font, const QString& text, const QRect& rect, std::uint32_t format);

    using WidthOf = std::function<int(const QString&)>;
    /// A path shortened to fit `width`: first and last component with "\...\"
    /// between, then a shortened first component, then cut from the end with
    /// an ellipsis character.
    static QString ShortenPath(const QString& path, int width, const WidthOf& widthOf);
};

} // namespace ui
