// SPDX-License-Identifier: MIT
// Message boxes: the text shortened so that the box stays readable, the
// style's buttons and icon, drawn inside the owner's device screen; tests
// answer them through a hook.
#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace ui {

class MessageBox {
public:
    /// Hides the input panel, then shows a modal box over the owner's device
    /// screen and returns the button pressed (IDOK, IDYES, ...). The style
    /// always gains MB_SETFOREGROUND.
    static int Show(QWidget* owner, const QString& text, const QString& caption, unsigned style);
    static int Show(QWidget* owner, int textId, const QString& caption, unsigned style);
    static int Show(QWidget* owner, const QString& text, int captionId, unsigned style);
    static int Show(QWidget* owner, int textId, int captionId, unsigned style);
    /// The text a box shows: a long text loses the middle of its last quoted
    /// part.
    static QString ShortenText(const QString& text);

    using Hook = std::function<int(const QString& text, const QString& caption, unsigned style)>;
    /// Tests answer message boxes through this hook instead of a real box.
    static void SetHookForTest(Hook hook);
};

} // namespace ui
