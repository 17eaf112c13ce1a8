// SPDX-License-Identifier: MIT
#include "ui/MessageBox.h"

#include "platform/Strings.h"
#include "ui/DeviceWindow.h"
#include "ui/InputPanel.h"
#include "ui/WindowConstants.h"

#include <QList>
#include <QMessageBox>

namespace ui {

namespace {

MessageBox::Hook& BoxHook()
{
    static MessageBox::Hook hook;
    return hook;
}

} // namespace

QString MessageBox::ShortenText(const QString& text)
{
    const qsizetype n = text.size();
    const qsizetype q = text.lastIndexOf(QLatin1Char('"'));
    if (n <= 197 || q < 0)
        return text;
    qsizetype start = q - (n - 197);
    if (start < 0)
        start = 0;
    // Never cut into the quote itself: with the quote early in the text the
    // cut stops right before it.
    const qsizetype count = qMin<qsizetype>(n - 198, q - start);
    QString out = text;
    out.remove(start, count);
    out.insert(q - count, QStringLiteral("..."));
    return out;
}

int MessageBox::Show(QWidget* owner, const QString& text, const QString& caption, unsigned style)
{
    InputPanel::Hide(owner);
    const QString shown = ShortenText(text);
    style |= MB_SETFOREGROUND;
    if (BoxHook())
        return BoxHook()(shown, caption, style);

    DeviceWindow* device = DeviceWindow::Of(owner);
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    switch (style & 0xF0) {
    case MB_ICONERROR:
        icon = QMessageBox::Critical;
        break;
    case MB_ICONQUESTION:
        icon = QMessageBox::Question;
        break;
    case MB_ICONWARNING:
        icon = QMessageBox::Warning;
        break;
    case MB_ICONINFORMATION:
        icon = QMessageBox::Information;
        break;
    default:
        break;
    }
    struct Button {
        QMessageBox::StandardButton button;
        int id;
    };
    QList<Button> buttons;
    switch (style & 0xF) {
    case MB_OKCANCEL:
        buttons = {{QMessageBox::Ok, IDOK}, {QMessageBox::Cancel, IDCANCEL}};
        break;
    case MB_ABORTRETRYIGNORE:
        buttons
            = {{QMessageBox::Abort, IDABORT}, {QMessageBox::Retry, IDRETRY}, {QMessageBox::Ignore, IDIGNORE}};
        break;
    case MB_YESNOCANCEL:
        buttons = {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}, {QMessageBox::Cancel, IDCANCEL}};
        break;
    case MB_YESNO:
        buttons = {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}};
        break;
    case MB_RETRYCANCEL:
        buttons = {{QMessageBox::Retry, IDRETRY}, {QMessageBox::Cancel, IDCANCEL}};
        break;
    default:
        buttons = {{QMessageBox::Ok, IDOK}};
        break;
    }
    QMessageBox box(icon, caption, shown, QMessageBox::NoButton, device);
    for (const Button& b : buttons)
        box.addButton(b.button);
    const int defaultIndex = (style & MB_DEFBUTTON2) && buttons.size() > 1 ? 1 : 0;
    box.setDefaultButton(buttons[defaultIndex].button);
    box.setWindowModality(Qt::WindowModal);
    if (device)
        device->EnterModal();
    const int pressed = box.exec();
    if (device)
        device->LeaveModal();
    for (const Button& b : buttons) {
        if (pressed == b.button)
            return b.id;
    }
    return buttons.size() == 1 ? buttons[0].id : IDCANCEL;
}

int MessageBox::Show(QWidget* owner, int textId, const QString& caption, unsigned style)
{
    return Show(owner, platform::Strings::Get(textId), caption, style);
}

int MessageBox::Show(QWidget* owner, const QString& text, int captionId, unsigned style)
{
    return Show(owner, text, platform::Strings::Get(captionId), style);
}

int MessageBox::Show(QWidget* owner, int textId, int captionId, unsigned style)
{
    return Show(owner, platform::Strings::Get(textId), platform::Strings::Get(captionId), style);
}

void MessageBox::SetHookForTest(Hook hook) { BoxHook() = std::move(hook); }

} // namespace ui
