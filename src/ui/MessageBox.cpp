// SPDX-License-Identifier: MIT
#include "ui/MessageBox.h"

#include "platform/Strings.h"
#include "ui/ControlHelpers.h"
#include "ui/DeviceTheme.h"
#include "ui/DeviceWindow.h"
#include "ui/InputPanel.h"
#include "ui/TextDrawing.h"
#include "ui/WindowConstants.h"

#include <QApplication>
#include <QEventLoop>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QList>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace ui {

namespace {

// Shows a modal box inside the device window and waits for its answer in a nested event loop. Show
// shortens the text, offers it to the test hook, and otherwise turns the style into buttons, a
// default and an Escape answer for a BoxLayer. The layer's Exec blocks until Finish stores a
// button's id or the layer is destroyed, which leaves 0 and makes Show use its fallback. Since
// other code runs during that wait, Show holds the device, the layer and the old focus through
// guarded pointers.
MessageBox::Hook& BoxHook()
{
    static MessageBox::Hook hook;
    return hook;
}

// One button to create: its label and the result Show returns when it is pressed.
struct BoxButton {
    QString text;
    int id;
};

// The box's text, wrapped as an edit control wraps: a word wider than the
// panel (a path, an address) is broken rather than cut at the edge.
class BoxText final : public QLabel {
public:
    BoxText(const QString& text, QWidget* parent)
        : QLabel(text, parent)
    {
        setWordWrap(true);
        setTextFormat(Qt::PlainText);
        setAlignment(Qt::AlignLeft | Qt::AlignTop);
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        const QMargins m = contentsMargins();
        // The width is kept at 1 or more, and the height is left practically unlimited so that the
        // measurement covers the whole text.
        const QRect r(0, 0, qMax(1, width - m.left() - m.right()), QWIDGETSIZE_MAX);
        return TextDrawing::MeasureHeight(font(), text(), r, kFormat) + m.top() + m.bottom();
    }
    // One character by one line: a larger minimum would let a long word force the panel wider than
    // the screen area.
    QSize minimumSizeHint() const override
    {
        return QSize(fontMetrics().averageCharWidth(), fontMetrics().height());
    }
    QSize sizeHint() const override
    {
        // Only the width is taken from QLabel; the height comes from our own measurement, since
        // QLabel wraps differently.
        const int width = qMax(1, QLabel::sizeHint().width());
        return QSize(width, heightForWidth(width));
    }

protected:
    // Replaces QLabel's painting so that the text breaks exactly where heightForWidth measured it.
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setPen(palette().color(QPalette::WindowText));
        TextDrawing::Draw(&p, font(), text(), contentsRect(), kFormat);
    }

private:
    // Shared by measuring and drawing: if the two used different flags, the last lines could be
    // cut off.
    static constexpr std::uint32_t kFormat = DT_WORDBREAK | DT_EDITCONTROL | DT_NOPREFIX;
};

