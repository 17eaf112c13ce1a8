// SPDX-License-Identifier: MIT
// What the online search and the web OPML import screens share: a prompt,
// an entry field for what to look for, a list of the channels found with
// their status pictures, the commands and menus of both, the network loss
// handed to the job, and the properties screen of a found channel.
#pragma once

#include "ui/ScreenFrame.h"

#include <memory>

class ScreenFactory;
struct ChannelEntry;

namespace ui {
class ListViewControl;
class PropertiesScreen;
struct NMLISTVIEW;
class TextEntryField;
class TextLabel;
} // namespace ui

class QueryScreen : public ui::ScreenFrame {
    Q_OBJECT
public:
    static constexpr int kEditId = 1018;
    static constexpr int kLabelId = 1019;
    static constexpr int kListId = 1022;
    static constexpr int kSearchMenu = platform::MenuId::Query;
    static constexpr int kAddMenu = platform::MenuId::Results;
    static constexpr int kBusyMenu = platform::MenuId::Busy;

    ui::TextEntryField* Edit() const { return m_edit; }
    ui::ListViewControl* List() const { return m_list; }

protected:
    static constexpr int kMargin = 5;
    static constexpr int kColumnSlack = 25;
    /// How much of a channel's description its Properties show, markup removed.
    static constexpr int kDescriptionLength = 300;

    /// The properties screen comes from `screens`, which must outlive this one.
    QueryScreen(const ui::ScreenTemplate& screen, ScreenFactory& screens, QWidget* parent = nullptr);

    /// Makes the label with the prompt, the field of at most maxLength
    /// characters and the list with its status pictures, once; the screen
    /// places them and adds what is its own.
    void CreateQueryControls(int promptId, int maxLength);
    /// The main frame's network-lost message, for the job under way.
    virtual void NetworkLost() = 0;
    /// The list took the focus.
    virtual void OnListFocus() = 0;
    /// A row's selection changed (the row came into view when it was selected).
    virtual void OnRowChanged(bool selected) = 0;
    /// Any other notification of the list.
    virtual void OnListNotify(const ui::NMLISTVIEW& notify, bool& handled) { }
    /// The properties screen the factory makes for the command, with the
    /// channel's title, addresses and description; none after saying that it
    /// is missing.
    std::unique_ptr<ui::PropertiesScreen> ChannelProperties(
        int command, const QString& title, const ChannelEntry& entry, const QString& description);
    /// Runs it over this screen, whose title it gives back after.
    void RunProperties(ui::PropertiesScreen& properties, int screenTitle);

    platform::LRESULT OnMessage(
        std::uint32_t message, platform::WPARAM wParam, platform::LPARAM lParam, bool& handled) override;
    platform::LRESULT OnNotify(const ui::NMHDR& header, bool& handled) override;

    ui::TextLabel* m_label = nullptr;
    ui::TextEntryField* m_edit = nullptr;
    ui::ListViewControl* m_list = nullptr;

private:
    ScreenFactory& m_screens;
};
