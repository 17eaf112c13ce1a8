// SPDX-License-Identifier: MIT
// The "Last 10 Podcasts" screen: the ten newest audio and video files on
// every storage, newest first, with check boxes to play several at once.
#pragma once

#include "screens/library/LibraryListScreen.h"

class CLastPodcastDlg final : public LibraryListScreen {
    Q_OBJECT
public:
    static constexpr int kRows = 10;
    static constexpr int kCardPauseMs = 500;

    /// The screens this one opens (properties) come from `screens`, which
    /// must outlive it.
    CLastPodcastDlg(Session& session, ScreenFactory& screens, QWidget* parent = nullptr);

protected:
    bool OnInitDialog() override;
    platform::LRESULT OnNotify(const ui::NMHDR& header, bool& handled) override;
    bool OnActivate() override;
    void OnSize(int width, int height) override;
    void Reload() override;
};
