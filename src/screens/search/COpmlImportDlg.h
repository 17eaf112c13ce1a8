// SPDX-License-Identifier: MIT
// "Import OPML" from the web: the user enters the address of an OPML
// document (or file:// and a device path), picks channels of it one by one
// with Add, each fetched at once; the caller subscribes the added ones when
// the screen has ended (Import().SubscribePending()).
#pragma once

#include "subscribe/OpmlWebImport.h"
#include "ui/ScreenFrame.h"

class ScreenFactory;

namespace ui {
class ListViewControl;
class TextEntryField;
class TextLabel;
} // namespace ui

class COpmlImportDlg final : public ui::ScreenFrame, private JobListener<OpmlWebImport> {
    Q_OBJECT
public:
    static constexpr int kEditId = 1018;
    static constexpr int kLabelId = 1019;
    static constexpr int kListId = 1022;
    static constexpr int ID_ADD = 32808;
    static constexpr int ID_PROPERTIES = 32771;
    static constexpr int ID_SEARCH = 32815;
    static constexpr int ID_BUSY_LEFT = 32912;
    static constexpr int ID_BUSY_CANCEL = 32911;
    static constexpr int kMenuList = 222;
    static constexpr int kMenuUrl = 219;
    static constexpr int kMenuBusy = 236;
    /// The properties screen comes from `screens`, which must outlive this one.
    explicit COpmlImportDlg(ScreenFactory& screens, QWidget* parent = nullptr);

    OpmlWebImport& Import() { return m_import; }
    ui::TextEntryField* Edit() const { return m_edit; }
    ui::ListViewControl* List() const { return m_list; }
    /// The menu the soft-key bar shows now.
    int MenuNumber() const { return m_menu; }

protected:
    bool OnInitDialog() override;
    platform::LRESULT OnMessage(
        std::uint32_t message, platform::WPARAM wParam, platform::LPARAM lParam, bool& handled) override;
    bool OnCommand(int id, int notifyCode, platform::LPARAM lParam) override;
    platform::LRESULT OnNotify(const ui::NMHDR& header, bool& handled) override;
    void OnOK() override { }
    void OnSize(int width, int height) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Search();
    void Add();
    /// Where a Search or Add stands after it began.
    void Began(OpmlWebImport::Begin begin);
    /// A Search or Add is over: the rows, the reports and the idle state.
    void OnJobProgress(OpmlWebImport&, const JobProgress&) override { }
    void OnJobFinished(OpmlWebImport&) override { Settled(); }
    void Settled();
    void ShowRows(bool fresh);
    void Idle();
    void SetMenu(int menu);
    void UpdateKeys();
    void Properties();
    void Cancel();

    OpmlWebImport m_import;
    ScreenFactory& m_screens;
    const ChannelTree* m_shownDocument = nullptr;
    int m_menu = 0;
    int m_rememberedRow = -1;
    bool m_listHadFocus = false;
    ui::TextLabel* m_label = nullptr;
    ui::TextEntryField* m_edit = nullptr;
    ui::ListViewControl* m_list = nullptr;
};