// The box drawn inside the device window: a layer over the whole window
// that takes every tap, with a panel no wider than the screen area holding
// the caption, the icon, the wrapped text and the buttons.
class BoxLayer : public QWidget {
public:
    // Builds the whole box and shows it, but does not wait; Exec does that. defaultIndex is a
    // position in buttons, while escapeId is a result, with 0 meaning that Escape does nothing.
    BoxLayer(DeviceWindow* device, const QString& caption, const QString& text, unsigned icon,
        const QList<BoxButton>& buttons, int defaultIndex, int escapeId)
        : QWidget(device->DeviceScreen())
        , m_device(device)
        , m_escapeId(escapeId)
    {
        setObjectName(QStringLiteral("MessageBoxLayer"));
        // Read as an alert: its caption, then its text.
        setAccessibleName(caption);
        setAccessibleDescription(text);
        DeviceWindow::MarkAsModalLayer(this);
        // Without this, mouse events the layer does not accept would travel on to the device
        // screen under it.
        setAttribute(Qt::WA_NoMousePropagation);
        m_panel = new QFrame(this);
        m_panel->setObjectName(QStringLiteral("MessageBoxPanel"));
        m_panel->setFrameShape(QFrame::Box);
        m_panel->setAutoFillBackground(true);
        QPalette pal = m_panel->palette();
        pal.setColor(QPalette::Window, DeviceTheme::Window());
        pal.setColor(QPalette::WindowText, DeviceTheme::WindowText());
        m_panel->setPalette(pal);
        auto* column = new QVBoxLayout(m_panel);
        column->setContentsMargins(0, 0, 0, 6);
        column->setSpacing(6);
        auto* title = new QLabel(caption, m_panel);
        title->setObjectName(QStringLiteral("MessageBoxCaption"));
        title->setAutoFillBackground(true);
        QPalette titlePal = title->palette();
        titlePal.setColor(QPalette::Window, DeviceTheme::BarTop());
        titlePal.setColor(QPalette::WindowText, Qt::white);
        title->setPalette(titlePal);
        QFont bold = title->font();
        bold.setBold(true);
        title->setFont(bold);
        title->setContentsMargins(6, 3, 6, 3);
        column->addWidget(title);
        auto* body = new QHBoxLayout;
        body->setContentsMargins(6, 0, 6, 0);
        // SP_CustomBase stands for "no icon" here; a style without a known icon keeps it and gets
        // no image label.
        QStyle::StandardPixmap pixmap = QStyle::SP_CustomBase;
        switch (icon) {
        case MB_ICONERROR:
            pixmap = QStyle::SP_MessageBoxCritical;
            break;
        case MB_ICONQUESTION:
            pixmap = QStyle::SP_MessageBoxQuestion;
            break;
        case MB_ICONWARNING:
            pixmap = QStyle::SP_MessageBoxWarning;
            break;
        case MB_ICONINFORMATION:
            pixmap = QStyle::SP_MessageBoxInformation;
            break;
        default:
            break;
        }
        if (pixmap != QStyle::SP_CustomBase) {
            auto* image = new QLabel(m_panel);
            image->setPixmap(style()->standardIcon(pixmap).pixmap(24, 24));
            image->setAlignment(Qt::AlignTop);
            body->addWidget(image);
        }
        m_text = new BoxText(text, m_panel);
        m_text->setObjectName(QStringLiteral("MessageBoxText"));
        // The stretch of 1 gives the text all the width the icon leaves.
        body->addWidget(m_text, 1);
        column->addLayout(body);
        auto* row = new QHBoxLayout;
        row->setContentsMargins(6, 0, 6, 0);
        for (qsizetype i = 0; i < buttons.size(); ++i) {
            auto* button = new QPushButton(buttons[i].text, m_panel);
            button->setFocusPolicy(Qt::StrongFocus);
            // Copied out so that the click handler keeps its own id and does not depend on the
            // caller's list.
            const int id = buttons[i].id;
            connect(button, &QPushButton::clicked, this, [this, id]() { Finish(id); });
            row->addWidget(button);
            m_buttons.append(button);
            if (i == defaultIndex)
                m_default = button;
        }
        column->addLayout(row);
        connect(device, &DeviceWindow::ScreenAreaResized, this, &BoxLayer::Relayout);
        // The signal reports later size changes only, so the first layout is done by hand, before
        // the box appears.
        Relayout();
        // A child added to a parent that is already showing stays hidden until it is shown
        // explicitly.
        show();
        raise();
        if (m_default)
            m_default->setFocus(Qt::OtherFocusReason);
    }

    // If the layer dies while Exec waits, the loop has to be stopped here or Exec would never
    // return. The result then stays 0.
    ~BoxLayer() override
    {
        if (m_loop)
            m_loop->exit(0);
    }

    /// The button's result; 0 when the window went away first.
    int Exec()
    {
        // The device window may be destroyed while the box is open, and the
        // box with it: the result lives here.
        QPointer<BoxLayer> self(this);
        int result = 0;
        QEventLoop loop;
        m_loop = &loop;
        m_result = &result;
        // Blocks here while events are still delivered; Finish or the destructor ends it.
        loop.exec(QEventLoop::DialogExec);
        // When self is null the object is gone and its members must not be touched. Otherwise both
        // pointers are cleared, because they refer to locals of this call.
        if (self) {
            m_loop = nullptr;
            m_result = nullptr;
        }
        return result;
    }

