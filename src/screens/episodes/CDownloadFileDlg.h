// SPDX-License-Identifier: MIT
// The "Download" screen: one episode's download with its status, progress
// bar, size and name, Cancel while it runs and Done once it has ended. The
// download itself is an EpisodeDownload; this screen hears its reports and
// shows its texts.
#pragma once

#include "episodes/EpisodeDownload.h"
#include "feeds/Feed.h"
#include "screens/shared/ProgressScreen.h"

namespace ui {
class TextLabel;
}

class Session;

class CDownloadFileDlg final : public ProgressScreen, private JobListener<EpisodeDownload> {
    Q_OBJECT
public:
    static constexpr int kSizeId = 1051;
    static constexpr int kNameId = 1052;
    /// Posted to itself once the transfer is under way: show its texts.
    static constexpr std::uint32_t WM_SHOW_TEXTS = platform::WM_USER + 2;

    explicit CDownloadFileDlg(Session& session, QWidget* parent = nullptr);
    ~CDownloadFileDlg() override;

    /// The episode to download and its channel's folder name; before Run.
    void SetRequest(const QString& channelFileName, const FeedItem& item);

    const EpisodeDownload& Download() const { return m_download; }
    EpisodeDownload& Download() { return m_download; }
    /// The program ends: the download stops and its partial is written
    /// before this returns.
    void StopForExit();
    ui::TextLabel* SizeLabel() const { return m_size; }
    ui::TextLabel* NameLabel() const { return m_name; }

protected:
    bool OnInitDialog() override;
    platform::LRESULT OnMessage(
        std::uint32_t message, platform::WPARAM wParam, platform::LPARAM lParam, bool& handled) override;
    void OnSize(int width, int height) override;
    void Stop() override;
    bool HasEnded() const override { return !m_download.IsDownloading(); }
    void OnDone() override;
    void NetworkLost(bool cardRemoved) override;

private:
    void OnJobProgress(EpisodeDownload& download, const JobProgress& progress) override;
    void OnJobFinished(EpisodeDownload& download) override;
    void ShowTexts();
    void ShowFinished();
    void ShowNotices();

    QString m_channelFileName;
    FeedItem m_item;
    EpisodeDownload m_download;
    ui::TextLabel* m_size = nullptr;
    ui::TextLabel* m_name = nullptr;
};
