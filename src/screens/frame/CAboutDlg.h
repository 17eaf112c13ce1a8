// SPDX-License-Identifier: MIT
// The About screen: the program's picture over four centred lines with its
// name, version, company and copyright.
#pragma once

#include "ui/ScreenFrame.h"

class QTextBrowser;

namespace ui {
class TextLabel;
}

class CAboutDlg final : public ui::ScreenFrame {
    Q_OBJECT
public:
    explicit CAboutDlg(QWidget* parent = nullptr);

    /// The HTML the viewer shows.
    static QString ContentHtml();
    QTextBrowser* Viewer() const { return m_viewer; }
    ui::TextLabel* Picture() const { return m_picture; }

protected:
    bool OnInitDialog() override;
    bool OnCommand(int id, int notifyCode, platform::LPARAM lParam) override;
    void OnSize(int width, int height) override;
    bool AlwaysSuppressGestures() const override { return true; }

private:
    ui::TextLabel* m_picture = nullptr;
    QTextBrowser* m_viewer = nullptr;
};