    // Runs once from the constructor and again on each screen area resize. The layer covers the
    // whole device screen, while the panel is sized and centred within the screen area only.
    void Relayout()
    {
        QWidget* device = m_device->DeviceScreen();
        setGeometry(device->rect());
        const QWidget* area = m_device->ScreenArea();
        // The screen area's rectangle in the coordinates of the device screen, which is the
        // layer's parent.
        const QRect screen(area->mapTo(device, QPoint(0, 0)), area->size());
        // An inset of 6 on both sides: an area 240 wide gives a panel of 228.
        const int width = qMax(0, screen.width() - 2 * kInset);
        m_panel->setFixedWidth(width);
        const int height = qMin(m_panel->layout()->heightForWidth(width), screen.height());
        // The height is capped at the screen area, but not below what the layout needs at least to
        // place its parts.
        m_panel->setFixedHeight(qMax(height, m_panel->layout()->minimumSize().height()));
        // The layout measures the text at the width it would like to give
        // it; at the width it gets, the text may need a line more.
        m_panel->layout()->activate();
        // Valid only after activate() has given the text its real width. A text 40 high that needs
        // 54 at that width makes the panel 14 taller, up to the height of the area.
        const int missing = m_text->heightForWidth(m_text->width()) - m_text->height();
        if (missing > 0)
            m_panel->setFixedHeight(qMin(m_panel->height() + missing, screen.height()));
        // A panel 100 high in an area of 268 starts 84 below its top. One taller than the area
        // starts at the top edge, so that the caption stays in view.
        m_panel->move(
            screen.left() + kInset, screen.top() + qMax(0, (screen.height() - m_panel->height()) / 2));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        // Dims everything behind the panel with translucent black, 90 of 255 opaque.
        p.fillRect(rect(), QColor(0, 0, 0, 90));
    }
    // A tap beside the panel is swallowed and does not close the box.
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    // Receives the keys that the focused button did not take, since Qt passes an ignored key event
    // on to the parent widget.
    void keyPressEvent(QKeyEvent* event) override
    {
        switch (event->key()) {
        case Qt::Key_Escape:
        case Qt::Key_Back:
            // With no Escape answer, as for Abort, Retry, Ignore, the key is used up and the box
            // stays open.
            if (m_escapeId != 0)
                Finish(m_escapeId);
            return;
        case Qt::Key_Return:
        case Qt::Key_Enter: {
            // The focused button wins over the default one, so Enter follows the user's arrow or
            // Tab moves.
            auto* focused = qobject_cast<QPushButton*>(ControlHelpers::FocusWidget());
            if (focused && m_buttons.contains(focused))
                focused->click();
            else if (m_default)
                m_default->click();
            return;
        }
        case Qt::Key_Left:
        case Qt::Key_Up:
            focusNextPrevChild(false);
            return;
        case Qt::Key_Right:
        case Qt::Key_Down:
            focusNextPrevChild(true);
            return;
        default:
            // Any other key ends here, so that it does not reach the window below.
            event->accept();
            return;
        }
    }
    // QWidget hands a child's Tab to its parent, so Tab on a button arrives here too. It returns
    // true in every case, which tells Qt that the move is done.
    bool focusNextPrevChild(bool next) override
    {
        // Tab moves among the box's buttons only.
        if (m_buttons.isEmpty())
            return true;
        const qsizetype n = m_buttons.size();
        qsizetype at = m_buttons.indexOf(qobject_cast<QPushButton*>(ControlHelpers::FocusWidget()));
        // Adding n - 1 steps back without going negative: with three buttons, back from 0 gives 2,
        // and forward from 2 gives 0. If none of the buttons has the focus, the first gets it in
        // either direction.
        at = at < 0 ? 0 : (at + (next ? 1 : n - 1)) % n;
        m_buttons[at]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        return true;
    }

private:
    static constexpr int kInset = 6;

    // Stores the id before stopping the loop, so that Exec finds it on return. Outside Exec both
    // pointers are null and a press has no effect.
    void Finish(int id)
    {
        if (m_result)
            *m_result = id;
        if (m_loop)
            m_loop->exit(0);
    }

    DeviceWindow* m_device;
    QFrame* m_panel = nullptr;
    QLabel* m_text = nullptr;
    QList<QPushButton*> m_buttons;
    QPushButton* m_default = nullptr;
    QEventLoop* m_loop = nullptr;
    int m_escapeId = 0;
    // Points at Exec's local result while the box waits, null otherwise.
    int* m_result = nullptr;
};

} // namespace

