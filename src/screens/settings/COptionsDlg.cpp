// SPDX-License-Identifier: MIT
// The Options screen over StorageOptions.
#include "COptionsDlg.h"

#include "platform/HostPath.h"
#include "platform/StringIds.h"
#include "platform/Strings.h"
#include "platform/Trace.h"
#include "session/Session.h"
#include "settings/StorageFolderChoice.h"
#include "settings/StorageProfileTable.h"
#include "ui/ScreenTemplates.h"
#include "ui/TextEntryField.h"
#include "ui/TextLabel.h"
#include "util/TextUtil.h"

#include <QComboBox>

using namespace ui;

namespace {

constexpr int kMargin = 10;
constexpr int kLabelTop = 2;
// The drop-down's open list below its closed height.
constexpr int kOpenListHeight = 240;

const QString kDeviceWhere = QStringLiteral("COptionsDlg::OnDeviceChanged");

} // namespace

// m_options is built from m_settings, which works because the class declares m_settings first and
// members are initialised in declaration order. Both keep using the session's settings, so these
// must outlive the screen.
COptionsDlg::COptionsDlg(Session& session, QWidget* parent)
    : ScreenFrame(ScreenTemplates::kOptions, parent)
    , m_settings(session.Settings())
    , m_options(m_settings)
{
}

bool COptionsDlg::OnInitDialog()
{
    // The controls are made on the first run only. A later run skips to ShowState and shows the
    // rows and the selection m_options holds by then.
    if (!m_label) {
        m_label = new TextLabel();
        m_label->Create(this, QRect(kMargin, kLabelTop, qMax(0, width() - 2 * kMargin), 20), QString());
        SetControlId(m_label, kLabelId);
        m_label->SetFont(9, 700);
        m_label->SetText(platform::Strings::Get(platform::StringId::DownloadStorage) + QLatin1Char(':'));

        m_list = new QComboBox(this);
        SetControlId(m_list, kListId);
        m_list->setFont(CreateUiFont(9, 400));
        // The rows are those of the moment the screen opens, never refilled.
        for (const StorageOptions::Row& row : m_options.Rows())
            m_list->addItem(row.text, row.location);
        // The connection is made after the rows are added, because a combo box makes its first
        // added item current and would report row 0 as if the user had picked it. In the handler,
        // -1 means that nothing is current, and a row that m_options already holds is not selected
        // again.
        connect(m_list, &QComboBox::currentIndexChanged, this, [this](int row) {
            if (row >= 0 && row != m_options.SelectedRow())
                m_options.Select(row);
        });
        m_list->show();

        const QString storage
            = StorageProfileTable::NamedRoot(m_settings.Store(), StorageProfileTable::kInternal);
        // Without an internal storage neither the folder label nor the field is made, so m_folder
        // stays null; Accept and OnSize test it before they touch either control.
        if (!storage.isEmpty()) {
            m_folderLabel = new TextLabel();
            m_folderLabel->Create(this, QRect(kMargin, 0, qMax(0, width() - 2 * kMargin), 20), QString());
            SetControlId(m_folderLabel, kFolderLabelId);
            m_folderLabel->SetFont(9, 700);
            m_folderLabel->SetText(platform::Strings::Get(platform::StringId::StorageFolderLabel));
            m_folder = new TextEntryField(this);
            SetControlId(m_folder, kFolderId);
            m_folder->setFont(CreateUiFont(9, 400));
            // Accept compares the field with this text to tell an edited folder from an untouched
            // one.
            m_shownFolder = platform::HostPath::Shown(storage);
            m_folder->setText(m_shownFolder);
            m_folderLabel->show();
            m_folder->show();
        }
    }
    ShowState();
    // OnSize does nothing until the label exists, so the layout is run by hand now that the
    // controls are there.
    OnSize(ClientRect().width(), ClientRect().height());
    m_list->setFocus(Qt::OtherFocusReason);
    return false;
}

void COptionsDlg::ShowState()
{
    // Signals are blocked so that showing the selection does not come back through
    // currentIndexChanged as a choice of the user.
    const QSignalBlocker quiet(m_list);
    m_list->setCurrentIndex(m_options.SelectedRow());
    m_list->setEnabled(m_options.ListEnabled());
}

void COptionsDlg::SelectStoredLocation()
{
    // A fresh StorageOptions reads the location from the settings, while m_options keeps the rows
    // on screen. The two are matched by location, not by row number, as their rows may differ: if
    // the stored location is that of the row at index 1 here, Select(1) follows. With no match the
    // selection stays as it was.
    const int location = StorageOptions(m_settings).SelectedLocation();
    const std::vector<StorageOptions::Row>& rows = m_options.Rows();
    for (int row = 0; row < int(rows.size()); ++row) {
        if (rows[size_t(row)].location == location)
            m_options.Select(row);
    }
    ShowState();
}

