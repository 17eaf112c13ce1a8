// SPDX-License-Identifier: MIT
// The file and folder chooser: a full-screen browser of the device's folders
// (the storages and mapped folders such as \Home appear under the root "\")
// to open a file, select one, choose a name to save under, or select a
// folder. It follows the card going away by falling back to the nearest
// folder that is still there.
#pragma once

#include "settings/WaitCursor.h"
#include "ui/ScreenFrame.h"

#include <QSet>
#include <QString>

#include <optional>

class QFileSystemWatcher;

namespace platform {
class Registry;
}

namespace ui {
class ListViewControl;
class TextEntryField;
class TextLabel;
} // namespace ui

class CKFileDialog final : public ui::ScreenFrame {
    Q_OBJECT
public:
    enum ChooserMode : int { ModeOpen = 0, ModeSelectFile = 1, ModeSaveAs = 2, ModeSelectFolder = 3 };
    static constexpr int kLabelId = 1015;
    static constexpr int kListId = 1016;
    static constexpr int kNameId = 1017;
    static constexpr int kMaxName = 50;
    static constexpr int kEntryImages = 250;
    /// A file-system change seen: list again, or fall back to a folder that is there.
    static constexpr std::uint32_t WM_FILECHANGEINFO = 0x8101;
    /// What a row stands for (its item data).
    enum Entry : int { EntryParent = 0, EntryFolder = 1, EntryFile = 2 };

    /// `filter` lists extensions without dots, separated by spaces, commas,
    /// tabs or line feeds; empty or "*.*" shows every file. The root is
    /// always "\", whatever `root` says.
    CKFileDialog(const platform::Registry& registry, int mode, const QString& initialFolder,
        const QString& root, const QString& fileName, const QString& filter, QWidget* parent = nullptr);
    /// A chooser for the screen factory; Setup says what it chooses.
    explicit CKFileDialog(const platform::Registry& registry, QWidget* parent = nullptr);
    ~CKFileDialog() override;
    /// Mode, initial folder, initial file name and filter, before the run.
    void Setup(int mode, const QString& initialFolder, const QString& fileName, const QString& filter);

    void SetTitleText(const QString& text) { m_titleText = text; }
    void SetMenuNumber(int menu) { m_menu = menu; }

    int Mode() const { return m_mode; }
    /// The result folder and the file name joined.
    QString GetSelectedPath() const;
    QString ResultFolder() const { return m_resultFolder; }
    QString FileName() const { return m_fileName; }
    QString CurrentFolder() const { return m_folder; }
    const QSet<QString>& Filter() const { return m_filter; }
    bool IsBusyForTest() const { return m_busy; }

    ui::ListViewControl* List() const { return m_list; }
    ui::TextEntryField* NameField() const { return m_name; }
    ui::TextLabel* FolderLabel() const { return m_label; }

    /// The extensions of a filter text, lower-cased; empty for all files.
    static QSet<QString> ParseFilter(const QString& filter);

protected:
    bool OnInitDialog() override;
    platform::LRESULT OnMessage(
        std::uint32_t message, platform::WPARAM wParam, platform::LPARAM lParam, bool& handled) override;
    bool OnCommand(int id, int notifyCode, platform::LPARAM lParam) override;
    platform::LRESULT OnNotify(const ui::NMHDR& header, bool& handled) override;
    void OnOK() override { Cancel(ui::IDOK); }
    void OnSize(int width, int height) override;
    void OnDestroy() override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    void GoToFolder(const QString& folder);
    void ListFolder();
    void GoUp();
    void Pick();
    void Choose();
    /// Whether a typed name can be saved under in the folder shown.
    bool IsNameToSaveAs(const QString& typed) const;
    void Confirm();
    void Cancel(int code);
    void SelectionChanged();
    void NameKeys();
    void ShowNameAndFolder();
    void Watch();
    void FileSystemChanged();
    QString SelectedTitle() const;
    int SelectedEntry() const;
    unsigned MenuFlags(bool nameHasFocus) const;

    const platform::Registry& m_registry;
    int m_mode;
    QString m_titleText;
    int m_menu = 0;
    QString m_folder;
    QString m_fileName;
    QString m_resultFolder;
    // The folder the last tap was in.
    QString m_clickedIn;
    QSet<QString> m_filter;
    bool m_busy = false;
    std::optional<WaitCursor> m_wait;
    QFileSystemWatcher* m_watcher = nullptr;

    ui::ListViewControl* m_list = nullptr;
    ui::TextEntryField* m_name = nullptr;
    ui::TextLabel* m_label = nullptr;
};