// Cuts characters from just before the last double quote and puts dots there, so that both the
// start of the text and what follows the quote survive. Texts of up to 197 characters, or without
// a quote, come back unchanged.
QString MessageBox::ShortenText(const QString& text)
{
    const qsizetype n = text.size();
    const qsizetype q = text.lastIndexOf(QLatin1Char('"'));
    if (n <= 197 || q < 0)
        return text;
    // With 250 characters and the quote at 240, start is 187 and count 52. Positions 187 to 238
    // go, the quote moves to 188, and the dots inserted there make 201 characters in all.
    qsizetype start = q - (n - 197);
    if (start < 0)
        start = 0;
    // Never cut into the quote itself: with the quote early in the text the
    // cut stops right before it.
    const qsizetype count = qMin<qsizetype>(n - 198, q - start);
    QString out = text;
    out.remove(start, count);
    // The quote now sits at q - count, so the dots land directly in front of it.
    out.insert(q - count, QStringLiteral("..."));
    return out;
}

int MessageBox::Show(QWidget* owner, const QString& text, const QString& caption, unsigned style)
{
    InputPanel::Hide(owner);
    const QString shown = ShortenText(text);
    // Added before the hook is called, so tests see the same style value as the real box.
    style |= MB_SETFOREGROUND;
    // The hook comes before the device lookup, so a test needs no device window to answer a box.
    if (BoxHook())
        return BoxHook()(shown, caption, style);

    QList<BoxButton> buttons;
    // The low four bits choose the button set; an unknown value gets a single OK.
    switch (style & 0xF) {
    case MB_OKCANCEL:
        buttons = {{QStringLiteral("OK"), IDOK}, {QStringLiteral("Cancel"), IDCANCEL}};
        break;
    case MB_ABORTRETRYIGNORE:
        buttons = {{QStringLiteral("Abort"), IDABORT}, {QStringLiteral("Retry"), IDRETRY},
            {QStringLiteral("Ignore"), IDIGNORE}};
        break;
    case MB_YESNOCANCEL:
        buttons = {{QStringLiteral("Yes"), IDYES}, {QStringLiteral("No"), IDNO},
            {QStringLiteral("Cancel"), IDCANCEL}};
        break;
    case MB_YESNO:
        buttons = {{QStringLiteral("Yes"), IDYES}, {QStringLiteral("No"), IDNO}};
        break;
    case MB_RETRYCANCEL:
        buttons = {{QStringLiteral("Retry"), IDRETRY}, {QStringLiteral("Cancel"), IDCANCEL}};
        break;
    default:
        buttons = {{QStringLiteral("OK"), IDOK}};
        break;
    }
    // The second button is the default only when the style asks for it and there is one; a lone OK
    // keeps index 0.
    const int defaultIndex = (style & MB_DEFBUTTON2) && buttons.size() > 1 ? 1 : 0;
    // Escape answers Cancel, else No, else the only button; a box without
    // any of these waits for a button.
    int escapeId = 0;
    for (const BoxButton& b : buttons) {
        if (b.id == IDCANCEL)
            escapeId = IDCANCEL;
    }
    for (const BoxButton& b : buttons) {
        if (escapeId == 0 && b.id == IDNO)
            escapeId = IDNO;
    }
    if (escapeId == 0 && buttons.size() == 1)
        escapeId = buttons[0].id;
    // The answer when no button was pressed: Cancel, No or OK as for Escape, and Abort for Abort,
    // Retry, Ignore. Each case above fills in at least one button, so buttons[0] exists.
    const int fallback = escapeId != 0 ? escapeId : buttons[0].id;

    DeviceWindow* device = DeviceWindow::Of(owner);
    // With no device window there is nothing to draw in, so the caller gets the fallback without
    // any wait.
    if (!device)
        return fallback;
    QPointer<DeviceWindow> guard(device);
    QPointer<QWidget> focus = ControlHelpers::FocusWidget();
    QPointer<BoxLayer> layer
        = new BoxLayer(device, caption, shown, style & 0xF0, buttons, defaultIndex, escapeId);
    // Paired with LeaveModal below, which is skipped only when the device window was destroyed
    // during the wait.
    device->EnterModal();
    const int result = layer->Exec();
    if (guard)
        guard->LeaveModal();
    // The pointer is null if the layer went away with its parent, and deleting null does nothing.
    // The layer goes before the focus is handed back.
    delete layer.data();
    if (focus && focus->isVisible())
        focus->setFocus(Qt::ActiveWindowFocusReason);
    return result != 0 ? result : fallback;
}

// The overloads taking ids look up their strings and end in the first Show, so shortening and the
// hook apply to them too.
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

// The hook stays until it is replaced; an empty one brings the real box back.
void MessageBox::SetHookForTest(Hook hook) { BoxHook() = std::move(hook); }

} // namespace ui
