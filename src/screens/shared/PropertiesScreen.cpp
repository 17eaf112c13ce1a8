// SPDX-License-Identifier: MIT
#include "PropertiesScreen.h"

#include "platform/Strings.h"
#include "ui/ScreenTemplates.h"
#include "ui/TextDrawing.h"
#include "ui/TextLabel.h"

#include <QKeyEvent>

namespace ui {

namespace {

// Shows captions and values as a scrolling column of labels. AddRow appends two texts per row to
// one flat list, so an even index is a caption and the odd one after it its value. The labels are
// made from that list at the first initialisation, and OnSize stacks them by measured height,
// moved up by the scroll position. Rows have to be added before that first initialisation, since
// later ones get no label.
constexpr int kFirstLabelId = 1000;

} // namespace

PropertiesScreen::PropertiesScreen(QWidget* parent)
    : ScreenFrame(ScreenTemplates::kProperties, parent)
{
}

void PropertiesScreen::AddRow(int captionId, const QString& value)
{
    AddRow(platform::Strings::Get(captionId), value);
}

void PropertiesScreen::AddRow(int captionId, int value) { AddRow(captionId, QString::number(value)); }

void PropertiesScreen::AddRow(const QString& caption, const QString& value) { m_texts << caption << value; }

void PropertiesScreen::AddRow(const QString& caption, int value) { AddRow(caption, QString::number(value)); }

TextLabel* PropertiesScreen::Label(int n) const
{
    return n >= 0 && n < m_labels.size() ? m_labels[n] : nullptr;
}

bool PropertiesScreen::OnInitDialog()
{
    SetScreenTitle(this, m_titleId);
    if (!m_created) {
        m_created = true;
        // With 24 texts the first 20 get labels and the last four, two whole rows, are not shown.
        const int count = qMin(int(m_texts.size()), kMaxLabels);
        for (int n = 0; n < count; ++n) {
            const bool caption = n % 2 == 0;
            auto* label = new TextLabel();
            const std::uint32_t style = caption ? 0x50000000u : 0x50800000u;
            if (!label->Create(this, QRect(), m_texts[n], style)) {
                delete label;
                EndScreen(IDCANCEL);
                return true;
            }
            SetControlId(label, kFirstLabelId + n);
            label->SetMode(TextLabel::Plain);
            // DT_NOPREFIX keeps an ampersand in a value, as in a web address, from being taken as
            // an underline mark.
            label->SetFormat(
                caption ? (DT_EDITCONTROL | DT_WORDBREAK) : (DT_EDITCONTROL | DT_NOPREFIX | DT_WORDBREAK));
            label->SetFont(10, caption ? 700 : 400);
            m_labels.append(label);
        }
    }
    OnSize(ClientRect().width(), height());
    UpdateScrollRange();
    setFocus(Qt::OtherFocusReason);
    return false;
}

void PropertiesScreen::OnSize(int, int)
{
    if (m_labels.isEmpty())
        return;
    const QRect client = ClientRect();
    // QRect's right() is the last pixel inside, hence the 1: a client from 0 to 239 gives 230 here
    // and labels 220 wide.
    const int right = client.right() + 1 - 10;
    int y = client.top() - ScrollPos() + 10;
    for (int n = 0; n < m_labels.size(); ++n) {
        TextLabel* label = m_labels[n];
        const QRect measure(10, y, right - 10, client.bottom() + 1 - y);
        // An empty text measures as the whole room left; a value that is
        // not there takes one line, so the rows after it stay on the screen.
        const int h = m_texts[n].isEmpty()
            ? TextDrawing::MeasureHeight(label->LabelFont(), QStringLiteral(" "), measure, DT_SINGLELINE) + 4
            : label->MeasureHeight(measure);
        label->setGeometry(10, y, right - 10, h);
        label->update();
        // Only a value is followed by a gap, so each caption sits directly on its own value.
        y += h + (n % 2 == 0 ? 0 : 5);
    }
}

bool PropertiesScreen::OnCommand(int id, int, platform::LPARAM)
{
    if (id == IDOK || id == IDCANCEL || id == ID_DONE) {
        EndScreen(IDOK);
        return true;
    }
    return false;
}

void PropertiesScreen::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Up:
        Dispatch(platform::WM_VSCROLL, SB_LINEUP, 0);
        return;
    case Qt::Key_Right:
    case Qt::Key_Down:
        Dispatch(platform::WM_VSCROLL, SB_LINEDOWN, 0);
        return;
    default:
        ScreenFrame::keyPressEvent(event);
    }
}

} // namespace ui
