// SPDX-License-Identifier: MIT
// The import source choice.
#include "CImportSourceDlg.h"

#include "platform/Strings.h"
#include "ui/ScreenTemplates.h"

#include <QKeyEvent>
#include <QListWidget>

using namespace ui;

// Shows two entries and ends the screen with the string number stored on the one picked. A double
// click calls PickSelected directly, while Return posts a message that OnMessage turns into the
// same call. The list's own row signal keeps m_remembered up to date, so that OnActivate can put
// the row back.
CImportSourceDlg::CImportSourceDlg(QWidget* parent)
    : ScreenFrame(ScreenTemplates::kImportSource, parent)
{
}

bool CImportSourceDlg::OnInitDialog()
{
    // The list and its connections are made once; a later call only sizes the list and goes back
    // to row 0, which m_remembered follows through the signal.
    if (!m_list) {
        m_list = new QListWidget(this);
        SetControlId(m_list, kListId);
        m_list->setFont(CreateUiFont(9, 400));
        m_list->setFrameShape(QFrame::NoFrame);
        for (int id : {kSelectFile, kEnterUrl}) {
            auto* item = new QListWidgetItem(QLatin1Char(' ') + platform::Strings::Get(id), m_list);
            item->setData(Qt::UserRole, id);
        }
        m_list->installEventFilter(this);
        connect(m_list, &QListWidget::itemDoubleClicked, this, [this] { PickSelected(); });
        connect(m_list, &QListWidget::currentRowChanged, this, [this](int row) {
            // Row -1 means that no row is current and must not replace the remembered one.
            if (row >= 0)
                m_remembered = row;
        });
        m_list->show();
    }
    OnSize(ClientRect().width(), ClientRect().height());
    m_list->setCurrentRow(0);
    m_list->setFocus(Qt::OtherFocusReason);
    return false;
}

bool CImportSourceDlg::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_list && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const int count = m_list->count();
        const int row = m_list->currentRow();
        switch (key->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // The pick is left to OnMessage rather than made in the middle of the key event.
            platform::Messages::Post(Handle(), platform::WM_USER + 1, 13, 0);
            return true;
        case Qt::Key_Up:
            // The selection wraps at both ends: with two rows, Up on row 0 goes to row 1 and Down
            // on row 1 to row 0. Returning true keeps the list from handling the same key again.
            if (count > 1 && row == 0) {
                m_list->setCurrentRow(count - 1);
                return true;
            }
            break;
        case Qt::Key_Down:
            if (count > 1 && row == count - 1) {
                m_list->setCurrentRow(0);
                return true;
            }
            break;
        default:
            break;
        }
    }
    return ScreenFrame::eventFilter(watched, event);
}

platform::LRESULT CImportSourceDlg::OnMessage(
    std::uint32_t message, platform::WPARAM, platform::LPARAM, bool& handled)
{
    handled = message == platform::WM_USER + 1;
    if (handled)
        PickSelected();
    return 0;
}

void CImportSourceDlg::PickSelected()
{
    const QListWidgetItem* item = m_list ? m_list->currentItem() : nullptr;
    if (item)
        EndScreen(item->data(Qt::UserRole).toInt());
}

bool CImportSourceDlg::OnCommand(int id, int, platform::LPARAM)
{
    if (id == IDOK || id == ID_CANCEL_KEY || id == ID_DONE) {
        EndScreen(id);
        return true;
    }
    // Reported as the Cancel key, so both ways of cancelling give the caller one result.
    if (id == IDCANCEL) {
        EndScreen(ID_CANCEL_KEY);
        return true;
    }
    return false;
}

bool CImportSourceDlg::OnActivate()
{
    if (m_list) {
        m_list->setFocus(Qt::ActiveWindowFocusReason);
        m_list->setCurrentRow(m_remembered);
    }
    return false;
}

void CImportSourceDlg::OnSize(int width, int height)
{
    if (m_list)
        m_list->setGeometry(0, 0, width, height);
}
