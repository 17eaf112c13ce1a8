// SPDX-License-Identifier: MIT
// One of the main view's big buttons: three pictures (normal, focused,
// pressed) side by side in one numbered picture, its label drawn over them
// from the string table (so it follows the language), and touch feedback on
// press and release.
#pragma once

#include "ui/ImageList.h"

#include <QAbstractButton>
#include <QRect>
#include <QStringList>

class TouchFeedback;

class PictureButton final : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kFocused = 0x2;
    static constexpr int kPressed = 0x4;
    static constexpr int kWidth = 190;
    static constexpr int kHeight = 70;

    /// The button reports clicks to its screen as WM_COMMAND with its id.
    PictureButton(int controlId, int bitmapNumber, TouchFeedback& feedback, QWidget* parent);

    int State() const { return m_state; }
    /// The picture painting shows now: 0 normal, 1 focused, 2 pressed.
    int ShownImage() const;
    bool HoldsCapture() const { return m_capture; }
    QSize sizeHint() const override { return QSize(kWidth, kHeight); }

    /// Where the label goes on each picture: right of the icon, inside the face.
    static constexpr QRect kLabelArea {76, 8, 104, 52};
    /// The label takes one line at the largest size when it fits, else two
    /// lines (one for a single word) at the largest size that fits, never
    /// below the smallest.
    static constexpr int kOneLinePixels = 16;
    static constexpr int kTwoLinePixels = 15;
    static constexpr int kSmallestPixels = 10;
    struct LabelLayout {
        QStringList lines;
        int pixelSize = 0;
        /// The baselines, one a line, for the unpressed pictures.
        QList<int> baselines;
    };
    /// Lays out a label for the label area; a line too long even at the
    /// smallest size is elided.
    static LabelLayout LayOutLabel(const QString& text);
    /// The text drawn over the pictures.
    void SetLabel(const QString& text);
    QString Label() const { return m_label; }
    const LabelLayout& Layout() const { return m_layout; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void ReleaseCapture();

    int m_id;
    TouchFeedback& m_feedback;
    ui::ImageList m_images;
    QString m_label;
    LabelLayout m_layout;
    int m_state = 0;
    bool m_capture = false;
};
