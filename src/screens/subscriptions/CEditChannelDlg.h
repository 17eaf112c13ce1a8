// SPDX-License-Identifier: MIT
// "Edit Channel": a subscribed channel's title and feed address; Done renames
// or moves it (ChannelEdit) and closes, a refusal is shown and the screen stays.
#pragma once

#include "ui/ScreenFrame.h"

#include <cstdint>

namespace ui {
class TextEntryField;
class TextLabel;
} // namespace ui

class Session;
struct Channel;

class CEditChannelDlg final : public ui::ScreenFrame {
    Q_OBJECT
public:
    static constexpr int kTitleLabelId = 1010;
    static constexpr int kTitleEditId = 1011;
    static constexpr int kUrlLabelId = 1012;
    static constexpr int kUrlEditId = 1013;
    explicit CEditChannelDlg(Session& session, QWidget* parent = nullptr);

    /// The channel to edit, by its id; set before Run.
    void SetChannel(const Channel* channel);
    ui::TextEntryField* TitleEdit() const { return m_title; }
    ui::TextEntryField* UrlEdit() const { return m_url; }

protected:
    bool OnInitDialog() override;
    bool OnCommand(int id, int notifyCode, platform::LPARAM lParam) override;
    void OnOK() override { Apply(); }
    void OnSize(int width, int height) override;

private:
    void Apply();
    void UpdateDoneKey();

    Session& m_session;
    std::uint64_t m_channelId = 0;
    QString m_initialTitle;
    QString m_initialUrl;
    ui::TextLabel* m_titleLabel = nullptr;
    ui::TextEntryField* m_title = nullptr;
    ui::TextLabel* m_urlLabel = nullptr;
    ui::TextEntryField* m_url = nullptr;
};
