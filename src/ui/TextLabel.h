// SPDX-License-Identifier: MIT
// A flicker-free label: plain text, or a path shortened to fit, over an
// optional background picture. Captions, status lines and picture labels.
#pragma once

#include <QFont>
#include <QWidget>

#include <cstdint>
#include <optional>

namespace ui {

class TextLabel : public QWidget {
    Q_OBJECT
public:
    enum Mode { Plain = 1, Path = 2 };
    // Background placement bits.
    static constexpr int kCentre = 0x1;
    static constexpr int kVerticalCentre = 0x4;
    static constexpr int kBottom = 0x8;

    explicit TextLabel(QWidget* parent = nullptr);

    /// Takes over an existing control: its parent, place, id and text; the
    /// control itself goes away.
    bool Attach(QWidget* control);
    /// Creates the label as a child window of `parent`. Of the style only
    /// WS_VISIBLE and WS_BORDER mean anything here; 0 means child and visible.
    bool Create(QWidget* parent, const QRect& rect, const QString& text, std::uint32_t style = 0);

    /// Loads a numbered picture as the background; false when it is missing.
    bool SetBackground(int bitmapNumber, int placement, bool stretch, bool repaint);
    void SetFont(int points, int weight, const QString& face = QString());
    /// Stores the text; a non-zero format becomes the label's format
    /// (DT_EDITCONTROL added to any word-breaking format).
    void SetText(const QString& text, std::uint32_t format = 0);
    QString Text() const { return m_text; }

    void SetFormat(std::uint32_t format) { m_format = format; }
    std::uint32_t Format() const { return m_format; }
    void SetMode(Mode mode) { m_mode = mode; }
    Mode GetMode() const { return m_mode; }
    void SetBorder(bool on);
    bool HasBorder() const { return m_border; }
    const QFont& LabelFont() const { return m_font; }

    /// The height the label needs for its window text in this rectangle's width.
    int MeasureHeight(const QRect& rect);
    /// The text as painting shows it, for the current client width.
    QString DisplayText() const;
    /// The client rectangle (inside the border).
    QRect Client() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

    /// Text height for the label's text in `rect`, margins included.
    int MeasureText(const QRect& rect) const;
    void PaintBackground(QPainter& p, const QRect& client) const;
    QString PathText() const;

    QString m_text;
    std::uint32_t m_format = 0x8004;
    QFont m_font;
    int m_background = 0;
    int m_placement = 0;
    bool m_stretch = false;
    Mode m_mode = Plain;
    int m_leftMargin = 3;
    int m_rightMargin = 3;
    int m_verticalMargin = 3;
    int m_textOffset = 2;
    QRect m_textArea;
    bool m_border = false;
};

} // namespace ui
