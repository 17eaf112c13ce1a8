// SPDX-License-Identifier: MIT
// A text field that brings up the input panel while it has the focus and
// turns Enter and Tab into screen actions. Like an edit control it tells its
// screen when it gains or loses the focus and when its text changes: a
// WM_COMMAND with its control id in the low word and one of the codes below
// in the high word.
#pragma once

#include <QLineEdit>

namespace ui {

inline constexpr int EN_SETFOCUS = 0x0100;
inline constexpr int EN_KILLFOCUS = 0x0200;
inline constexpr int EN_CHANGE = 0x0300;

class TextEntryField : public QLineEdit {
    Q_OBJECT
public:
    explicit TextEntryField(QWidget* parent = nullptr);

    /// Takes over an existing control's place, id and text.
    bool Attach(QWidget* control);

    /// 1: the input panel goes down when the field loses the focus.
    bool hideOnLeave = true;
    /// Posted to the screen as WM_COMMAND when Enter is pressed; 0 = none.
    int enterCommand = 0;

    /// Finishes an open input-method composition into the text.
    void CompleteComposition();
    bool HasComposition() const { return !m_preedit.isEmpty(); }

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    bool event(QEvent* event) override;

private:
    void Notify(int code);

    QString m_preedit;
};

} // namespace ui
