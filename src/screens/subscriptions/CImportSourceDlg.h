// SPDX-License-Identifier: MIT
// "Import OPML": whether the channels come from a local file or from a web
// address. It ends with the string number of the choice.
#pragma once

#include "platform/StringIds.h"
#include "ui/ScreenFrame.h"

class QListWidget;

class CImportSourceDlg final : public ui::ScreenFrame {
    Q_OBJECT
public:
    static constexpr int kListId = 1031;
    static constexpr int kSelectFile = platform::StringId::SelectOpmlFile;
    static constexpr int kEnterUrl = platform::StringId::EnterOpmlUrl;

    explicit CImportSourceDlg(QWidget* parent = nullptr);

    QListWidget* List() const { return m_list; }

protected:
    bool OnInitDialog() override;
    platform::LRESULT OnMessage(
        std::uint32_t message, platform::WPARAM wParam, platform::LPARAM lParam, bool& handled) override;
    bool OnCommand(int id, int notifyCode, platform::LPARAM lParam) override;
    bool OnActivate() override;
    void OnSize(int width, int height) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void PickSelected();

    QListWidget* m_list = nullptr;
    int m_remembered = 0;
};
