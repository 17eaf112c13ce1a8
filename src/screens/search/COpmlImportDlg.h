// SPDX-License-Identifier: MIT
// "Import OPML" from the web: the user enters the address of an OPML
// document (or file:// and a device path), picks channels of it one by one
// with Add, each fetched at once; the caller subscribes the added ones when
// the screen has ended (Import().SubscribePending()).
#pragma once

#include "screens/search/QueryScreen.h"
#include "subscribe/OpmlWebImport.h"
#include "ui/ScreenFrame.h"

class Session;

class COpmlImportDlg final : public QueryScreen, private JobListener<OpmlWebImport> {
    Q_OBJECT
public:
    /// The properties screen comes from `screens`, which must outlive this one.
    explicit COpmlImportDlg(Session& session, ScreenFactory& screens, QWidget* parent = nullptr);

    OpmlWebImport& Import() { return m_import; }
    /// The menu the soft-key bar shows now.
    int MenuNumber() const { return m_menu; }

protected:
    bool OnInitDialog() override;
    bool OnCommand(int id, int notifyCode, platform::LPARAM lParam) override;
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
    void NetworkLost() override;
    void OnListFocus() override;
    void OnRowChanged(bool selected) override;

    OpmlWebImport m_import;
    const ChannelTree* m_shownDocument = nullptr;
    int m_menu = 0;
    int m_rememberedRow = -1;
    bool m_listHadFocus = false;
};
