// SPDX-License-Identifier: MIT
// The "Enter URL" screen: the user types a feed address; Done checks it,
// downloads the feed and, when it is a new usable channel, closes with it.
#pragma once

#include "subscribe/UrlSubscription.h"
#include "ui/ScreenFrame.h"

#include <memory>
#include <vector>

struct Channel;

namespace ui {
class TextEntryField;
class TextLabel;
} // namespace ui

class Session;

class CEnterUrlDlg final : public ui::ScreenFrame, private JobListener<UrlSubscription> {
    Q_OBJECT
public:
    static constexpr int kEditId = 1004;
    static constexpr int kLabelId = 1006;
    explicit CEnterUrlDlg(Session& session, QWidget* parent = nullptr);

    /// The channel made when the screen ended with Done; the caller moves it
    /// out. What is left is freed with the screen, cached feed file and all.
    std::vector<std::unique_ptr<Channel>>& NewChannels() { return m_subscription.NewChannels(); }
    const UrlSubscription& Subscription() const { return m_subscription; }
    ui::TextEntryField* Edit() const { return m_edit; }
    /// The address the screen shows, for a link handed to the program; empty
    /// keeps the usual text.
    void SetUrl(const QString& url);
    ui::TextLabel* Label() const { return m_label; }
    /// The text with a leading "http://" dropped when an address with a
    /// scheme of its own follows it ("http://https://host/feed").
    static QString WithoutDoubledScheme(const QString& text);

protected:
    bool OnInitDialog() override;
    bool OnCommand(int id, int notifyCode, platform::LPARAM lParam) override;
    void OnOK() override { CheckAndFetch(); }
    void OnSize(int width, int height) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void CheckAndFetch();
    void Cancel();
    void PlaceCursor();
    void OnJobProgress(UrlSubscription&, const JobProgress&) override { }
    void OnJobFinished(UrlSubscription& subscription) override;
    /// The Done key for the edit's text; trimmed except when the focus leaves.
    void UpdateDoneKey(bool trimmed);

    UrlSubscription m_subscription;
    QString m_linkUrl;
    ui::TextLabel* m_label = nullptr;
    ui::TextEntryField* m_edit = nullptr;
};
