// SPDX-License-Identifier: MIT
#include "ui/TextEntryField.h"

#include "platform/Messages.h"
#include "ui/ControlHelpers.h"

#include <QGuiApplication>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QKeyEvent>

namespace ui {

// Acts as a screen's edit control: focus and text changes are reported to the screen through
// Notify, while Tab and Enter are posted to it. The event override reports a focus change first,
// and the base class then dispatches to the focus handlers that move the input panel. The preedit
// text is copied from each input-method event, so that an open composition can be finished before
// the panel is hidden.
TextEntryField::TextEntryField(QWidget* parent)
    : QLineEdit(parent)
{
    connect(this, &QLineEdit::textChanged, this, [this] { Notify(EN_CHANGE); });
}

void TextEntryField::Notify(int code)
{
    const platform::WindowHandle screen = ControlHelpers::ScreenHandleOf(this);
    if (screen == 0)
        return;
    // The id is cut to 16 bits so that it cannot run into the code above it: id 5 with EN_CHANGE
    // gives 0x03000005.
    const auto id = platform::WPARAM(ControlHelpers::ControlId(this)) & 0xFFFF;
    platform::Messages::Send(screen, platform::WM_COMMAND, id | (platform::WPARAM(code) << 16), 0);
}

bool TextEntryField::Attach(QWidget* control)
{
    if (!control || !control->parentWidget())
        return false;
    setParent(control->parentWidget());
    setGeometry(control->geometry());
    // The id is set before the text, since setText can raise EN_CHANGE and that message carries
    // the id.
    ControlHelpers::SetControlId(this, ControlHelpers::ControlId(control));
    setText(ControlHelpers::WindowText(control));
    // setParent hides a widget, so visibility is set again; isVisibleTo gives the right answer
    // even while the screen itself is not yet shown.
    setVisible(control->isVisibleTo(control->parentWidget()));
    control->hide();
    control->deleteLater();
    return true;
}

void TextEntryField::CompleteComposition()
{
    if (m_preedit.isEmpty())
        return;
    // A commit that comes back through inputMethodEvent empties m_preedit, and the fallback below
    // is then skipped, so the text is not entered twice.
    if (QInputMethod* im = QGuiApplication::inputMethod())
        im->commit();
    // Without a platform input method nobody else finishes it.
    if (!m_preedit.isEmpty()) {
        QInputMethodEvent commit;
        commit.setCommitString(m_preedit);
        QLineEdit::inputMethodEvent(&commit);
        m_preedit.clear();
    }
}

void TextEntryField::inputMethodEvent(QInputMethodEvent* event)
{
    // Copied before the base class runs, because its text change can notify the screen, which may
    // then ask HasComposition.
    m_preedit = event->preeditString();
    QLineEdit::inputMethodEvent(event);
}

void TextEntryField::focusInEvent(QFocusEvent* event)
{
    if (QInputMethod* im = QGuiApplication::inputMethod())
        im->show();
    QLineEdit::focusInEvent(event);
}

void TextEntryField::focusOutEvent(QFocusEvent* event)
{
    if (hideOnLeave) {
        CompleteComposition();
        if (QInputMethod* im = QGuiApplication::inputMethod())
            im->hide();
    }
    QLineEdit::focusOutEvent(event);
}

bool TextEntryField::event(QEvent* e)
{
    // Ahead of focusInEvent and focusOutEvent, so the screen hears of the
    // focus before the input panel moves.
    if (e->type() == QEvent::FocusIn)
        Notify(EN_SETFOCUS);
    else if (e->type() == QEvent::FocusOut)
        Notify(EN_KILLFOCUS);
    // Tab moves to the next control of the screen instead of the widget chain.
    if (e->type() == QEvent::KeyPress) {
        // Caught here because QWidget's own event handling would use Tab to move the focus before
        // keyPressEvent saw it.
        auto* key = static_cast<QKeyEvent*>(e);
        if (key->key() == Qt::Key_Tab && key->modifiers() == Qt::NoModifier) {
            keyPressEvent(key);
            return true;
        }
    }
    return QLineEdit::event(e);
}

// Tab and Enter are accepted without reaching QLineEdit, so returnPressed is not emitted, even
// when enterCommand is 0.
void TextEntryField::keyPressEvent(QKeyEvent* event)
{
    const platform::WindowHandle target = ControlHelpers::ScreenHandleOf(this);
    switch (event->key()) {
    case Qt::Key_Tab:
        platform::Messages::Post(target, platform::WM_NEXTDLGCTL, 0, 0);
        event->accept();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (enterCommand != 0)
            platform::Messages::Post(target, platform::WM_COMMAND, platform::WPARAM(enterCommand), 0);
        event->accept();
        return;
    default:
        QLineEdit::keyPressEvent(event);
    }
}

} // namespace ui
