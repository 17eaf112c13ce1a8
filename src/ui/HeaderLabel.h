// SPDX-License-Identifier: MIT
// A label with a small picture at its left and a drop-down arrow at its
// right; a tap anywhere in it, or Return or Space while it has the focus,
// tells the screen (WM_NOTIFY, code -710).
#pragma once

#include "ui/ImageList.h"
#include "ui/TextLabel.h"

#include <QColor>

namespace ui {

class HeaderLabel : public TextLabel {
    Q_OBJECT
public:
    explicit HeaderLabel(QWidget* parent = nullptr);

    void SetImageList(const ImageList& images);
    void SetImageIndex(int index);
    int ImageIndex() const { return m_imageIndex; }
    void SetBackgroundColor(const QColor& color);

    QRect PictureArea() const { return m_pictureArea; }
    QRect TextArea() const { return m_headerTextArea; }
    QRect DropDownArea() const { return m_dropDownArea; }
    /// Tells the screen as a tap does.
    void Tap();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void ComputeAreas();

    QColor m_backgroundColor;
    ImageList m_images;
    int m_imageIndex = 0;
    QRect m_pictureArea;
    QRect m_headerTextArea;
    QRect m_dropDownArea;
};

} // namespace ui
