// SPDX-License-Identifier: MIT
// The four constants of every screen of the program: dialog template, menu at
// start, input-panel button, default title string.
#pragma once

#include "platform/StringIds.h"
#include "ui/WindowConstants.h"

namespace ui {

// Holds the fixed start values of the screens as compile-time constants, so no object of this
// struct is needed. A ScreenFrame is constructed from a ScreenTemplate and gives one back through
// Template(). The values in each entry are matched by position, so a new entry must keep the same
// order. Dialog numbers may repeat, so a number alone does not identify a screen.
struct ScreenTemplates {
    // The menu number is a plain 0 here, where the other entries name a MenuId.
    static constexpr ScreenTemplate kMainView {129, 0, false, platform::StringId::AppTitle};
    static constexpr ScreenTemplate kAbout {
        100, platform::MenuId::DoneOnly, false, platform::StringId::About};
    static constexpr ScreenTemplate kEnterUrl {
        209, platform::MenuId::DoneCancel, true, platform::StringId::EnterUrl};
    static constexpr ScreenTemplate kChannelList {
        223, platform::MenuId::ChannelList, false, platform::StringId::Podcast};
    static constexpr ScreenTemplate kOpmlImport {
        220, platform::MenuId::Results, true, platform::StringId::ImportOpml};
    static constexpr ScreenTemplate kDownload {
        224, platform::MenuId::DoneCancel, false, platform::StringId::Download};
    static constexpr ScreenTemplate kEpisodeList {
        211, platform::MenuId::EpisodeList, false, platform::StringId::EpisodeList};
    // Has the same default title as kOpmlImport but dialog 215 instead of 220, so the title does
    // not tell the two apart.
    static constexpr ScreenTemplate kImportSource {
        215, platform::MenuId::DoneOnly, false, platform::StringId::ImportOpml};
    /// The chooser has no default title: its caller sets one.
    static constexpr ScreenTemplate kFileChooser {212, platform::MenuId::SaveCancel, true, 0};
    static constexpr ScreenTemplate kRecentDownloads {
        225, platform::MenuId::RecentDownloads, false, platform::StringId::LastPodcasts};
    static constexpr ScreenTemplate kLibrary {
        230, platform::MenuId::Library, false, platform::StringId::Library};
    static constexpr ScreenTemplate kOptions {
        226, platform::MenuId::DoneCancel, false, platform::StringId::Options};
    static constexpr ScreenTemplate kProperties {
        205, platform::MenuId::DoneOnly, false, platform::StringId::Properties};
    // Differs from kOpmlImport in its title alone: a change to dialog 220 or the Results menu
    // reaches both.
    static constexpr ScreenTemplate kOnlineSearch {
        220, platform::MenuId::Results, true, platform::StringId::OnlineSearch};
    static constexpr ScreenTemplate kUpdateChannels {
        222, platform::MenuId::DoneCancel, false, platform::StringId::UpdateChannels};
    // Dialog 209, menu and button match kEnterUrl; just the title differs.
    static constexpr ScreenTemplate kEditChannel {
        209, platform::MenuId::DoneCancel, true, platform::StringId::EditChannelCaption};
};

} // namespace ui
