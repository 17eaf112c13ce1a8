// SPDX-License-Identifier: MIT
// The "Options" screen: where episodes are downloaded, as a drop-down of the
// storages present when it opens. Done takes the choice, refusing a card
// that is not inserted; the card coming and going locks and frees the list.
#pragma once

#include "settings/StorageOptions.h"
#include "ui/ScreenFrame.h"

class QComboBox;

namespace ui {
class TextEntryField;
class TextLabel;
} // namespace ui

class Session;

class COptionsDlg final : public ui::ScreenFrame {
    Q_OBJECT
public:
    static constexpr int kLabelId = 1053;
    static constexpr int kListId = 1054;
    static constexpr int kFolderLabelId = 1055;
    static constexpr int kFolderId = 1056;

    explicit COptionsDlg(Session& session, QWidget* parent = nullptr);

    QComboBox* List() const { return m_list; }
    ui::TextLabel* Label() const { return m_label; }
    /// The host folder My Storage is kept in; none without an internal storage.
    ui::TextEntryField* Folder() const { return m_folder; }

protected:
    bool OnInitDialog() override;
    platform::LRESULT OnMessage(
        std::uint32_t message, platform::WPARAM wParam, platform::LPARAM lParam, bool& handled) override;
    bool OnCommand(int id, int notifyCode, platform::LPARAM lParam) override;
    void OnOK() override { Accept(ui::IDOK); }
    void OnSize(int width, int height) override;

private:
    void Accept(int code);
    /// Shows what the options say: the selected row and whether the list is open.
    void ShowState();
    /// Selects the row of the download location the settings hold now, which
    /// another program may have changed; the rows stay as they were filled.
    void SelectStoredLocation();

    CSettings& m_settings;
    StorageOptions m_options;
    ui::TextLabel* m_label = nullptr;
    QComboBox* m_list = nullptr;
    ui::TextLabel* m_folderLabel = nullptr;
    ui::TextEntryField* m_folder = nullptr;
    QString m_shownFolder;
};