platform::LRESULT COptionsDlg::OnMessage(
    std::uint32_t message, platform::WPARAM wParam, platform::LPARAM, bool& handled)
{
    handled = false;
    if (message == platform::WM_REFRESH_LIST && m_list) {
        handled = true;
        SelectStoredLocation();
        return 0;
    }
    // Device changes are acted on but leave handled false, unlike the refresh message above.
    // Before the list exists both are ignored.
    if (message != platform::WM_DEVICECHANGE || !m_list)
        return 0;
    if (wParam == platform::DBT_DEVICEARRIVAL) {
        platform::Trace::Tob(kDeviceWhere, QStringLiteral("Storage Card Inserted (DBT_DEVICEARRIVAL)"));
        // m_options takes the change first, since ShowState reads the selected row and the enabled
        // state from it.
        m_options.OnDeviceArrival();
        ShowState();
        // The focus comes after ShowState because a disabled combo box cannot take it, and
        // ShowState may just have enabled the list.
        m_list->setFocus(Qt::OtherFocusReason);
    } else if (wParam == platform::DBT_DEVICEREMOVECOMPLETE) {
        platform::Trace::Tob(kDeviceWhere, QStringLiteral("Storage Card Remove (DBT_DEVICEREMOVECOMPLETE)"));
        m_options.OnDeviceRemoval();
        ShowState();
    }
    return 0;
}

bool COptionsDlg::OnCommand(int id, int, platform::LPARAM)
{
    switch (id) {
    case IDOK:
    case ID_DONE:
        Accept(id);
        return true;
    case ID_CANCEL_KEY:
        // Cancel ends the screen without going through Accept, so neither an edited folder nor the
        // chosen row is applied.
        EndScreen(ID_CANCEL_KEY);
        return true;
    default:
        return false;
    }
}

// Works in two stages, the folder first and the storage choice second. A refusal in either shows a
// message and leaves the screen open; only when both pass does it end, with the id of the key that
// was pressed.
void COptionsDlg::Accept(int code)
{
    const QString folder = m_folder ? m_folder->text().trimmed() : QString();
    // A blank field is not an error: it counts as no change, as does a text that differs from the
    // shown one only by blanks around it.
    if (!folder.isEmpty() && folder != m_shownFolder) {
        int refusal = 0;
        switch (StorageFolderChoice::Choose(m_settings.Store(), folder)) {
        case StorageFolderChoice::Result::Mapped:
        // NoStorage leaves refusal at 0 like Mapped, so Done goes on to the storage choice without
        // a message.
        case StorageFolderChoice::Result::NoStorage:
            break;
        case StorageFolderChoice::Result::NotAFolder:
            refusal = platform::StringId::StorageFolderNotAFolder;
            break;
        case StorageFolderChoice::Result::InsideDevice:
            refusal = platform::StringId::StorageFolderInsideDevice;
            break;
        case StorageFolderChoice::Result::NotSaved:
            refusal = platform::StringId::StorageFolderNotSaved;
            break;
        }
        if (refusal) {
            ShowMessageBox(this, FormatText(platform::Strings::Get(refusal), {folder}),
                platform::StringId::AppTitle, MB_ICONERROR);
            m_folder->setFocus(Qt::OtherFocusReason);
            return;
        }
        // Remembered at once, because the storage choice below can still be refused. The next Done
        // then does not choose the same folder a second time.
        m_shownFolder = folder;
    }
    if (m_options.Accept() == StorageOptions::AcceptResult::CardAbsent) {
        ShowMessageBox(this, StorageOptions::RefusalText(), platform::StringId::AppTitle, MB_ICONERROR);
        return;
    }
    EndScreen(code);
}

void COptionsDlg::OnSize(int width, int)
{
    if (!m_label)
        return;
    const int w = qMax(0, width - 2 * kMargin);
    const int labelHeight = m_label->MeasureHeight(QRect(0, 0, w, 0));
    // The scroll position moves the label, and the other controls are placed from it: scrolled by
    // 30, top is 2 - 30 = -28 and the whole column moves up with it.
    const int top = kLabelTop - ScrollPos();
    m_label->setGeometry(kMargin, top, w, labelHeight);
    // The open list is the combo box's own pop-up; the control keeps its
    // closed height and the pop-up shows up to that many pixels of rows.
    m_list->setGeometry(kMargin, top + labelHeight, w, m_list->sizeHint().height());
    // Turns the pixel height into a row count: a closed height of 24 gives 240 / 24 = 10 rows. The
    // inner qMax prevents a division by zero, the outer one keeps at least one row.
    m_list->setMaxVisibleItems(qMax(1, kOpenListHeight / qMax(1, m_list->sizeHint().height())));
    if (m_folder) {
        // QRect::bottom() is the last row of pixels inside the rectangle, hence the + 1. A list at
        // y 22 with height 24 has its bottom at 45, so the folder label starts at 45 + 1 + 10 =
        // 56.
        const int folderTop = m_list->geometry().bottom() + 1 + kMargin;
        const int folderLabelHeight = m_folderLabel->MeasureHeight(QRect(0, 0, w, 0));
        m_folderLabel->setGeometry(kMargin, folderTop, w, folderLabelHeight);
        m_folder->setGeometry(kMargin, folderTop + folderLabelHeight, w, m_folder->sizeHint().height());
    }
}
