// SPDX-License-Identifier: MIT
// The four constants of every screen of the program: dialog template, menu at
// start, input-panel button, default title string.
#pragma once

#include "ui/WindowConstants.h"

namespace ui {

struct ScreenTemplates {
    static constexpr ScreenTemplate kMainView {129, 0, false, 128};
    static constexpr ScreenTemplate kAbout {100, 213, false, 21004};
    static constexpr ScreenTemplate kEnterUrl {209, 208, true, 21052};
    static constexpr ScreenTemplate kChannelList {223, 215, false, 20502};
    static constexpr ScreenTemplate kOpmlImport {220, 222, true, 21139};
    static constexpr ScreenTemplate kDownload {224, 208, false, 20507};
    static constexpr ScreenTemplate kEpisodeList {211, 209, false, 20503};
    static constexpr ScreenTemplate kImportSource {215, 213, false, 21139};
    /// The chooser has no default title: its caller sets one.
    static constexpr ScreenTemplate kFileChooser {212, 212, true, 0};
    static constexpr ScreenTemplate kRecentDownloads {225, 234, false, 20504};
    static constexpr ScreenTemplate kLibrary {230, 231, false, 20505};
    static constexpr ScreenTemplate kOptions {226, 208, false, 21050};
    static constexpr ScreenTemplate kProperties {205, 213, false, 21023};
    static constexpr ScreenTemplate kOnlineSearch {220, 222, true, 21097};
    static constexpr ScreenTemplate kUpdateChannels {222, 208, false, 21066};
};

} // namespace ui
