// SPDX-License-Identifier: MIT
// One of the main view's big buttons: three pictures (normal, focused,
// pressed) side by side in one numbered picture, and touch feedback on press
// and release.
#pragma once

#include "ui/ImageList.h"

#include <QAbstractButton>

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
    int m_state = 0;
    bool m_capture = false;
};
