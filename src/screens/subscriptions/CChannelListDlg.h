// SPDX-License-Identifier: MIT
// The "Podcast" screen: the subscribed channels with their status pictures,
// and the commands to subscribe, delete, mark for sync, show properties and
// update. Opening a channel shows its episode list on top of this screen.
#pragma once

#include "ui/ScreenFrame.h"

#include <memory>
#include <optional>
#include <vector>

class ScreenFactory;
struct Channel;
struct OpmlImportResult;

namespace ui {
class ListViewControl;
}

class Session;
class ChannelSelection;

class CChannelListDlg final : public ui::ScreenFrame {
    Q_OBJECT
public:
    static constexpr int kListId = 1024;
    static constexpr int kStatusBitmap = 206;
    static constexpr int kStatusImageWidth = 22;

    /// The screens this one opens (episode list, Enter URL, update,
    /// properties) come from `screens`, which must outlive it.
    explicit CChannelListDlg(
        Session& session, ChannelSelection& current, ScreenFactory& screens, QWidget* parent = nullptr);

    ui::ListViewControl* List() const { return m_list; }
    /// The channel of the selected row; none without one.
    Channel* SelectedChannel() const;
    /// Rebuilds the rows from the model and selects `select`, else the
    /// channel selected before, else the first row.
    void Fill(Channel* select);
    /// Opens the Enter URL screen filled with url (its usual text when
    /// empty): soon when the list runs, else as soon as it starts.
    void OpenEnterUrl(const QString& url);
    /// Imports the channels of an OPML file on the host (one handed to the
    /// program), without the chooser: soon when the list runs, else as soon
    /// as it starts.
    void ImportOpmlFile(const QString& hostPath);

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
    void OnSize(int width, int height) override;

private:
    void End(int code);
    void OpenEpisodeList();
    void Delete();
    void SyncCheck();
    /// The channel's own switch for downloading its new episodes after an update.
    void ToggleAutoDownload();
    void Properties();
    void EditChannel();
    void EnterUrl();
    void SearchOnline();
    void AddResults(std::vector<std::unique_ptr<Channel>>& records, bool fromEnterUrl);
    void Update(bool all);
    void Import();
    void ImportFromFile();
    void ImportFromWeb();
    void ShowImportResult(const OpmlImportResult& result);
    void Export();
    /// The screen of a command is not in this program: say so, and stay.
    void ReportMissingScreen();
    /// Saves the subscriptions after a change; when that fails, says so with
    /// the reason and reads the file back, so the list shows what is stored.
    bool SaveChange();
    /// Reads the subscription file again when another program changed it and
    /// refills the list; true when it did (every channel pointer is then void).
    bool PickUpOutsideChange();
    /// Rebuilds the rows after the model was read again, keeping the
    /// selected channel by its address.
    void Refill();
    /// The display title with the number of new episodes.
    QString RowTitle(Channel* record) const;

    ui::ListViewControl* m_list = nullptr;
    /// The address of the selected channel: the row's record is gone once
    /// the model has been read again.
    QString m_selectedUrl;
    Session& m_session;
    ChannelSelection& m_current;
    ScreenFactory& m_screens;
    std::optional<QString> m_enterUrl;
    std::optional<QString> m_opmlFile;
};
