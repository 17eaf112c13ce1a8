// SPDX-License-Identifier: MIT
// The generic properties screen: rows of a caption over its value, as many as
// fit ten rows, scrolled with the arrow keys; closes with 1 whichever way.
#pragma once

#include "platform/StringIds.h"
#include "ui/ScreenFrame.h"

#include <QStringList>

namespace ui {

class TextLabel;

class PropertiesScreen final : public ScreenFrame {
    Q_OBJECT
public:
    static constexpr int kMaxLabels = 20;

    explicit PropertiesScreen(QWidget* parent = nullptr);

    void SetTitleId(int stringId) { m_titleId = stringId; }
    void AddRow(int captionId, const QString& value);
    void AddRow(int captionId, int value);
    void AddRow(const QString& caption, const QString& value);
    void AddRow(const QString& caption, int value);

    const QStringList& Texts() const { return m_texts; }
    /// The label of text n (caption at even n, value at odd n); null when not shown.
    TextLabel* Label(int n) const;

protected:
    bool OnInitDialog() override;
    bool OnCommand(int id, int notifyCode, platform::LPARAM lParam) override;
    void OnOK() override { EndScreen(IDOK); }
    void OnSize(int width, int height) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    int m_titleId = platform::StringId::Properties;
    QStringList m_texts;
    QList<TextLabel*> m_labels;
    bool m_created = false;
};

} // namespace ui
