// SPDX-License-Identifier: MIT
// The "Episode List" screen: the episodes of one channel with their media
// pictures, a channel chooser under the header, and Play, Download,
// Properties and Update. The episode rules themselves live in episodes/.
#pragma once

#include "ui/ScreenFrame.h"

#include <QDate>
#include <QPointer>
#include <QSet>
#include <QVariant>

#include <cstdint>

class ScreenFactory;
struct Channel;
struct FeedItem;

namespace ui {
class HeaderLabel;
class ListViewControl;
} // namespace ui

class Session;
class ChannelSelection;

class CEpisodeListDlg final : public ui::ScreenFrame {
    Q_OBJECT
public:
    static constexpr int kListId = 1024;
    static constexpr int kChooserId = 1025;
    static constexpr int kHeaderId = 1055;
    static constexpr int kEpisodeBitmap = 205;
    static constexpr int kChannelBitmap = 206;
    static constexpr int kHeaderBitmap = 240;
    static constexpr int kChooserMaxRows = 4;

    /// What an episode's row holds: the channel, which of its feeds the row
    /// was read from, and the item's place in that feed. A row of a removed
    /// channel or a replaced feed names nothing.
    struct EpisodeRow {
        std::uint64_t channel = 0;
        std::uint64_t feedGeneration = 0;
        int index = -1;
    };

    /// The download, properties and update screens come from `screens`,
    /// which must outlive this one.
    explicit CEpisodeListDlg(
        Session& session, ChannelSelection& current, ScreenFactory& screens, QWidget* parent = nullptr);
    ~CEpisodeListDlg() override;

    /// Set by the main view's navigation: Close then goes back to the main
    /// view instead of the channel list.
    void SetOpenedFromMainView(bool on) { m_fromMainView = on; }
    bool OpenedFromMainView() const { return m_fromMainView; }
    /// The channel to show instead of the model's current one.
    void SetChannel(Channel* channel) { m_requested = channel; }

    Channel* CurrentChannel() const;
    QString ShownTitle() const { return m_shownTitle; }
    bool IsReloadPending() const { return m_reloadPending; }
    ui::HeaderLabel* Header() const { return m_header; }
    ui::ListViewControl* Chooser() const { return m_chooser; }
    ui::ListViewControl* List() const { return m_list; }
    /// The item of the selected episode row; none without one.
    FeedItem* SelectedItem() const;

    /// Rebuilds the chooser and the header and, with refill, the episodes.
    void UpdateLibrary(bool refill);
    /// Refills the episode rows, keeping the selected row by its text. The
    /// channel's new episodes are marked, and seen from now on.
    void Fill();
    /// Whether the row's episode was new when the list showed it.
    bool RowMarkedNew(int row) const;

protected:
    bool OnInitDialog() override;
    platform::LRESULT OnMessage(
        std::uint32_t message, platform::WPARAM wParam, platform::LPARAM lParam, bool& handled) override;
    bool OnCommand(int id, int notifyCode, platform::LPARAM lParam) override;
    bool OnNavigate(int command) override;
    platform::LRESULT OnNotify(const ui::NMHDR& header, bool& handled) override;
    void OnInitMenuPopup(ui::MenuItem& popup) override;
    bool OnContextMenu(const QPoint& globalPos) override;
    bool OnActivate() override;
    void OnOK() override { }
    void OnSize(int width, int height) override;
    void OnDestroy() override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void Close();
    void Play();
    void Download();
    /// Puts the selected episode in the download queue.
    void DownloadLater();
    void Properties();
    void Update();
    void MarkSelected(bool played);
    void MarkAllPlayed();
    void DeleteFile();
    void Activate();
    void PickFromChooser();
    void ToggleChooser();
    void HideChooser();
    void ShowHeader(Channel* channel);
    void RefreshRow(int row);
    /// Row text and look of an episode as its state says.
    QString RowText(FeedItem& item) const;
    void StyleRow(int row, FeedItem& item);
    /// Keeps a change of the episode states, or says why it was lost.
    void ReportStates(bool saved);
    /// The item a row of the episode list names; none when it is stale.
    FeedItem* ItemOf(const QVariant& row) const;
    void OnRefreshList();
    /// Finds the shown channel again by its address: after the model was read
    /// again its record is gone. Another program may have removed it: the
    /// model's current channel is shown then.
    void FindChannelAgain();
    void SetShownChannel(Channel* channel);
    /// In front of everything, with no message box or pop-up over it.
    bool IsForegroundScreen() const;
    /// The reload that waited for this screen to come to the front.
    void ReloadIfPending();
    bool ListHasFocus() const;
    int Box(int textId, unsigned style);
    int Box(const QString& text, unsigned style);
    void RestoreTitle();

    Session& m_session;
    ChannelSelection& m_current;
    ScreenFactory& m_screens;
    ui::HeaderLabel* m_header = nullptr;
    ui::ListViewControl* m_chooser = nullptr;
    ui::ListViewControl* m_list = nullptr;
    Channel* m_channel = nullptr;
    Channel* m_requested = nullptr;
    QString m_channelUrl; ///< of m_channel
    QString m_shownTitle;
    QString m_statesChannel; ///< the channel key the new marks belong to
    QDate m_today; ///< of the last fill, for the rows' dates
    QSet<QString> m_newMarks; ///< episodes that were new when shown in this run of the screen
    bool m_fromMainView = false;
    bool m_reloadPending = false;
    bool m_listFocused = true;
    int m_reloading = 0;
    // The device window whose activation this screen follows.
    QPointer<QWidget> m_watched;
    // Wait cursors raised by storage changes whose reload has not come yet.
    int m_deviceWaits = 0;
};

Q_DECLARE_METATYPE(CEpisodeListDlg::EpisodeRow)
